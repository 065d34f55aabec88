// Saved views: a board's named tabs with a configuration the front end owns.
#include <string>

#include "commands/registry.h"
#include "core/helpers.h"
#include "core/ids.h"

namespace velora {

namespace {

// Builds one view from a row whose columns come in the order id, board_id, name, kind, config,
// pos. config is parsed from stored text and reads as null when it does not parse, and pos accepts
// an integer or a real.
Json read_view(const Stmt& st) {
  Json j = Json::object();
  j["id"] = st.text(0);
  j["board_id"] = st.text(1);
  j["name"] = st.text(2);
  j["kind"] = st.text(3);
  j["config"] = st.json(4);
  j["pos"] = st.f64(5);
  return j;
}

// Answers the board's views in ascending pos. A row whose reading throws is left out of the list
// instead of failing the command.
CommandResult list_views(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Stmt st = db->prepare(
      "SELECT id,board_id,name,kind,config,pos FROM views_ WHERE board_id=?1 ORDER BY pos");
  st.bind(1, board_id);
  return read_list(st, read_view);
}

// Inserts a view, or updates an existing one when the given id is already stored. The write and
// its audit row share one write transaction.
CommandResult save_view(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const auto given_id = a.opt_short_text("id");
  const std::string name = a.name("name");
  const std::string kind = a.short_text("kind");
  const Json config = a.value("config");
  const auto given_pos = a.opt_f64("pos");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  const std::string id = given_id ? *given_id : new_id();
  // Without a given pos, the view goes after the board's last one: positions 1 and 2.5 give 3.5,
  // and an empty board gives 1. A failed read also falls back to 1.
  const double pos =
      given_pos ? *given_pos
                : try_scalar<double>(
                      c, "SELECT COALESCE(MAX(pos),0)+1 FROM views_ WHERE board_id=?1", board_id)
                      .value_or(1.0);
  // An existing view keeps its own board.
  c.execute(
      "INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES (?1,?2,?3,?4,?5,?6) "
      "ON CONFLICT(id) DO UPDATE SET name=excluded.name,kind=excluded.kind,"
      "config=excluded.config,pos=excluded.pos",
      id, board_id, name, kind, canonical(config), pos);
  // A failed audit insert answers 0 and does not abort the save.
  write_audit(c, board_id, "view", id, "update", std::nullopt, std::nullopt, name);
  tx.commit();
  return Json(id);
}

// Deletes by id alone, with no transaction and no audit row. An unknown id deletes nothing and
// still answers null.
CommandResult delete_view(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  db->execute("DELETE FROM views_ WHERE id=?1", id);
  return Json(nullptr);
}

}  // namespace

void register_view_commands(CommandTable& t) {
  t.add("list_views", list_views);
  t.add("save_view", save_view);
  t.add("delete_view", delete_view);
}

}  // namespace velora
