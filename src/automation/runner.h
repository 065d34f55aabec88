#pragma once
// The rule runner: given one event on a board, fires the board's enabled rules whose trigger
// matches and whose conditions hold, runs their actions on the caller's connection, and
// records each firing. Never fails: problems come back as texts in the result.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "core/services.h"

namespace velora::automation {

struct RunResult {
  std::vector<std::string> fired;  // rule names in firing order
  std::vector<std::string> notifications;
  std::vector<std::string> errors;

  void append(const RunResult& other);
};

// {"fired":[...],"notifications":[...],"errors":[...]}, in that order.
Json serialize_automation_result(const RunResult& r);

// Carries out one action: nullopt for success, else an error text the runner prefixes with
// the rule's name. It may add notifications and errors to the result itself.
using ActionExecutor = std::function<std::optional<std::string>(Conn&, const AutomationEvent&,
                                                                const Json& action, RunResult&)>;

struct ColumnRef {
  std::string id;
  std::string type;
};

// A column of the board by id or by title ignoring ASCII case; nullopt on any failure.
std::optional<ColumnRef> resolve_column(Conn& c, std::string_view board_id, std::string_view text);
// The cell's stored JSON; null for no row, a failure or text that does not parse.
Json read_cell_value(Conn& c, std::string_view item_id, std::string_view column_id);

// The enabled rules of one board, read once, with their columns looked up as they are needed.
// Actions never change rules or columns, so one set serves every item a caller offers.
class RuleSet {
 public:
  static RuleSet load(Conn& c, std::string_view board_id);

  struct Rule {
    std::string id;
    std::string name;
    std::optional<std::string> on;  // a rule without a text `on` never matches
    std::string column;             // the trigger's column text
    std::optional<Json> to;         // null and missing both mean any value
    int64_t offset_days = 0;
    int64_t days = 3;
    Json conditions;
    std::string actions;
  };

  const std::vector<Rule>& rules() const { return rules_; }
  const std::string& board_id() const { return board_id_; }
  const std::optional<ColumnRef>& column(Conn& c, const std::string& text);

 private:
  std::string board_id_;
  std::vector<Rule> rules_;
  std::unordered_map<std::string, std::optional<ColumnRef>> columns_;
};

// Loads the event board's rules and runs them; actions go to the standard executor.
RunResult run_automations(Conn& c, const AutomationEvent& ev);
RunResult run_automations(Conn& c, const AutomationEvent& ev, const ActionExecutor& exec);
// Runs a loaded set for one event of its board.
RunResult run_rules(Conn& c, RuleSet& rules, const AutomationEvent& ev, const ActionExecutor& exec);

// The runner, the sweeper and their state, as the services hand them out.
std::shared_ptr<AutomationRunner> make_automation_runner();

}  // namespace velora::automation
