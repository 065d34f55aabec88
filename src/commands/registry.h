#pragma once
#include "dispatch/command.h"

namespace velora {

// One registration function per group of commands.
void register_settings_commands(CommandTable& t);
void register_cell_commands(CommandTable& t);
void register_search_commands(CommandTable& t);
void register_item_commands(CommandTable& t);

void register_all_commands(CommandTable& t);

}  // namespace velora
