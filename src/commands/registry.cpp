#include "commands/registry.h"

namespace velora {

void register_all_commands(CommandTable& t) {
  register_settings_commands(t);
  register_cell_commands(t);
  register_search_commands(t);
  register_item_commands(t);
}

}  // namespace velora
