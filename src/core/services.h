#pragma once
// What the shell needs of subsystems that arrive later. Each service is an interface with a
// do-nothing implementation until its own subsystem builds the real one.
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "core/db.h"
#include "core/json.h"

namespace velora {

// Where the program keeps its files.
struct AppPaths {
  std::filesystem::path data_dir;   // application data folder
  std::filesystem::path local_dir;  // local data folder (the web view's storage)
  std::filesystem::path db_path() const { return data_dir / "velora.db"; }
};

// Pushes backend events to the front end; callable from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view name, const Json& payload) = 0;
};

class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

// What a command hands the rule runner.
struct AutomationEvent {
  std::string board_id;
  std::string event;    // "item_created", "column_changed", "date_arrived" or "status_stuck"
  std::string item_id;  // "" when the event concerns no item
  std::optional<std::string> column_id;
  std::optional<Json> old_value;
  std::optional<Json> new_value;
};

// {"fired":[],"notifications":[],"errors":[]}
Json empty_run_result();

class AutomationRunner {
 public:
  virtual ~AutomationRunner() = default;
  // Runs on the caller's locked connection, inside its transaction if any; never fails.
  virtual Json run(Conn& c, const AutomationEvent& ev) = 0;
  // One background sweep on the sweeper's own connection; answers how many rules fired.
  virtual int64_t sweep(Conn& c) = 0;
};

class Seeder {
 public:
  virtual ~Seeder() = default;
  // Each throws Error with the first failing statement's text.
  virtual void seed_default_project(Conn& c, std::string_view board_id) = 0;
  virtual void seed_default_views(Conn& c, std::string_view board_id) = 0;
  // The keyed starting content ("crm", "marketing", "sales", "agile"; else the default project).
  virtual void seed_template(Conn& c, std::string_view board_id, std::string_view key) = 0;
};

namespace share {
class ShareService;
}

class ShareRevoker {
 public:
  virtual ~ShareRevoker() = default;
  // Revokes the board's share links and forgets those the service confirmed gone; every
  // failure is ignored. Called without the database lock: it locks only briefly, never
  // across a request.
  virtual void revoke_board_shares(DbState& db, std::string_view board_id) = 0;
};

class ProjectFolders {
 public:
  virtual ~ProjectFolders() = default;
  // Asked before a board's row changes: an error text when the move could not succeed.
  virtual std::optional<std::string> check_project_folder_move(const AppPaths&, std::string_view,
                                                               std::string_view, bool) {
    return std::nullopt;
  }
  // Moves the board's project folder into the archive area or back; an error text on failure.
  virtual std::optional<std::string> move_project_folder(const AppPaths& paths,
                                                         std::string_view board_id,
                                                         std::string_view board_name,
                                                         bool to_archive) = 0;
};

// An update record, or the sentence that says why there is none.
using UpdateResult = std::variant<Json, std::string>;

class UpdateCheck {
 public:
  virtual ~UpdateCheck() = default;
  // Runs once on its own thread at start-up; emits update-available when there is one. Ends
  // promptly once `stop` is requested, even mid-request.
  virtual void startup_check(const AppPaths& paths, EventSink& events, std::stop_token stop) = 0;
  // One check on demand, of the default manifest or of `url`.
  virtual UpdateResult check(const std::optional<std::string>& url) = 0;
};

struct Services {
  std::shared_ptr<AutomationRunner> runner;
  std::shared_ptr<Seeder> seeder;
  std::shared_ptr<ShareRevoker> revoker;
  std::shared_ptr<share::ShareService> share_service;
  std::shared_ptr<ProjectFolders> folders;
  std::shared_ptr<UpdateCheck> update_check;
};

// The services as built so far; the stand-ins do nothing. Services that reach outside servers
// stay stand-ins here: the hosts put the real ones in.
Services default_services();

}  // namespace velora
