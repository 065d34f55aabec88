#include "commands/registry.h"

namespace velora {

void register_all_commands(CommandTable& t) {
  register_settings_commands(t);
  register_board_commands(t);
  register_files_root_commands(t);
  register_project_folder_commands(t);
}

}  // namespace velora
