/*
 * Registers the commands for the app version, the auto-update preference kept under the data
 * directory, and the update check. The check runs apart because it waits on a server, and a
 * failure text returned by saving or checking becomes a Fail.
 */
#include "commands/registry.h"
#include "update/update_prefs.h"
#include "update/update_service.h"

namespace velora {

// None of these takes the database lock: they concern this computer only.
void register_app_update_commands(CommandTable& t) {
  t.add("app_version",
        [](AppContext&, const Args&) -> CommandResult { return Json(app_version_text()); });
  t.add("get_auto_update", [](AppContext& ctx, const Args&) -> CommandResult {
    return Json(load_update_prefs(ctx.paths.data_dir));
  });
  t.add("set_auto_update", [](AppContext& ctx, const Args& a) -> CommandResult {
    const bool enabled = a.boolean("enabled");
    if (auto failed = save_update_prefs(ctx.paths.data_dir, enabled)) return Fail{*failed};
    return Json(enabled);
  });
  t.add(
      "check_for_update",
      [](AppContext& ctx, const Args& a) -> CommandResult {
        const std::optional<std::string> url = a.opt_text("url");
        auto result = ctx.services.update_check->check(url);
        // The check answers either a failure text or the update's JSON.
        if (auto* why = std::get_if<std::string>(&result)) return Fail{*why};
        return std::move(std::get<Json>(result));
      },
      Runs::kApart);  // it waits on the manifest's server
}

}  // namespace velora
