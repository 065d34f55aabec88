// The recycle bin: listing soft-deleted items and removing soft-deleted rows for good.
#include <optional>
#include <string>
#include <vector>

#include "commands/registry.h"
#include "core/records.h"

namespace velora {

namespace {

// A sub-item restored on its own is live while its parent is still in the bin; removing
// the parent would take it along through the cascade of parent_id. Such live items (at any
// depth below the rows about to go) are made top-level first. ?1 is the board, or NULL for
// every board.
constexpr std::string_view kDetachLiveChildren =
    "WITH RECURSIVE doomed(id) AS ("
    "SELECT id FROM items WHERE deleted_at IS NOT NULL AND (?1 IS NULL OR board_id=?1) "
    "UNION SELECT i.id FROM items i JOIN doomed d ON i.parent_id=d.id "
    "WHERE i.deleted_at IS NOT NULL) "
    "UPDATE items SET parent_id=NULL "
    "WHERE deleted_at IS NULL AND parent_id IN (SELECT id FROM doomed)";

// Runs one deletion of the purge; a failure counts as nothing removed.
int64_t count_removed(Conn& c, std::string_view sql, std::string_view id) {
  try {
    return c.execute(sql, id);
  } catch (const Error&) {
    return 0;
  }
}

// Every id the statement selects; a failure ends the purge.
std::vector<std::string> collect_ids(Stmt& st) {
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  return ids;
}

CommandResult recycle_bin(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Stmt st = db->prepare("SELECT " VELORA_ITEM_COLUMNS
                        " FROM items WHERE board_id=?1 AND deleted_at IS NOT NULL "
                        "ORDER BY deleted_at DESC");
  st.bind(1, board_id);
  return read_list(st, read_item);
}

CommandResult empty_recycle_bin(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  c.execute(kDetachLiveChildren, board_id);
  const int64_t removed =
      c.execute("DELETE FROM items WHERE board_id=?1 AND deleted_at IS NOT NULL", board_id);
  tx.commit();
  return Json(removed);
}

CommandResult purge_deleted(AppContext& ctx, const Args& a) {
  const auto board_id = a.opt_text("boardId");
  auto db = ctx.lock_db();
  Conn& c = *db;
  int64_t audit_entries = 0, boards = 0, index_rows = 0, items = 0;
  {
    Tx tx(c);
    c.execute(kDetachLiveChildren, board_id);

    // Rowids are read first: a parent's cascade may take a child before its own turn.
    std::vector<std::pair<std::string, int64_t>> doomed;
    {
      Stmt st = c.prepare(
          "SELECT id, rowid FROM items WHERE deleted_at IS NOT NULL AND (?1 IS NULL OR "
          "board_id=?1)");
      st.bind(1, board_id);
      while (st.step()) doomed.emplace_back(st.text(0), st.i64(1));
    }
    for (const auto& [id, rowid] : doomed) {
      // Search rows carry their item's rowid: a lookup, not a scan of the index.
      try {
        index_rows += c.execute("DELETE FROM search WHERE rowid=?1", rowid);
      } catch (const Error&) {
      }
      audit_entries +=
          count_removed(c, "DELETE FROM audit WHERE entity='item' AND entity_id=?1", id);
      items += count_removed(c, "DELETE FROM items WHERE id=?1", id);
    }

    std::vector<std::string> board_ids;
    {
      Stmt st =
          c.prepare("SELECT id FROM boards WHERE deleted_at IS NOT NULL AND (?1 IS NULL OR id=?1)");
      st.bind(1, board_id);
      board_ids = collect_ids(st);
    }
    for (const std::string& id : board_ids) {
      index_rows += count_removed(c, "DELETE FROM search WHERE board_id=?1", id);
      audit_entries += count_removed(c, "DELETE FROM audit WHERE board_id=?1", id);
      count_removed(c,
                    "DELETE FROM baseline_items WHERE baseline_id IN "
                    "(SELECT id FROM baselines WHERE board_id=?1)",
                    id);
      count_removed(c, "DELETE FROM baselines WHERE board_id=?1", id);
      boards += count_removed(c, "DELETE FROM boards WHERE id=?1", id);
    }

    if (!board_id) {
      try {
        c.execute("DELETE FROM notes WHERE deleted_at IS NOT NULL");
      } catch (const Error&) {
      }
    }
    tx.commit();
  }
  try {
    c.exec("VACUUM");
  } catch (const Error&) {
  }
  Json counts = Json::object();
  counts["audit_entries"] = audit_entries;
  counts["boards"] = boards;
  counts["index_rows"] = index_rows;
  counts["items"] = items;
  return counts;
}

}  // namespace

void register_recycle_commands(CommandTable& t) {
  t.add("recycle_bin", recycle_bin);
  t.add("empty_recycle_bin", empty_recycle_bin);
  t.add("purge_deleted", purge_deleted);
}

}  // namespace velora
