// A board's items and cells as they were at a past instant, rebuilt from the present rows by
// undoing the activity log's item entries newer than that instant.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/registry.h"
#include "core/json_writer.h"

namespace velora {

namespace {

struct PastItem {
  std::string id;
  std::optional<std::string> name;  // nullopt: the item has no name row
  std::optional<std::string> group;
  std::optional<bool> present;
  std::optional<bool> deleted;
  std::vector<std::pair<std::string, std::string>> cells;  // column id, stored text

  bool shown() const { return name && present.value_or(false) && !deleted.value_or(false); }
};

class PastBoard {
 public:
  PastItem& at(std::string_view id) {
    if (last_ && last_->id == id) return *last_;
    auto [it, fresh] = index_.try_emplace(std::string(id), items_.size());
    if (fresh) items_.push_back(PastItem{std::string(id), {}, {}, {}, {}, {}});
    last_ = &items_[it->second];
    return *last_;
  }
  void reserve(size_t n) {
    items_.reserve(n);
    index_.reserve(n);
  }
  const std::vector<PastItem>& items() const { return items_; }

 private:
  std::vector<PastItem> items_;
  std::unordered_map<std::string, size_t> index_;
  PastItem* last_ = nullptr;  // rows of one item mostly come together
};

std::string_view column_text(const Stmt& st, int col) {
  if (sqlite3_column_type(st.raw(), col) != SQLITE_TEXT) st.text(col);  // throws: unreadable
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
  return {p, static_cast<size_t>(sqlite3_column_bytes(st.raw(), col))};
}

template <class F>
void each_row(Stmt& st, F&& row) {
  while (st.step()) {
    try {
      row(st);
    } catch (const Error&) {
    }
  }
}

// Undoes one entry; answers whether it counts as rewound. The bulk forms are undone as their
// single forms are, so a bulk edit or bulk delete does not leave today's values in the past.
bool rewind(PastBoard& board, std::string_view id, std::string_view action,
            const std::optional<std::string>& field, const std::optional<std::string>& before) {
  if (action == "create") {
    board.at(id).present = false;
    return true;
  }
  if (action == "delete" || action == "bulk_delete") {
    PastItem& item = board.at(id);
    item.deleted = false;
    item.present = true;
    return true;
  }
  if (action != "update" && action != "bulk_set") return false;
  if (!field || field->empty()) return false;
  PastItem& item = board.at(id);
  if (*field == "name") {
    if (before) item.name = *before;
    return true;
  }
  auto& cells = item.cells;
  auto cell = cells.begin();
  while (cell != cells.end() && cell->first != *field) ++cell;
  if (before) {
    if (cell == cells.end()) {
      cells.emplace_back(*field, *before);
    } else {
      cell->second = *before;
    }
  } else if (cell != cells.end()) {
    cells.erase(cell);  // the cell did not exist then
  }
  return true;
}

CommandResult board_at(AppContext& ctx, const Args& a) {
  const std::string board_id = a.text("boardId");
  const int64_t ts = a.i64("ts");
  auto db = ctx.lock_db();
  Conn& c = *db;

  PastBoard board;
  {
    Stmt st = c.prepare("SELECT id,name,group_id,deleted_at FROM items WHERE board_id=?1");
    st.bind(1, board_id);
    each_row(st, [&](Stmt& s) {
      std::string id = s.text(0);
      std::string name = s.text(1);
      std::optional<std::string> group = s.opt_text(2);
      const bool deleted = s.opt_i64(3).has_value();
      PastItem& item = board.at(id);
      item.name = std::move(name);
      item.group = std::move(group);
      item.deleted = deleted;
      item.present = true;
    });
  }
  {
    Stmt st = c.prepare(
        "SELECT ce.item_id, ce.column_id, ce.value FROM cells ce JOIN items i ON i.id = "
        "ce.item_id WHERE i.board_id=?1");
    st.bind(1, board_id);
    each_row(st, [&](Stmt& s) {
      const std::string_view item = column_text(s, 0);
      const std::string_view column = column_text(s, 1);
      const std::string_view value = column_text(s, 2);
      board.at(item).cells.emplace_back(column, value);
    });
  }
  int64_t rewound = 0;
  {
    Stmt st = c.prepare(
        "SELECT entity, entity_id, action, field, before FROM audit WHERE board_id=?1 AND ts > ?2 "
        "AND entity='item' ORDER BY ts DESC, id DESC");
    st.bind_all(board_id, ts);
    each_row(st, [&](Stmt& s) {
      column_text(s, 0);
      const std::string_view id = column_text(s, 1);
      const std::string_view action = column_text(s, 2);
      const std::optional<std::string> field = s.opt_text(3);
      const std::optional<std::string> before = s.opt_text(4);
      if (rewind(board, id, action, field, before)) ++rewound;
    });
  }

  // Keys in byte order; stored documents written as they stand once they parse, as the board
  // bundle does.
  JsonWriter w(/*ascii_only=*/true);
  w.begin_object();
  w.key("as_of");
  w.i64(ts);
  w.key("board_id");
  w.string(board_id);
  w.key("cells");
  w.begin_array();
  int64_t count = 0;
  for (const PastItem& item : board.items()) {
    if (!item.shown()) continue;
    ++count;
    for (const auto& [column, value] : item.cells) {
      w.begin_object();
      w.key("column_id");
      w.string(column);
      w.key("item_id");
      w.string(item.id);
      w.key("value");
      if (SortedJson::accept(value)) {
        w.raw(value);
      } else {
        w.null();
      }
      w.end_object();
    }
  }
  w.end_array();
  w.key("count");
  w.i64(count);
  w.key("items");
  w.begin_array();
  for (const PastItem& item : board.items()) {
    if (!item.shown()) continue;
    w.begin_object();
    w.key("group_id");
    if (item.group) {
      w.string(*item.group);
    } else {
      w.null();
    }
    w.key("id");
    w.string(item.id);
    w.key("name");
    w.string(*item.name);
    w.end_object();
  }
  w.end_array();
  w.key("rewound");
  w.i64(rewound);
  w.end_object();
  return CommandResult::json_text(std::move(w.text()));
}

}  // namespace

void register_board_at_commands(CommandTable& t) { t.add("board_at", board_at); }

}  // namespace velora
