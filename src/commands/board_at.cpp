// A board's items and cells as they were at a past instant, rebuilt from the present rows by
// undoing the activity log's item entries newer than that instant.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/registry.h"
#include "core/json_writer.h"
#include "insights/text_arena.h"

namespace velora {

namespace {

// Texts are views into the board's arena.
struct PastItem {
  std::string_view id;
  std::optional<std::string_view> name;  // nullopt: the item has no name row
  std::optional<std::string_view> group;
  std::optional<bool> present;
  std::optional<bool> deleted;
  std::vector<std::pair<std::string_view, std::string_view>> cells;  // column id, stored text

  bool shown() const { return name && present.value_or(false) && !deleted.value_or(false); }
};

class PastBoard {
 public:
  PastItem& at(std::string_view id) {
    if (last_ != kNone && items_[last_].id == id) return items_[last_];
    auto found = index_.find(id);
    if (found == index_.end()) {
      PastItem item;
      item.id = text.keep(id);
      found = index_.emplace(item.id, items_.size()).first;
      items_.push_back(std::move(item));
    }
    last_ = found->second;
    return items_[last_];
  }
  const std::vector<PastItem>& items() const { return items_; }

  TextArena text;

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<PastItem> items_;
  std::unordered_map<std::string_view, size_t> index_;
  size_t last_ = kNone;  // rows of one item mostly come together
};

std::string_view view(const Stmt& st, int col) {
  auto v = st.opt_text_view(col);
  if (!v) st.text(col);  // throws: NULL where text is needed
  return *v;
}

// Undoes one entry; answers whether it counts as rewound. The bulk forms are undone as their
// single forms are, so a bulk edit or bulk delete does not leave today's values in the past.
bool rewind(PastBoard& board, std::string_view id, std::string_view action,
            const std::optional<std::string_view>& field,
            const std::optional<std::string_view>& before) {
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
    if (before) item.name = board.text.keep(*before);
    return true;
  }
  // A rule's move between groups keeps the group it left (older entries do not).
  if (*field == "group_id") {
    if (before) item.group = board.text.keep(*before);
    return true;
  }
  auto& cells = item.cells;
  auto cell = cells.begin();
  while (cell != cells.end() && cell->first != *field) ++cell;
  if (before) {
    const std::string_view kept = board.text.keep(*before);
    if (cell == cells.end()) {
      cells.emplace_back(board.text.keep(*field), kept);
    } else {
      cell->second = kept;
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
    // Every item, deleted ones and sub-items included, with its cells: a left join keeps the
    // items as the outer loop, so an item's rows come together.
    Stmt st = c.prepare(
        "SELECT i.id, i.name, i.group_id, i.deleted_at, ce.column_id, ce.value FROM items i "
        "LEFT JOIN cells ce ON ce.item_id = i.id WHERE i.board_id=?1");
    st.bind(1, board_id);
    std::string_view current;
    while (st.step()) {
      std::string_view id;
      try {
        id = view(st, 0);
      } catch (const Error&) {
        continue;
      }
      PastItem& item = board.at(id);
      if (item.id.data() != current.data()) {
        current = item.id;
        try {
          const std::string_view name = view(st, 1);
          const std::optional<std::string_view> group = st.opt_text_view(2);
          const bool deleted = st.opt_i64(3).has_value();
          item.name = board.text.keep(name);
          item.group = group ? std::optional(board.text.keep(*group)) : std::nullopt;
          item.deleted = deleted;
          item.present = true;
        } catch (const Error&) {
          // An unreadable item row gives no name, group or flags; its cells still count.
        }
      }
      try {
        const auto column = st.opt_text_view(4);
        const auto value = st.opt_text_view(5);
        if (column && value) {
          item.cells.emplace_back(board.text.keep(*column), board.text.keep(*value));
        }
      } catch (const Error&) {
      }
    }
  }
  int64_t rewound = 0;
  {
    Stmt st = c.prepare(
        "SELECT entity, entity_id, action, field, before FROM audit WHERE board_id=?1 AND ts > ?2 "
        "AND entity='item' ORDER BY ts DESC, id DESC");
    st.bind_all(board_id, ts);
    while (st.step()) {
      try {
        view(st, 0);
        const std::string_view id = view(st, 1);
        const std::string_view action = view(st, 2);
        const auto field = st.opt_text_view(3);
        const auto before = st.opt_text_view(4);
        if (rewind(board, id, action, field, before)) ++rewound;
      } catch (const Error&) {
      }
    }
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
