#include "core/services.h"

#include "automation/runner.h"
#include "portability/project_folders.h"
#include "seed/seed.h"

namespace velora {

Json empty_run_result() {
  Json r = Json::object();
  r["fired"] = Json::array();
  r["notifications"] = Json::array();
  r["errors"] = Json::array();
  return r;
}

namespace {

class NoRevoker final : public ShareRevoker {
 public:
  void revoke_board_shares(Conn&, std::string_view) override {}
};

// Reaches no server: the hosts put the real check in its place.
class NoUpdateCheck final : public UpdateCheck {
 public:
  void startup_check(const AppPaths&, EventSink&, std::stop_token) override {}
  UpdateResult check(const std::optional<std::string>&) override {
    return std::string(
        "Could not reach the update server (no update server is set up here). Check your "
        "connection.");
  }
};

}  // namespace

Services default_services() {
  Services s;
  s.runner = automation::make_automation_runner();
  s.seeder = make_seeder();
  s.revoker = std::make_shared<NoRevoker>();
  s.folders = make_project_folders();
  s.update_check = std::make_shared<NoUpdateCheck>();
  return s;
}

}  // namespace velora
