// Automation rules: keeping a board's rules, and offering its items the passing of time.
#include <string>
#include <vector>

#include "automation/actions.h"
#include "automation/runner.h"
#include "commands/registry.h"
#include "core/ids.h"

namespace velora {

namespace {

using automation::RunResult;

// Creates a rule or replaces the one with the given id; without an id a new one is made, and
// `enabled` defaults to 1. Trigger, conditions and actions are stored in canonical JSON text, and
// the answer is the id used, so a caller that sent none learns the new one.
CommandResult save_automation(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const std::optional<std::string> given_id = a.opt_text("id");
  const std::string name = a.text("name");
  const Json trigger = a.value("trigger");
  const Json conditions = a.value("conditions");
  const Json actions = a.value("actions");
  const int64_t enabled = a.opt_i64("enabled").value_or(1);
  auto db = ctx.lock_db();
  const std::string id = given_id ? *given_id : new_id();
  // A replaced rule keeps its board and its run figures.
  db->execute(
      "INSERT INTO automations(id,board_id,name,trigger,conditions,actions,enabled) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(id) DO UPDATE SET name=excluded.name,"
      "trigger=excluded.trigger,conditions=excluded.conditions,actions=excluded.actions,"
      "enabled=excluded.enabled",
      id, board_id, name, canonical(trigger), canonical(conditions), canonical(actions), enabled);
  return Json(id);
}

// Stores whatever integer is given as `enabled`; an unknown id changes no row and still answers
// null.
CommandResult toggle_automation(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  const int64_t enabled = a.i64("enabled");
  auto db = ctx.lock_db();
  db->execute("UPDATE automations SET enabled=?1 WHERE id=?2", enabled, id);
  return Json(nullptr);
}

// Deleting an unknown id changes nothing and still answers null.
CommandResult delete_automation(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  db->execute("DELETE FROM automations WHERE id=?1", id);
  return Json(nullptr);
}

// The board's live items; throws with the database's text.
std::vector<std::string> live_items(Conn& c, const std::string& board_id) {
  std::vector<std::string> ids;
  Stmt st = c.prepare("SELECT id FROM items WHERE board_id=?1 AND deleted_at IS NULL");
  st.bind(1, board_id);
  while (st.step()) ids.push_back(st.text(0));
  return ids;
}

// Only the board, the event name and the item are set; every other field of the event keeps its
// default.
AutomationEvent time_event(const std::string& board_id, const std::string& item_id,
                           const char* event) {
  AutomationEvent ev;
  ev.board_id = board_id;
  ev.event = event;
  ev.item_id = item_id;
  return ev;
}

// Offers each live item two time events and merges every run's result into one answer; the commit
// comes only after all items have run, so an exception from any rule skips it.
CommandResult run_time_automations(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  // The items are listed in full before any rule runs, so actions that change or delete items do
  // not alter the set being walked.
  const std::vector<std::string> items = live_items(c, board_id);
  // The rules are loaded once and shared by every event of this pass.
  auto rules = automation::RuleSet::load(c, board_id);
  const automation::ActionExecutor exec = automation::execute_automation_action;
  RunResult merged;
  for (const std::string& id : items) {
    // Per item, `date_arrived` is run before `status_stuck`.
    merged.append(automation::run_rules(c, rules, time_event(board_id, id, "date_arrived"), exec));
    merged.append(automation::run_rules(c, rules, time_event(board_id, id, "status_stuck"), exec));
  }
  tx.commit();
  return automation::serialize_automation_result(merged);
}

// Offers only `date_arrived` and answers the sum of the sizes of the runs' `fired` lists rather
// than their details.
CommandResult run_date_automations(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Conn& c = *db;
  // The write lock from the start: the sweeper's connection cannot claim an occasion between
  // this command's check and its claim. Left open on a failure, the lease rolls it back.
  c.exec("BEGIN IMMEDIATE");
  const std::vector<std::string> items = live_items(c, board_id);
  auto rules = automation::RuleSet::load(c, board_id);
  const automation::ActionExecutor exec = automation::execute_automation_action;
  int64_t fired = 0;
  for (const std::string& id : items) {
    fired += static_cast<int64_t>(
        automation::run_rules(c, rules, time_event(board_id, id, "date_arrived"), exec)
            .fired.size());
  }
  // When the commit fails, the transaction is rolled back if still open, a failing rollback is
  // ignored, and the commit's own error is rethrown.
  try {
    c.exec("COMMIT");
  } catch (const Error&) {
    if (c.in_transaction()) {
      try {
        c.exec("ROLLBACK");
      } catch (const Error&) {
      }
    }
    throw;
  }
  return Json(fired);
}

}  // namespace

void register_automation_commands(CommandTable& t) {
  t.add("save_automation", save_automation);
  t.add("toggle_automation", toggle_automation);
  t.add("delete_automation", delete_automation);
  t.add("run_time_automations", run_time_automations);
  t.add("run_date_automations", run_date_automations);
}

}  // namespace velora
