#pragma once
// Reads that capturing a baseline and comparing one with the live board share.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db.h"
#include "insights/cell_text.h"

namespace velora {

// Copies of many small texts kept in large blocks: a whole board's cells are read at once.
class TextArena {
 public:
  std::string_view keep(std::string_view s);

 private:
  static constexpr size_t kBlock = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;
  std::deque<std::string> large_;
};

// Column id and stored text, in ascending byte order of the column id.
using StoredCells = std::vector<std::pair<std::string_view, std::string_view>>;

// One live item with its stored cells. Only SQL NULL and text that is blank once trimmed are
// left out of the cells: the JSON text null is a value like any other.
struct LiveItemView {
  std::string_view id;
  std::string_view name;
  const StoredCells& cells;
};

// Calls `f` for each live item of the board, in the order SQLite gives them, in one pass over
// the items and their cells. The views last until `f` returns.
void for_each_live_item(Conn& c, const std::string& board_id,
                        const std::function<void(const LiveItemView&)>& f);

// The stored value of one column among an item's cells.
const std::string_view* stored_value(const StoredCells* cells, std::string_view column_id);

// An item's cells as a baseline records them: a compact JSON object of the stored texts, keys
// in byte order. Appended to `out`.
void append_fields_text(std::string& out, const StoredCells* cells);

// Whether `fields` is exactly the text append_fields_text writes for `cells`.
bool fields_text_matches(std::string_view fields, const StoredCells* cells);

// The id of the board's first column of `type` by position.
std::optional<std::string> first_column_of_type(Conn& c, const std::string& board_id,
                                                const char* type);

// Every person's name by id.
PeopleNames read_people_names(Conn& c);

}  // namespace velora
