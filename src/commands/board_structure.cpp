/*
 * Removes groups and columns while keeping a snapshot of what went in the activity log, brings
 * recycled items back into a group, and parses stored snapshots. The two removals read the row
 * into a JSON snapshot first, ignoring read errors, then change the rows and write the "delete"
 * entry only when a snapshot was taken. Restoring relies on first_group to give ungrouped rows a
 * home, creating the default group when the board has none. None of these functions opens a
 * transaction; the caller's decides whether rows and log entries land together.
 */
#include "commands/board_structure.h"

#include <cmath>
#include <string>

#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"

namespace velora {

namespace {

// JSON has no number for NaN or infinity, so such a position is kept as null.
Json finite_or_null(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

}  // namespace

void recycle_group(Conn& c, std::string_view group_id) {
  std::optional<Json> snap;
  // A row that cannot be read leaves no snapshot: the group is still removed, but no log entry is
  // written.
  try {
    Stmt st = c.prepare("SELECT board_id,title,color,pos,collapsed FROM groups_ WHERE id=?1");
    st.bind(1, group_id);
    if (st.step()) {
      Json j = Json::object();
      j["board_id"] = st.text(0);
      j["collapsed"] = st.i64(4);
      j["color"] = st.text(2);
      j["id"] = std::string(group_id);
      j["kind"] = "group";
      j["pos"] = finite_or_null(st.f64(3));
      j["title"] = st.text(1);
      snap = std::move(j);
    }
  } catch (const Error&) {
  }

  // The ids are read before the update, which clears group_id and leaves them unfindable by group.
  std::vector<std::string> ids;
  {
    Stmt st = c.prepare("SELECT id FROM items WHERE group_id=?1");
    st.bind(1, group_id);
    while (st.step()) ids.push_back(st.text(0));
  }
  const int64_t t = now_ms();
  // Recycled items of the group take the new time too, so one undo brings all of them back.
  // Their group is cleared first: with no row naming it, the group goes without a cascade
  // and leaves no reference to a missing row.
  c.execute("UPDATE items SET deleted_at=?1, group_id=NULL WHERE group_id=?2", t, group_id);
  c.execute("DELETE FROM groups_ WHERE id=?1", group_id);
  if (snap) {
    (*snap)["item_ids"] = ids;
    (*snap)["items_deleted_at"] = t;
    // The entry is filed under the board and titled from the snapshot rather than from a second
    // read.
    const std::string board = (*snap)["board_id"].get<std::string>();
    const std::string title = (*snap)["title"].get<std::string>();
    write_audit(c, board, "group", group_id, "delete", std::nullopt, canonical(*snap), title);
  }
}

void remove_column(Conn& c, std::string_view column_id) {
  std::optional<Json> snap;
  try {
    Stmt st =
        c.prepare("SELECT board_id,title,type,settings,pos,width,hidden FROM columns_ WHERE id=?1");
    st.bind(1, column_id);
    if (st.step()) {
      Json j = Json::object();
      j["board_id"] = st.text(0);
      j["hidden"] = st.i64(6);
      j["id"] = std::string(column_id);
      j["kind"] = "column";
      j["pos"] = finite_or_null(st.f64(4));
      j["settings"] = st.text(3);
      j["title"] = st.text(1);
      j["type"] = st.text(2);
      j["width"] = st.i64(5);
      snap = std::move(j);
    }
  } catch (const Error&) {
  }

  // The cells are read before the delete because the cascade removes them with the column.
  Stmt cells = c.prepare("SELECT item_id,value FROM cells WHERE column_id=?1");
  cells.bind(1, column_id);
  Json list = read_list(cells, [](const Stmt& s) {
    Json cell = Json::object();
    cell["item_id"] = s.text(0);
    cell["value"] = s.text(1);
    return cell;
  });
  // The read statement is finished before the delete changes the table it reads.
  cells = Stmt();

  c.execute("DELETE FROM columns_ WHERE id=?1", column_id);
  if (snap) {
    (*snap)["cells"] = std::move(list);
    const std::string board = (*snap)["board_id"].get<std::string>();
    const std::string title = (*snap)["title"].get<std::string>();
    write_audit(c, board, "column", column_id, "delete", std::nullopt, canonical(*snap), title);
  }
}

namespace {

// The default project's first group.
constexpr std::string_view kFirstGroupTitle = "Phase 1 · Discovery";
constexpr std::string_view kFirstGroupColor = "#6C5CE7";

// The board's first group by position, with rowid settling ties; a board with none gets the
// default group at position 1, and its creation is logged.
std::string first_group(Conn& c, const std::string& board_id) {
  if (auto id = try_scalar<std::string>(
          c, "SELECT id FROM groups_ WHERE board_id=?1 ORDER BY pos, rowid LIMIT 1", board_id)) {
    return *id;
  }
  const std::string id = new_id();
  c.execute("INSERT INTO groups_(id,board_id,title,color,pos) VALUES (?1,?2,?3,?4,1)", id, board_id,
            kFirstGroupTitle, kFirstGroupColor);
  write_audit(c, board_id, "group", id, "create", std::nullopt, std::nullopt, kFirstGroupTitle);
  return id;
}

}  // namespace

std::vector<std::string> restore_item_rows(Conn& c, std::string_view item_id) {
  struct Row {
    std::string id, board_id;
    bool grouped;
  };
  std::vector<Row> back;
  {
    // A row whose group_id names a group that no longer exists counts as ungrouped, as does one
    // with no group.
    Stmt st = c.prepare(
        "SELECT id, board_id, group_id IS NOT NULL AND EXISTS "
        "(SELECT 1 FROM groups_ g WHERE g.id = items.group_id) FROM items "
        "WHERE (id=?1 OR parent_id=?1) AND deleted_at IS NOT NULL");
    st.bind(1, item_id);
    while (st.step()) back.push_back({st.text(0), st.text(1), st.i64(2) != 0});
  }
  // The rows are listed before deleted_at is cleared, since the query only finds recycled rows.
  c.execute("UPDATE items SET deleted_at=NULL WHERE id=?1 OR parent_id=?1", item_id);
  std::vector<std::string> ids;
  for (const Row& r : back) {
    ids.push_back(r.id);
    if (r.grouped) continue;
    // Called once per row, but only the first call on a board with no group creates one; later
    // calls find it.
    const std::string g = first_group(c, r.board_id);
    // Only the item itself goes to the end: with a highest position of 4 it gets 5, and in an
    // empty group COALESCE makes it 1. Children keep their own positions.
    if (r.id == item_id) {
      const double pos =
          try_scalar<double>(c, "SELECT COALESCE(MAX(pos),0)+1 FROM items WHERE group_id=?1", g)
              .value_or(1.0);
      c.execute("UPDATE items SET group_id=?1, pos=?2 WHERE id=?3", g, pos, r.id);
    } else {
      c.execute("UPDATE items SET group_id=?1 WHERE id=?2", g, r.id);
    }
  }
  return ids;
}

Json parse_snapshot(std::string_view text) {
  // Text nested deeper than the limit is refused before any parsing.
  if (text_deeper_than(text, kMaxJsonDepth)) throw Error(std::string(msg::kNoPreviousValue));
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // The library prefixes its own error code; the user gets the sentence after it.
    std::string what = e.what();
    if (auto close = what.find("] ");
        what.rfind("[json.exception", 0) == 0 && close != std::string::npos) {
      what.erase(0, close + 2);
    }
    throw Error(what);
  }
}

}  // namespace velora
