/*
 * Builds the JSON a client reads for one board. board_text writes the whole board in one pass
 * through JsonWriter, while board_changes answers only what changed since a sequence number, read
 * from team_board_changes. Both rely on a BoardAccess the caller has already resolved, whose seq,
 * version, visibility and role go into the answer. board_people lists the active users who hold
 * any role on the board, calling board_role for each one.
 */
#include "team_server/board_read.h"

#include <set>

#include "core/json_writer.h"
#include "core/records.h"

namespace velora::team {

namespace {

// Binds the board id as ?1 and writes the matching rows under the given key.
void write_rows(JsonWriter& w, Conn& c, std::string_view key, const char* sql,
                std::string_view board_id, RecordShape shape) {
  Stmt st = c.prepare(sql);
  st.bind(1, board_id);
  w.key(key);
  write_records(w, st, shape);
}

void add_team_fields(Json& j, const BoardAccess& acc) {
  j["seq"] = acc.seq;
  j["version"] = acc.version;
  j["visibility"] = acc.visibility;
  j["workspace_id"] = acc.workspace_id;
  j["your_role"] = acc.role;
}

Json board_record(Conn& c, const BoardAccess& acc) {
  Stmt st = c.prepare("SELECT " VELORA_BOARD_COLUMNS " FROM boards WHERE id = ?1");
  st.bind(1, acc.board_id);
  // When the boards row is missing, the record still carries the id and the team fields.
  Json j = st.step() ? read_board(st) : Json{{"id", acc.board_id}};
  add_team_fields(j, acc);
  return j;
}

constexpr const char* kItemsSql = "SELECT " VELORA_ITEM_COLUMNS
                                  " FROM items WHERE board_id = ?1 AND deleted_at IS NULL "
                                  "ORDER BY pos";
// Takes every dependency whose predecessor is on the board; board_text and board_changes both use
// it.
constexpr const char* kDepsSql = "SELECT " VELORA_DEP_COLUMNS
                                 " FROM deps WHERE pred_id IN (SELECT id FROM items WHERE "
                                 "board_id = ?1)";

}  // namespace

Json board_people(Conn& c, const BoardAccess& acc) {
  Json out = Json::array();
  Stmt st = c.prepare(
      "SELECT u.id, u.name, u.email, u.role, COALESCE(u.avatar, ''), p.color, p.tz, "
      "p.capacity_hours FROM team_users u LEFT JOIN people p ON p.id = u.id "
      "WHERE u.status = 'active' ORDER BY u.name, u.email");
  struct Row {
    Actor a;
    Json person;
  };
  std::vector<Row> rows;
  while (st.step()) {
    // A user with no people row (through the LEFT JOIN) gets an empty color, Europe/London and 40
    // hours.
    Json p{{"id", st.text(0)},
           {"name", st.text(1)},
           {"email", st.text(2)},
           {"avatar", st.text(4)},
           {"color", st.opt_text(5).value_or("")},
           {"tz", st.opt_text(6).value_or("Europe/London")},
           {"capacity_hours", st.opt_f64(7).value_or(40.0)}};
    rows.push_back(Row{Actor{st.text(0), st.text(1), st.text(2), st.text(3)}, std::move(p)});
  }
  // The user query is released before board_role runs its own queries for each collected user.
  st = Stmt();
  for (Row& r : rows) {
    if (!board_role(c, r.a, acc).empty()) out.push_back(std::move(r.person));
  }
  return out;
}

std::string board_text(Conn& c, const BoardAccess& acc) {
  const std::string& id = acc.board_id;
  // Each thread remembers the size of its last answer and reserves an eighth more: 65,536 at
  // first, then 90,000 after an 80,000-byte board.
  static thread_local size_t last_size = 1 << 16;
  JsonWriter w(/*ascii_only=*/true);
  w.text().reserve(last_size + last_size / 8);
  w.begin_object();
  w.key("board");
  w.raw(dump(board_record(c, acc)));
  write_rows(w, c, "groups",
             "SELECT " VELORA_GROUP_COLUMNS " FROM groups_ WHERE board_id = ?1 ORDER BY pos", id,
             kGroupShape);
  write_rows(w, c, "columns",
             "SELECT " VELORA_COLUMN_COLUMNS " FROM columns_ WHERE board_id = ?1 ORDER BY pos", id,
             kColumnShape);
  write_rows(w, c, "items", kItemsSql, id, kItemShape);
  // Only cells of items that are not deleted are sent.
  write_rows(w, c, "cells",
             "SELECT " VELORA_CELL_COLUMNS
             " FROM cells WHERE item_id IN (SELECT id FROM items WHERE board_id = ?1 AND "
             "deleted_at IS NULL)",
             id, kCellShape);
  write_rows(w, c, "deps", kDepsSql, id, kDepShape);
  w.key("people");
  w.raw(dump(board_people(c, acc)));
  write_rows(w, c, "automations",
             "SELECT " VELORA_AUTOMATION_COLUMNS " FROM automations WHERE board_id = ?1", id,
             kAutomationShape);
  w.key("seq");
  w.i64(acc.seq);
  w.key("version");
  w.i64(acc.version);
  w.key("visibility");
  w.string(acc.visibility);
  w.key("your_role");
  w.string(acc.role);
  w.end_object();
  last_size = w.text().size();
  return std::move(w.text());
}

Json board_summary(Conn& c, const Actor& a, const BoardAccess& acc) {
  Json j = board_record(c, acc);
  j["is_mine"] = acc.created_by == a.id;
  return j;
}

Json board_changes(Conn& c, const BoardAccess& acc, int64_t since) {
  Json out{{"board_id", acc.board_id},
           {"seq", acc.seq},
           {"version", acc.version},
           {"your_role", acc.role},
           {"visibility", acc.visibility},
           {"full", false},
           {"unchanged", false}};
  // When the log is empty, oldest is seq + 1. With seq 10 that makes since 9 a full read and since
  // 10 unchanged. With a kept log starting at 5, since 4 is served as changes and since 3 forces a
  // full read.
  int64_t oldest = acc.seq + 1;
  {
    Stmt st = c.prepare("SELECT MIN(seq) FROM team_board_changes WHERE board_id = ?1");
    st.bind(1, acc.board_id);
    if (st.step() && !st.is_null(0)) oldest = st.i64(0);
  }
  // A number from the future (another server, a reset) or older than the kept log: the client
  // must read the board whole.
  if (since < 0 || since > acc.seq || since < oldest - 1) {
    out["full"] = true;
    return out;
  }
  if (since == acc.seq) {
    out["unchanged"] = true;
    return out;
  }
  std::set<std::string> groups, columns, items, other;
  std::set<std::pair<std::string, std::string>> cells;
  bool board = false, deps = false;
  {
    // DISTINCT and the sets collapse repeated changes, so each record is read once however often
    // it changed.
    Stmt st = c.prepare(
        "SELECT DISTINCT kind, data FROM team_board_changes WHERE board_id = ?1 AND seq > ?2");
    st.bind_all(acc.board_id, since);
    while (st.step()) {
      const std::string kind = st.text(0);
      std::string data = st.text(1);
      if (kind == "board") {
        board = true;
      } else if (kind == "group") {
        groups.insert(std::move(data));
      } else if (kind == "column") {
        columns.insert(std::move(data));
      } else if (kind == "item") {
        items.insert(std::move(data));
      } else if (kind == "cell") {
        // A cell change's data is "item<TAB>column"; data without a tab is ignored.
        const size_t tab = data.find('\t');
        if (tab != std::string::npos) cells.emplace(data.substr(0, tab), data.substr(tab + 1));
      } else if (kind == "dep") {
        deps = true;
      } else {
        // Kinds this function does not know are passed on by name in "other".
        other.insert(kind);
      }
    }
  }
  // Members come and go with a change of the board's record; its people come whole with it.
  if (board) {
    out["board"] = board_record(c, acc);
    out["people"] = board_people(c, acc);
  }
  // Each changed id is read as it stands now. An id that is not found on this board (for items,
  // also one that is deleted) is answered in the deleted list.
  const auto read_part = [&](const char* sql, RecordShape shape, const std::set<std::string>& ids,
                             const char* key, const char* deleted_key) {
    Json live = Json::array(), gone = Json::array();
    for (const std::string& id : ids) {
      Stmt st = c.prepare(sql);
      // Binds the record id as ?1 and the board id as ?2.
      st.bind_all(id, acc.board_id);
      if (st.step()) {
        live.push_back(read_record(st, shape));
      } else {
        gone.push_back(id);
      }
    }
    out[key] = std::move(live);
    out[deleted_key] = std::move(gone);
  };
  read_part("SELECT " VELORA_GROUP_COLUMNS " FROM groups_ WHERE id = ?1 AND board_id = ?2",
            kGroupShape, groups, "groups", "deleted_groups");
  read_part("SELECT " VELORA_COLUMN_COLUMNS " FROM columns_ WHERE id = ?1 AND board_id = ?2",
            kColumnShape, columns, "columns", "deleted_columns");
  read_part("SELECT " VELORA_ITEM_COLUMNS
            " FROM items WHERE id = ?1 AND board_id = ?2 AND deleted_at IS NULL",
            kItemShape, items, "items", "deleted_items");
  Json cell_list = Json::array();
  for (const auto& [item, column] : cells) {
    // A cell of an item or column that is gone goes with it.
    Stmt live = c.prepare(
        "SELECT 1 FROM items i JOIN columns_ k ON k.board_id = i.board_id WHERE i.id = ?1 "
        "AND k.id = ?2 AND i.deleted_at IS NULL");
    live.bind_all(item, column);
    if (!live.step()) continue;
    Stmt st = c.prepare("SELECT " VELORA_CELL_COLUMNS
                        " FROM cells WHERE item_id = ?1 AND column_id = ?2");
    st.bind_all(item, column);
    // A live item and column with no cell row answers a null value.
    cell_list.push_back(st.step()
                            ? read_cell(st)
                            : Json{{"item_id", item}, {"column_id", column}, {"value", nullptr}});
  }
  out["cells"] = std::move(cell_list);
  if (deps) {
    Stmt st = c.prepare(kDepsSql);
    st.bind(1, acc.board_id);
    // Any dependency change sends the board's dependency list whole.
    out["deps"] = read_list(st, read_dep);
  }
  out["other"] = Json(std::vector<std::string>(other.begin(), other.end()));
  return out;
}

}  // namespace velora::team
