#pragma once
#include "dispatch/command.h"

namespace velora {

// One registration function per group of commands.
void register_settings_commands(CommandTable& t);
void register_offline_key_commands(CommandTable& t);

void register_all_commands(CommandTable& t);

}  // namespace velora
