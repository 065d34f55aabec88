/*
 * Fills one CommandTable with every command the backend serves. It calls each group's registration
 * function in turn, and each adds its own named handlers to the same table.
 */
#include "commands/registry.h"

namespace velora {

// Each group is called exactly once. How a name added twice is treated depends on
// CommandTable::add.
void register_all_commands(CommandTable& t) {
  register_settings_commands(t);
  register_board_commands(t);
  register_files_root_commands(t);
  register_project_folder_commands(t);
  register_view_commands(t);
  register_recycle_commands(t);
  register_update_commands(t);
  register_group_column_commands(t);
  register_audit_commands(t);
  register_cell_commands(t);
  register_search_commands(t);
  register_item_commands(t);
  register_offline_key_commands(t);
  register_template_commands(t);
  register_app_update_commands(t);
  register_formula_commands(t);
  register_automation_commands(t);
  register_baseline_commands(t);
  register_board_at_commands(t);
  register_cost_commands(t);
  register_dependency_commands(t);
  register_note_commands(t);
  register_programme_commands(t);
  register_people_commands(t);
  register_raid_commands(t);
  register_contact_commands(t);
  register_share_commands(t);
}

}  // namespace velora
