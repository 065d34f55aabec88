#include "commands/cells.h"

#include <optional>
#include <string>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/search_index.h"

namespace velora {

namespace {

constexpr std::string_view kUpsertCell =
    "INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(item_id, column_id) DO UPDATE SET value = excluded.value";

// The cell's stored text; nullopt for no row and for any failure.
std::optional<std::string> stored_text(Conn& c, std::string_view item_id,
                                       std::string_view column_id) {
  try {
    Stmt st = c.prepare("SELECT value FROM cells WHERE item_id = ?1 AND column_id = ?2");
    st.bind_all(item_id, column_id);
    if (!st.step()) return std::nullopt;
    return st.text(0);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Stored text that is not JSON (or is nested past the limit) counts as no value.
std::optional<Json> parse_stored(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_bounded(*text);
}

}  // namespace

Json set_cell_value(Conn& c, AutomationRunner& runner, std::string_view item_id,
                    std::string_view column_id, const Json& value) {
  Stmt board = c.prepare("SELECT board_id FROM items WHERE id = ?1");
  board.bind(1, item_id);
  const std::string board_id = query_row(board, [](Stmt& s) { return s.text(0); });
  board = Stmt();

  const std::optional<Json> old_value = parse_stored(stored_text(c, item_id, column_id));
  const std::string new_text = canonical(value);
  c.execute(kUpsertCell, item_id, column_id, new_text);
  try {
    c.execute("UPDATE items SET updated_at = ?2 WHERE id = ?1", item_id, now_ms());
  } catch (const Error&) {
  }
  refresh_search_index(c, item_id);

  std::optional<std::string> before;
  if (old_value) before = canonical(*old_value);
  const int64_t entry =
      write_audit(c, board_id, "item", item_id, "update", column_id, before, new_text);

  AutomationEvent ev;
  ev.board_id = board_id;
  ev.event = "column_changed";
  ev.item_id = std::string(item_id);
  ev.column_id = std::string(column_id);
  ev.old_value = old_value;
  ev.new_value = value;
  // What the rules do in answer is logged as caused by this change, and undone with it.
  AuditCause cause(entry);
  return runner.run(c, ev);
}

void register_cell_commands(CommandTable& t) {
  t.add("set_cell", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string item_id = a.text("itemId");
    const std::string column_id = a.text("columnId");
    const Json value = a.value("value");
    auto db = ctx.lock_db();
    // The cell, its stamp, search row and activity row, and what the rules do with the change
    // commit together: one commit instead of one per statement, and no half-written edit.
    Tx tx(*db);
    Json result = set_cell_value(*db, *ctx.services.runner, item_id, column_id, value);
    tx.commit();
    return result;
  });

  t.add("bulk_set_cell", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string board_id = a.text("boardId");
    const std::vector<std::string> item_ids = a.text_list("itemIds");
    const std::string column_id = a.text("columnId");
    const Json value = a.value("value");
    auto db = ctx.lock_db();
    Conn& c = *db;

    Tx tx(c);
    const int64_t now = now_ms();
    const std::string new_text = canonical(value);
    // Counts, logs and offers to the rules only the cells that change: an id listed twice or
    // a cell that already holds the value is passed over. An id of no item fails on the
    // foreign key and rolls everything back.
    uint64_t changed = 0;
    for (const std::string& id : item_ids) {
      const std::optional<std::string> old_text = stored_text(c, id, column_id);
      if (old_text == new_text) continue;
      ++changed;
      c.execute(kUpsertCell, id, column_id, new_text);
      c.execute("UPDATE items SET updated_at = ?2 WHERE id = ?1", id, now);
      // Kept current here, in the same transaction, so a search never finds the old text.
      refresh_search_index(c, id);
      const int64_t entry =
          write_audit(c, board_id, "item", id, "bulk_set", column_id, old_text, new_text);

      AutomationEvent ev;
      ev.board_id = board_id;
      ev.event = "column_changed";
      ev.item_id = id;
      ev.column_id = column_id;
      ev.old_value = parse_stored(old_text);
      ev.new_value = value;
      AuditCause cause(entry);
      ctx.services.runner->run(c, ev);
    }
    tx.commit();
    return Json(changed);
  });
}

}  // namespace velora
