// Whole boards: the bundle, the lists, creation with its seeded content, renaming, soft
// deletion, and archiving with the project folder's move.
#include <algorithm>
#include <limits>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"
#include "core/records.h"

namespace velora {

namespace {

Fail not_found() { return Fail{std::string(msg::kBoardNotFound)}; }

// The rows `sql` reads with ?1 bound to `arg` (the board's id, or a JSON list of item ids).
void write_rows(JsonWriter& w, Conn& c, std::string_view key, const char* sql, std::string_view arg,
                RecordShape shape) {
  Stmt st = c.prepare(sql);
  st.bind(1, arg);
  w.key(key);
  write_records(w, st, shape);
}

// The rows the table draws first: the first `limit` top-level items in view order (open groups
// by position, their items by position), with their sub-items, as a JSON list of ids.
Json first_item_ids(Conn& c, const std::string& board_id, int64_t limit) {
  Json ids = Json::array();
  Stmt groups = c.prepare(
      "SELECT id FROM groups_ WHERE board_id=?1 AND COALESCE(collapsed,0)=0 ORDER BY pos");
  groups.bind(1, board_id);
  while (static_cast<int64_t>(ids.size()) < limit && groups.step()) {
    Stmt items = c.prepare(
        "SELECT id FROM items WHERE board_id=?1 AND group_id=?2 AND parent_id IS NULL AND "
        "deleted_at IS NULL ORDER BY pos LIMIT ?3");
    items.bind(1, board_id);
    items.bind(2, groups.text(0));
    items.bind(3, limit - static_cast<int64_t>(ids.size()));
    while (items.step()) ids.push_back(items.text(0));
  }
  Stmt subs = c.prepare(
      "SELECT id FROM items WHERE parent_id IN (SELECT value FROM json_each(?1)) AND "
      "deleted_at IS NULL");
  subs.bind(1, dump(ids));
  while (subs.step()) ids.push_back(subs.text(0));
  return ids;
}

// The first answer's items, their cells and their links either way.
void write_first_rows(JsonWriter& w, Conn& c, const std::string& board_id, int64_t limit) {
  const std::string ids = dump(first_item_ids(c, board_id, limit));
  write_rows(w, c, "items",
             "SELECT " VELORA_ITEM_COLUMNS
             " FROM items WHERE id IN (SELECT value FROM json_each(?1)) ORDER BY pos",
             ids, kItemShape);
  write_rows(w, c, "cells",
             "SELECT " VELORA_CELL_COLUMNS
             " FROM cells WHERE item_id IN (SELECT value FROM json_each(?1))",
             ids, kCellShape);
  // The links the whole answer holds (those from this board's items) that touch these rows.
  // The board is checked per link found: a list of all its items costs as much as the board.
  Stmt deps = c.prepare("SELECT " VELORA_DEP_COLUMNS
                        " FROM deps WHERE (pred_id IN (SELECT value FROM json_each(?1)) OR "
                        "succ_id IN (SELECT value FROM json_each(?1))) AND EXISTS "
                        "(SELECT 1 FROM items WHERE id=deps.pred_id AND board_id=?2)");
  deps.bind(1, ids);
  deps.bind(2, board_id);
  w.key("deps");
  write_records(w, deps, kDepShape);
}

void write_group_counts(JsonWriter& w, Conn& c, const std::string& board_id) {
  Stmt st = c.prepare(
      "SELECT group_id, COUNT(*) FROM items WHERE board_id=?1 AND deleted_at IS NULL AND "
      "parent_id IS NULL AND group_id IS NOT NULL GROUP BY group_id");
  st.bind(1, board_id);
  w.key("counts");
  w.begin_object();
  while (st.step()) {
    w.key(st.text(0));
    w.i64(st.i64(1));
  }
  w.end_object();
}

// Whether the board has more than `limit` live items, reading no more than that many and one.
bool more_items_than(Conn& c, const std::string& board_id, int64_t limit) {
  if (limit == std::numeric_limits<int64_t>::max()) return false;
  Stmt st = c.prepare(
      "SELECT COUNT(*) FROM (SELECT 1 FROM items WHERE board_id=?1 AND deleted_at IS NULL "
      "LIMIT ?2)");
  st.bind(1, board_id);
  st.bind(2, limit + 1);
  st.step();
  return st.i64(0) > limit;
}

// The bundle is written as text as it is read: a large board never exists as a tree. With
// `firstRows` and more rows than that, only the rows the table draws first, each group's
// count of live top-level items (so its sections keep their height) and `"rest": true`.
CommandResult get_board(AppContext& ctx, const Args& a) {
  const std::string id = a.text("boardId");
  // The rows asked for first; -1 for the whole board.
  int64_t first_rows = std::max<int64_t>(a.opt_i64("firstRows").value_or(-1), -1);
  auto db = ctx.lock_db();
  Conn& c = *db;
  // One read transaction: the sweeper's commits cannot land between two of the lists.
  Tx tx(c, Tx::kRead);
  // A board with no more rows than asked for is answered whole, as without the argument.
  if (first_rows >= 0 && !more_items_than(c, id, first_rows)) first_rows = -1;
  const bool whole = first_rows < 0;
  // Sized from the last whole bundle, so a large board is written without regrowing its text.
  static thread_local size_t last_size = 1 << 16;
  JsonWriter w(/*ascii_only=*/true);
  if (whole) w.text().reserve(last_size + last_size / 8);
  w.begin_object();
  {
    Stmt st = c.prepare("SELECT " VELORA_BOARD_COLUMNS " FROM boards WHERE id=?1");
    st.bind(1, id);
    if (!st.step()) throw Error(std::string(msg::kNoRows));
    w.key("board");
    write_record(w, st, kBoardShape);
  }
  write_rows(w, c, "groups",
             "SELECT " VELORA_GROUP_COLUMNS " FROM groups_ WHERE board_id=?1 ORDER BY pos", id,
             kGroupShape);
  write_rows(w, c, "columns",
             "SELECT " VELORA_COLUMN_COLUMNS " FROM columns_ WHERE board_id=?1 ORDER BY pos", id,
             kColumnShape);
  if (!whole) {
    write_first_rows(w, c, id, first_rows);
  } else {
    write_rows(w, c, "items",
               "SELECT " VELORA_ITEM_COLUMNS
               " FROM items WHERE board_id=?1 AND deleted_at IS NULL ORDER BY pos",
               id, kItemShape);
    write_rows(w, c, "cells",
               "SELECT " VELORA_CELL_COLUMNS
               " FROM cells WHERE item_id IN (SELECT id FROM items WHERE "
               "board_id=?1 AND deleted_at IS NULL)",
               id, kCellShape);
    write_rows(w, c, "deps",
               "SELECT " VELORA_DEP_COLUMNS
               " FROM deps WHERE pred_id IN (SELECT id FROM items WHERE board_id=?1)",
               id, kDepShape);
  }
  write_rows(w, c, "people",
             "SELECT " VELORA_PERSON_COLUMNS
             " FROM people WHERE board_id IS NULL OR board_id=?1 ORDER BY name",
             id, kPersonShape);
  write_rows(w, c, "automations",
             "SELECT " VELORA_AUTOMATION_COLUMNS " FROM automations WHERE board_id=?1", id,
             kAutomationShape);
  if (!whole) {
    write_group_counts(w, c, id);
    w.key("rest");
    w.raw("true");
  }
  w.end_object();
  tx.commit();
  if (whole) last_size = w.text().size();
  return CommandResult::json_text(std::move(w.text()));
}

CommandResult list_boards(AppContext& ctx, const Args&) {
  auto db = ctx.lock_db();
  Stmt st = db->prepare("SELECT " VELORA_BOARD_COLUMNS
                        " FROM boards WHERE deleted_at IS NULL ORDER BY created_at");
  return read_list(st, read_board);
}

CommandResult list_deleted_boards(AppContext& ctx, const Args&) {
  auto db = ctx.lock_db();
  Conn& c = *db;
  Stmt st = c.prepare(
      "SELECT id,name,icon,color,kind,description,created_at,updated_at,deleted_at "
      "FROM boards WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC");
  return read_list(st, [&c](const Stmt& s) {
    SortedJson b;
    b["id"] = s.text(0);
    b["name"] = s.text(1);
    b["icon"] = s.text(2);
    b["color"] = s.text(3);
    b["kind"] = s.text(4);
    b["description"] = s.text(5);
    b["created_at"] = s.i64(6);
    b["updated_at"] = s.i64(7);
    const auto deleted = s.opt_i64(8);
    b["deleted_at"] = deleted ? SortedJson(*deleted) : SortedJson(nullptr);
    b["items"] = try_scalar<int64_t>(
                     c, "SELECT COUNT(*) FROM items WHERE board_id=?1 AND deleted_at IS NULL",
                     b["id"].get<std::string>())
                     .value_or(0);
    return sorted(b);
  });
}

CommandResult restore_deleted_board(AppContext& ctx, const Args& a) {
  const std::string id = a.text("boardId");
  auto db = ctx.lock_db();
  Tx tx(*db);
  if (db->execute("UPDATE boards SET deleted_at=NULL, updated_at=?1 WHERE id=?2", now_ms(), id) ==
      0) {
    return not_found();
  }
  write_audit(*db, id, "board", id, "restore_deleted");
  tx.commit();
  return Json(nullptr);
}

CommandResult create_board(AppContext& ctx, const Args& a) {
  const std::string name = a.project_name("name");
  const std::string icon = a.opt_short_text("icon").value_or("📋");
  const std::string kind = a.opt_short_text("kind").value_or("project");
  const bool scaffold = a.opt_bool("scaffold").value_or(true);
  auto db = ctx.lock_db();
  Conn& c = *db;
  // The row, its seeded content and its audit row land together or not at all.
  Tx tx(c);
  const std::string id = insert_board(c, name, icon, kind);
  if (scaffold) {
    ctx.services.seeder->seed_default_project(c, id);
  } else {
    ctx.services.seeder->seed_default_views(c, id);
  }
  write_audit(c, id, "board", id, "create", std::nullopt, std::nullopt, name);
  tx.commit();
  return Json(id);
}

CommandResult rename_board(AppContext& ctx, const Args& a) {
  const std::string id = a.text("boardId");
  const std::string name = a.project_name("name");
  auto db = ctx.lock_db();
  if (db->execute("UPDATE boards SET name=?1, updated_at=?2 WHERE id=?3", name, now_ms(), id) ==
      0) {
    return not_found();
  }
  return Json(nullptr);
}

CommandResult delete_board(AppContext& ctx, const Args& a) {
  const std::string id = a.text("boardId");
  {
    auto db = ctx.lock_db();
    Tx tx(*db);
    if (db->execute("UPDATE boards SET deleted_at=?1 WHERE id=?2", now_ms(), id) == 0) {
      return not_found();
    }
    write_audit(*db, id, "board", id, "delete");
    tx.commit();
  }
  // Outside the lock: other commands never wait on the share service.
  ctx.services.revoker->revoke_board_shares(*ctx.db, id);
  return Json(nullptr);
}

// Archives or restores a board and moves its project folder to match. The flag and its log
// entry are one transaction around the move: the folder's destination is checked before the
// row changes, and a move that still fails rolls the row back, so the flag and the folder
// never disagree and a kill never leaves the flag without its entry.
CommandResult set_archived(AppContext& ctx, const std::string& id, bool archive) {
  {
    auto db = ctx.lock_db();
    Tx tx(*db);
    Stmt st = db->prepare("SELECT 1 FROM boards WHERE id=?1");
    st.bind(1, id);
    if (!st.step()) return not_found();
    st = Stmt();
    const std::string name = board_name(*db, id);
    if (auto taken =
            ctx.services.folders->check_project_folder_move(ctx.paths, id, name, archive)) {
      return Fail{*taken};
    }
    db->execute("UPDATE boards SET archived=?1, updated_at=?2 WHERE id=?3", archive ? 1 : 0,
                now_ms(), id);
    write_audit(*db, id, "board", id, archive ? "archive" : "restore");
    if (auto moved = ctx.services.folders->move_project_folder(ctx.paths, id, name, archive)) {
      return Fail{*moved};
    }
    tx.commit();
  }
  if (archive) ctx.services.revoker->revoke_board_shares(*ctx.db, id);
  return Json(nullptr);
}

}  // namespace

void register_board_commands(CommandTable& t) {
  t.add("get_board", get_board);
  t.add("list_boards", list_boards);
  t.add("list_deleted_boards", list_deleted_boards);
  t.add("restore_deleted_board", restore_deleted_board);
  t.add("create_board", create_board);
  t.add("rename_board", rename_board);
  t.add("delete_board", delete_board);
  t.add("archive_board", [](AppContext& ctx, const Args& a) -> CommandResult {
    return set_archived(ctx, a.text("boardId"), true);
  });
  t.add("restore_board", [](AppContext& ctx, const Args& a) -> CommandResult {
    return set_archived(ctx, a.text("boardId"), false);
  });
}

}  // namespace velora
