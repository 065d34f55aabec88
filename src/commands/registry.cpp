#include "commands/registry.h"

namespace velora {

void register_all_commands(CommandTable& t) {
  register_settings_commands(t);
  register_offline_key_commands(t);
}

}  // namespace velora
