#pragma once
// Reads that capturing a baseline and comparing one with the live board share.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db.h"
#include "insights/cell_text.h"

namespace velora {

// A live item with its value in the baseline's date column (nullopt: no cell there).
struct LivePlanRow {
  std::string id;
  std::string name;
  std::optional<std::string> date_value;
};

// Column id and stored text, in ascending byte order of the column id.
using StoredCells = std::vector<std::pair<std::string, std::string>>;

// The board's live items in the order SQLite gives them.
std::vector<LivePlanRow> read_live_plan(Conn& c, const std::string& board_id,
                                        const std::string& column_id);

// Every stored cell of the board's live items, by item id. Only SQL NULL and text that is
// blank once trimmed are left out: the JSON text null is a value like any other.
std::unordered_map<std::string, StoredCells> read_live_cells(Conn& c, const std::string& board_id);

// The id of the board's first column of `type` by position.
std::optional<std::string> first_column_of_type(Conn& c, const std::string& board_id,
                                                const char* type);

// Every person's name by id.
PeopleNames read_people_names(Conn& c);

}  // namespace velora
