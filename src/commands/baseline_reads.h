#pragma once
// Reads that capturing a baseline and comparing one with the live board share.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db.h"
#include "insights/baseline_fields.h"
#include "insights/cell_text.h"
#include "insights/text_arena.h"

namespace velora {

// One live item with its stored cells. Only SQL NULL and text that is blank once trimmed are
// left out of the cells: the JSON text null is a value like any other.
struct LiveItemView {
  std::string_view id;
  std::string_view name;
  StoredCells& cells;  // the callee may take the list
};

// Calls `f` for each live item of the board, in the order SQLite gives them, in one pass over
// the items and their cells. The texts are copied into `keep` and last as long as it does;
// without an arena they last until `f` returns.
void for_each_live_item(Conn& c, const std::string& board_id, TextArena* keep,
                        const std::function<void(const LiveItemView&)>& f);

// The stored value of one column among an item's cells.
const std::string_view* stored_value(const StoredCells* cells, std::string_view column_id);

// The id of the board's first column of `type` by position.
std::optional<std::string> first_column_of_type(Conn& c, const std::string& board_id,
                                                const char* type);

// Every person's name by id.
PeopleNames read_people_names(Conn& c);

}  // namespace velora
