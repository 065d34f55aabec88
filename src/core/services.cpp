/*
 * Builds the services the shell starts with. The update check is a local class that contacts
 * nothing, and the other services come from their subsystems' factories. The share revoker is
 * built around the share client, so the client must be created first.
 */
#include "core/services.h"

#include "automation/runner.h"
#include "portability/project_folders.h"
#include "seed/seed.h"
#include "share/client.h"
#include "share/links.h"

namespace velora {

Json empty_run_result() {
  Json r = Json::object();
  r["fired"] = Json::array();
  r["notifications"] = Json::array();
  r["errors"] = Json::array();
  return r;
}

namespace {

// Reaches no server: the hosts put the real check in its place.
class NoUpdateCheck final : public UpdateCheck {
 public:
  void startup_check(const AppPaths&, EventSink&, std::stop_token) override {}
  // Ignores `url` and always returns the string alternative of UpdateResult, so a caller never
  // gets an update record from this check.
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
  s.share_service = share::make_offline_share_client();
  // Takes `s.share_service`, which must already be set by the line above; built first, the revoker
  // would get an empty pointer.
  s.revoker = share::make_share_revoker(s.share_service);
  s.folders = make_project_folders();
  s.update_check = std::make_shared<NoUpdateCheck>();
  return s;
}

}  // namespace velora
