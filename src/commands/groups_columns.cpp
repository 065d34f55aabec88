// Groups and columns: the commands that shape a board's structure.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/board_structure.h"
#include "commands/registry.h"
#include "core/helpers.h"
#include "core/ids.h"

namespace velora {

namespace {

// Color stored for a new group when the caller passes no "color".
constexpr std::string_view kNewGroupColor = "#6C5CE7";

// `updates` of reorder_columns: pairs of column id and position, read in full up front.
std::vector<std::pair<std::string, double>> read_pairs(const Args& a, std::string_view key) {
  // The order of the checks below decides which error a malformed entry reports: [5] gets "a
  // string" for its first element, ["a"] gets "invalid length 1, expected a tuple of size 2", []
  // gets length 0, and ["a",1,2] gets "expected fewer elements in array".
  const Json* v = a.find(key);
  if (!v) a.missing(key);
  if (!v->is_array()) a.wrong_type(key, *v, "a sequence");
  a.check_list_size(*v);
  std::vector<std::pair<std::string, double>> out;
  for (const Json& e : *v) {
    // Elements are checked in order, as the JSON reader meets them.
    auto too_short = [&] {
      a.invalid(key, "invalid length " + std::to_string(e.size()) + ", expected a tuple of size 2");
    };
    if (!e.is_array()) a.wrong_type(key, e, "a tuple of size 2");
    if (e.empty()) too_short();
    if (!e[0].is_string()) a.wrong_type(key, e[0], "a string");
    if (e.size() < 2) too_short();
    if (!e[1].is_number()) a.wrong_type(key, e[1], "f64");
    if (e.size() > 2) {
      a.invalid(
          key, "invalid length " + std::to_string(e.size()) + ", expected fewer elements in array");
    }
    // Every pair is collected before the caller takes the database lock, so a bad entry anywhere
    // fails the command before any row is written.
    out.emplace_back(e[0].get<std::string>(), e[1].get<double>());
  }
  return out;
}

// Appends the group after the board's last one: with groups at pos 1 and 3 the new one gets 4, and
// on a board with no groups COALESCE gives 0+1 = 1. The position read, the insert and the audit
// row run inside one transaction that is committed at the end.
CommandResult create_group(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const std::string title = a.name("title");
  const std::string color = a.opt_short_text("color").value_or(std::string(kNewGroupColor));
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  const double pos =
      try_scalar<double>(c, "SELECT COALESCE(MAX(pos),0)+1 FROM groups_ WHERE board_id=?1",
                         board_id)
          .value_or(1.0);
  const std::string id = new_id();
  c.execute("INSERT INTO groups_(id,board_id,title,color,pos) VALUES (?1,?2,?3,?4,?5)", id,
            board_id, title, color, pos);
  write_audit(c, board_id, "group", id, "create", std::nullopt, std::nullopt, title);
  tx.commit();
  return Json(id);
}

// Each field that is given is written by its own statement, and absent fields are left as they
// are. Only title and color changes log old and new values in the audit. Collapsed and pos are
// written without an audit row.
CommandResult update_group(AppContext& ctx, const Args& a) {
  const std::string group_id = a.text("groupId");
  const auto title = a.opt_name("title");
  const auto color = a.opt_short_text("color");
  const auto collapsed = a.opt_i64("collapsed");
  const auto pos = a.opt_f64("pos");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  // This is nullopt when no group has this id; it is passed on to write_audit as it stands, and
  // the updates that follow then match no row.
  const auto board =
      try_scalar<std::string>(c, "SELECT board_id FROM groups_ WHERE id=?1", group_id);
  if (title) {
    const std::string old =
        try_scalar<std::string>(c, "SELECT title FROM groups_ WHERE id=?1", group_id).value_or("");
    c.execute("UPDATE groups_ SET title=?1 WHERE id=?2", *title, group_id);
    write_audit(c, board, "group", group_id, "update", "title", old, *title);
  }
  if (color) {
    const std::string old =
        try_scalar<std::string>(c, "SELECT color FROM groups_ WHERE id=?1", group_id).value_or("");
    c.execute("UPDATE groups_ SET color=?1 WHERE id=?2", *color, group_id);
    write_audit(c, board, "group", group_id, "update", "color", old, *color);
  }
  if (collapsed) c.execute("UPDATE groups_ SET collapsed=?1 WHERE id=?2", *collapsed, group_id);
  if (pos) c.execute("UPDATE groups_ SET pos=?1 WHERE id=?2", *pos, group_id);
  tx.commit();
  return Json(nullptr);
}

CommandResult delete_group(AppContext& ctx, const Args& a) {
  const std::string group_id = a.text("groupId");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  // recycle_group's writes are committed as one unit with this command's transaction.
  recycle_group(c, group_id);
  tx.commit();
  return Json(nullptr);
}

// Positions work as in create_group: the column is placed one past the board's highest pos, or at
// 1 on an empty board. Width starts at 0. Settings are stored as canonical text, and as "{}" when
// they are absent.
CommandResult create_column(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const std::string title = a.name("title");
  const std::string kind = a.short_text("kind");
  const auto settings = a.opt_value("settings");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  const double pos =
      try_scalar<double>(c, "SELECT COALESCE(MAX(pos),0)+1 FROM columns_ WHERE board_id=?1",
                         board_id)
          .value_or(1.0);
  const std::string id = new_id();
  const std::string settings_text = settings ? canonical(*settings) : "{}";
  c.execute(
      "INSERT INTO columns_(id,board_id,title,type,settings,pos,width) VALUES "
      "(?1,?2,?3,?4,?5,?6,0)",
      id, board_id, title, kind, settings_text, pos);
  write_audit(c, board_id, "column", id, "create", std::nullopt, std::nullopt, title);
  tx.commit();
  return Json(id);
}

// Only a title change is audited. Settings, width, hidden and pos are written silently, and
// settings are re-serialised with canonical before they are stored.
CommandResult update_column(AppContext& ctx, const Args& a) {
  const std::string column_id = a.text("columnId");
  const auto title = a.opt_name("title");
  const auto settings = a.opt_value("settings");
  const auto width = a.opt_i64("width");
  const auto hidden = a.opt_i64("hidden");
  const auto pos = a.opt_f64("pos");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  const auto board =
      try_scalar<std::string>(c, "SELECT board_id FROM columns_ WHERE id=?1", column_id);
  if (title) {
    const std::string old =
        try_scalar<std::string>(c, "SELECT title FROM columns_ WHERE id=?1", column_id)
            .value_or("");
    c.execute("UPDATE columns_ SET title=?1 WHERE id=?2", *title, column_id);
    write_audit(c, board, "column", column_id, "update", "title", old, *title);
  }
  if (settings) {
    c.execute("UPDATE columns_ SET settings=?1 WHERE id=?2", canonical(*settings), column_id);
  }
  if (width) c.execute("UPDATE columns_ SET width=?1 WHERE id=?2", *width, column_id);
  if (hidden) c.execute("UPDATE columns_ SET hidden=?1 WHERE id=?2", *hidden, column_id);
  if (pos) c.execute("UPDATE columns_ SET pos=?1 WHERE id=?2", *pos, column_id);
  tx.commit();
  return Json(nullptr);
}

CommandResult delete_column(AppContext& ctx, const Args& a) {
  const std::string column_id = a.text("columnId");
  auto db = ctx.lock_db();
  Tx tx(*db);
  remove_column(*db, column_id);
  tx.commit();
  return Json(nullptr);
}

CommandResult reorder_columns(AppContext& ctx, const Args& a) {
  // All pairs are read and checked before the lock is taken. An id that matches no column updates
  // nothing and is not reported.
  const auto pairs = read_pairs(a, "updates");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  for (const auto& [id, pos] : pairs) c.execute("UPDATE columns_ SET pos=?1 WHERE id=?2", pos, id);
  tx.commit();
  return Json(nullptr);
}

}  // namespace

// Binds each command name to its handler in the dispatch table.
void register_group_column_commands(CommandTable& t) {
  t.add("create_group", create_group);
  t.add("update_group", update_group);
  t.add("delete_group", delete_group);
  t.add("create_column", create_column);
  t.add("update_column", update_column);
  t.add("delete_column", delete_column);
  t.add("reorder_columns", reorder_columns);
}

}  // namespace velora
