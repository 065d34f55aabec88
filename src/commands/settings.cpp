#include "commands/registry.h"
#include "core/helpers.h"

namespace velora {

void register_settings_commands(CommandTable& t) {
  t.add("load_setting", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string key = a.text("key");
    auto db = ctx.lock_db();
    return Json(get_setting(*db, key));
  });
  t.add("save_setting", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string key = a.short_text("key");
    const std::string value = a.text("value");
    auto db = ctx.lock_db();
    set_setting(*db, key, value);
    return Json(nullptr);
  });
}

}  // namespace velora
