#pragma once
// The command contract: a handler reads its arguments, does its work and answers one JSON
// value or one error text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/credential_store.h"
#include "core/db.h"
#include "core/json.h"
#include "core/picked_paths.h"
#include "core/services.h"
#include "dispatch/args.h"

namespace velora {

// What every handler may reach besides its arguments.
struct AppContext {
  AppPaths paths;
  DbState* db = nullptr;
  Services services = default_services();
  EventSink* events = nullptr;
  // The operating system's credential store; hosts replace this in-memory default.
  std::shared_ptr<CredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
  // What the user picked in the hosts' native dialogs during this run.
  std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();

  DbState::Lease lock_db() const;
};

struct Fail {
  std::string text;
};

class CommandResult {
 public:
  CommandResult(Json value) : ok_(true), value_(std::move(value)) {}  // NOLINT: implicit
  CommandResult(Fail f) : ok_(false), error_(std::move(f.text)) {}    // NOLINT: implicit
  // A value already written as compact JSON text (large results skip the tree).
  static CommandResult json_text(std::string text) {
    CommandResult r(Json(nullptr));
    r.value_.reset();
    r.text_ = std::move(text);
    return r;
  }
  bool ok() const { return ok_; }
  // The value; a result given as text is parsed on first use.
  const Json& value() const {
    if (!value_) value_ = Json::parse(text_);
    return *value_;
  }
  // The value as compact JSON text, as a host sends it.
  const std::string& value_text() const {
    if (text_.empty()) text_ = dump(*value_);
    return text_;
  }
  const std::string& error() const { return error_; }

 private:
  bool ok_;
  mutable std::optional<Json> value_;
  mutable std::string text_;
  std::string error_;
};

// A handler may also throw Error; the dispatcher answers with its text.
using Handler = std::function<CommandResult(AppContext&, const Args&)>;

// Where a command runs: on the host's one command thread, or, for one that waits on a service
// outside the machine, on a thread of its own (see ApartCommands) so that others answer
// meanwhile. Such a handler takes the database lock only for its own short steps.
enum class Runs { kCommandThread, kApart };

class CommandTable {
 public:
  void add(std::string name, Handler h, Runs runs = Runs::kCommandThread);
  const Handler* find(std::string_view name) const;
  bool runs_apart(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, Handler> table_;
  std::unordered_set<std::string> apart_;
};

// Selects the handler by exact name, runs it and answers its result; never throws.
CommandResult invoke(const CommandTable& table, AppContext& ctx, std::string_view name,
                     const Json& args);

// Every command that is built, registered once.
const CommandTable& command_table();

}  // namespace velora
