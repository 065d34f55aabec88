#include "commands/registry.h"
#include "core/helpers.h"

namespace velora {

void register_settings_commands(CommandTable& t) {
  t.add("load_setting", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string key = a.text("key");
    auto db = ctx.lock_db();
    return Json(get_setting(*db, key));
  });
  // Every stored value whose key begins with one of the prefixes, in one answer; an empty
  // value counts as none, as it does for load_setting.
  t.add("load_settings", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::vector<std::string> prefixes = a.text_list("prefixes");
    auto db = ctx.lock_db();
    Json out = Json::object();
    for (const std::string& prefix : prefixes) {
      Stmt st = db->prepare(
          "SELECT key,value FROM settings WHERE substr(key,1,length(?1))=?1 AND value<>''");
      st.bind(1, prefix);
      while (st.step()) out[st.text(0)] = st.text(1);
    }
    return out;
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
