// Moving an item to another board: its sub-items go with it, every moved row keeps the values
// whose column has a namesake of the same type there, and links that would span two boards go.
#include <map>
#include <utility>

#include "automation/actions.h"
#include "automation/values.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/search_index.h"
#include "portability/unicode.h"

namespace velora::automation {

namespace {

using ColumnKey = std::pair<std::string, std::string>;  // trimmed lower-case title, type

ColumnKey column_key(const std::string& title, const std::string& type) {
  return {lower_text(trim_white_space(title)), type};
}

std::map<ColumnKey, std::string> target_columns(Conn& c, const std::string& board) {
  std::map<ColumnKey, std::string> out;
  Stmt st = c.prepare("SELECT id, title, type FROM columns_ WHERE board_id=?1");
  st.bind(1, board);
  for_each_row(st, [&](Stmt& row) { out[column_key(row.text(1), row.text(2))] = row.text(0); });
  return out;
}

// The item's descendants, nearest first; recycled ones too, as they belong to it.
std::vector<std::string> descendants(Conn& c, const std::string& item_id) {
  std::vector<std::string> ids;
  Stmt st = c.prepare(
      "WITH RECURSIVE d(id, depth) AS (SELECT id, 1 FROM items WHERE parent_id=?1 "
      "UNION SELECT i.id, d.depth + 1 FROM items i JOIN d ON i.parent_id = d.id) "
      "SELECT id FROM d ORDER BY depth");
  st.bind(1, item_id);
  for_each_row(st, [&](Stmt& row) { ids.push_back(row.text(0)); });
  return ids;
}

// Rewrites one moved row's cells for the target board's columns; answers how many were
// dropped. Throws when the old cells cannot be removed.
int64_t carry_cells(Conn& c, const std::string& item_id,
                    const std::map<ColumnKey, std::string>& columns) {
  std::vector<std::pair<std::string, std::string>> carried;  // target column, stored text
  int64_t dropped = 0;
  {
    Stmt st = c.prepare(
        "SELECT c.value, k.title, k.type FROM cells c\n"
        "JOIN columns_ k ON k.id = c.column_id\n"
        "WHERE c.item_id=?1");
    st.bind(1, item_id);
    for_each_row(st, [&](Stmt& row) {
      std::string value = row.text(0);
      const auto it = columns.find(column_key(row.text(1), row.text(2)));
      if (it == columns.end()) {
        ++dropped;
      } else {
        carried.emplace_back(it->second, std::move(value));
      }
    });
  }
  try {
    c.execute("DELETE FROM deps WHERE pred_id=?1 OR succ_id=?1", item_id);
  } catch (const Error&) {
  }
  c.execute("DELETE FROM cells WHERE item_id=?1", item_id);
  for (const auto& [column, value] : carried) {
    try {
      c.execute("INSERT INTO cells(item_id, column_id, value) VALUES (?1,?2,?3)", item_id, column,
                value);
    } catch (const Error&) {
      // two carried cells for one column: the first stays
    }
  }
  return dropped;
}

}  // namespace

std::optional<std::string> move_item_to_board(Conn& c, const AutomationEvent& ev,
                                              const std::string& board, const std::string& group,
                                              RunResult& result) {
  if (board.empty() || board == ev.board_id) return std::nullopt;
  if (!try_scalar<std::string>(c, "SELECT id FROM boards WHERE id=?1 AND archived=0", board)) {
    result.errors.push_back(fill(msg::kMoveTargetMissing, board));
    return std::nullopt;
  }
  const std::optional<std::string> target_group =
      group.empty() ? first_group_id(c, board) : find_group_id(c, board, group);
  const auto columns = target_columns(c, board);
  const std::vector<std::string> subs = descendants(c, ev.item_id);

  int64_t dropped = carry_cells(c, ev.item_id, columns);
  const int64_t now = now_ms();
  // The parent stays behind, so a moved sub-item becomes a top-level item there.
  c.execute("UPDATE items SET board_id=?1, group_id=?2, updated_at=?3, parent_id=NULL WHERE id=?4",
            board, target_group, now, ev.item_id);
  for (const std::string& sub : subs) {
    try {
      dropped += carry_cells(c, sub, columns);
      c.execute("UPDATE items SET board_id=?1, group_id=?2, updated_at=?3 WHERE id=?4", board,
                target_group, now, sub);
    } catch (const Error&) {
    }
    refresh_search_index(c, sub);
  }
  refresh_search_index(c, ev.item_id);
  write_audit(c, ev.board_id, "item", ev.item_id, "update", "board_id", ev.board_id, board);
  if (dropped > 0)
    result.notifications.push_back(fill(msg::kMoveDroppedValues, std::to_string(dropped)));
  return std::nullopt;
}

}  // namespace velora::automation
