#pragma once
// The formula evaluation command's work, for the command and its benchmark.
#include <string_view>

#include "dispatch/command.h"

namespace velora {

// Every formula column of the board for every live item: {item id: {column id: result}}.
// Throws Error with SQLite's text when a statement fails.
CommandResult eval_formulas(Conn& c, std::string_view board_id);

}  // namespace velora
