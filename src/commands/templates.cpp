/*
 * Commands for board templates. Saved templates are rows holding a JSON payload: they are listed
 * newest first, written from a board, and applied back onto a board. Built-in templates are seeded
 * into a new board by the seeder. The commands that write several rows do so inside one
 * transaction, so a failure leaves the database as it was.
 */
#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/search_index.h"
#include "seed/template_payload.h"

namespace velora {

namespace {

CommandResult list_templates(AppContext& ctx, const Args&) {
  auto db = ctx.lock_db();
  // rowid DESC lists the most recently inserted templates first.
  Stmt st = db->prepare("SELECT id,name,category,icon,payload FROM templates ORDER BY rowid DESC");
  Json out = Json::array();
  // Any row that cannot be read fails the whole list; a payload that is not JSON does not.
  while (st.step()) {
    // A payload that does not parse reaches summarise as null and still gives a summary.
    out.push_back(templates::summarise(st.text(0), st.text(1), st.text(2), st.opt_text(3),
                                       parse_or_null(st.text(4))));
  }
  return out;
}

CommandResult save_as_template(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const std::string name = a.name("name");
  const std::optional<std::string> category = a.opt_short_text("category");
  const std::optional<std::string> scope = a.opt_text("scope");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  // The scope "items" builds the payload with the flag set; any other scope, or none, passes
  // false.
  const std::string payload = templates::build_payload(c, board_id, scope == "items");
  // The board's icon is copied onto the template, and the default icon is used when no icon row is
  // found.
  const std::string icon =
      try_scalar<std::string>(c, "SELECT icon FROM boards WHERE id=?1", board_id)
          .value_or(std::string(templates::kDefaultIcon));
  const std::string id = new_id();
  c.execute("INSERT INTO templates(id,name,category,icon,payload) VALUES (?1,?2,?3,?4,?5)", id,
            name, category.value_or(std::string(templates::kDefaultCategory)), icon, payload);
  write_audit(c, std::nullopt, "template", id, "create", std::nullopt, std::nullopt, name);
  tx.commit();
  return Json(id);
}

CommandResult apply_saved_template(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const std::string template_id = a.text("templateId");
  // Replacing is the default when the flag is absent.
  const bool replace = a.opt_bool("replace").value_or(true);
  auto db = ctx.lock_db();
  Conn& c = *db;
  Stmt st = c.prepare("SELECT payload FROM templates WHERE id=?1");
  st.bind(1, template_id);
  const std::string text = query_row(st, [](Stmt& s) { return s.text(0); });
  // Checked before the board changes: a payload that cannot be used leaves it as it was.
  const templates::ParsedPayload payload = templates::parse_payload(text);
  if (!payload.error.empty()) return Fail{payload.error};

  Tx tx(c);
  // Search rows are dropped before the items are deleted, because their ids are read from the
  // items table.
  if (replace) {
    {
      Stmt ids = c.prepare("SELECT id FROM items WHERE board_id=?1");
      ids.bind(1, board_id);
      while (ids.step()) drop_search_row(c, ids.text(0));
    }
    c.execute("DELETE FROM items WHERE board_id=?1", board_id);
    c.execute("DELETE FROM groups_ WHERE board_id=?1", board_id);
    c.execute("DELETE FROM columns_ WHERE board_id=?1", board_id);
  }
  // The replace flag is passed on, so the payload is applied either onto an emptied board or
  // alongside the board's existing content.
  templates::apply_payload(c, board_id, payload.value, replace);
  tx.commit();
  return Json(nullptr);
}

CommandResult create_from_template(AppContext& ctx, const Args& a) {
  const std::string key = a.text("template");
  const std::string name = a.project_name("name");
  auto db = ctx.lock_db();
  Conn& c = *db;
  // The board and its seeded content land together or not at all.
  Tx tx(c);
  // The board is inserted first, so the seeder has its id to attach the template's content to.
  const std::string id = insert_board(c, name, "🚀", "project");
  ctx.services.seeder->seed_template(c, id, key);
  tx.commit();
  return Json(id);
}

}  // namespace

void register_template_commands(CommandTable& t) {
  t.add("list_templates", list_templates);
  t.add("save_as_template", save_as_template);
  t.add("apply_saved_template", apply_saved_template);
  t.add("create_from_template", create_from_template);
  t.add("delete_template", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("id");
    auto db = ctx.lock_db();
    db->execute("DELETE FROM templates WHERE id=?1", id);
    return Json(nullptr);
  });
}

}  // namespace velora
