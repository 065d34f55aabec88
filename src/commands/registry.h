/*
 * Declares one registration function per command group, plus register_all_commands, which calls
 * them all on a single table. Each group function receives the CommandTable type from
 * dispatch/command.h and adds its handlers to it. Code that builds the table can therefore call
 * register_all_commands alone. A new group needs its function declared here and called from
 * register_all_commands.
 */
#pragma once
#include "dispatch/command.h"

namespace velora {

// One registration function per group of commands.
void register_settings_commands(CommandTable& t);
void register_board_commands(CommandTable& t);
void register_files_root_commands(CommandTable& t);
void register_project_folder_commands(CommandTable& t);
void register_view_commands(CommandTable& t);
void register_recycle_commands(CommandTable& t);
void register_update_commands(CommandTable& t);
void register_group_column_commands(CommandTable& t);
void register_audit_commands(CommandTable& t);
void register_cell_commands(CommandTable& t);
void register_search_commands(CommandTable& t);
void register_item_commands(CommandTable& t);
void register_offline_key_commands(CommandTable& t);
void register_template_commands(CommandTable& t);
void register_app_update_commands(CommandTable& t);
void register_formula_commands(CommandTable& t);
void register_automation_commands(CommandTable& t);
void register_baseline_commands(CommandTable& t);
void register_board_at_commands(CommandTable& t);
void register_cost_commands(CommandTable& t);
void register_dependency_commands(CommandTable& t);
void register_note_commands(CommandTable& t);
void register_programme_commands(CommandTable& t);
void register_people_commands(CommandTable& t);
void register_raid_commands(CommandTable& t);
void register_contact_commands(CommandTable& t);
void register_share_commands(CommandTable& t);

// Defined in registry.cpp, where it calls every group function declared above.
void register_all_commands(CommandTable& t);

}  // namespace velora
