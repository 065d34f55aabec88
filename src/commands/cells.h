#pragma once
// Cell writes shared by the cell commands and the benchmarks.
#include <string_view>

#include "core/db.h"
#include "core/json.h"
#include "core/services.h"

namespace velora {

// set_cell's work on a connection the caller has locked (the command wraps it in a
// transaction): the cell, the item's stamp, its
// search row, the activity row and the rule run. Answers the runner's result; throws Error
// with the database's text when the item is missing or the cell cannot be written.
Json set_cell_value(Conn& c, AutomationRunner& runner, std::string_view item_id,
                    std::string_view column_id, const Json& value);

}  // namespace velora
