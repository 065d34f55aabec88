#pragma once
// The twelve actions a fired rule can take, and the placeholders of their texts. Actions work
// on the runner's connection inside whatever transaction it holds, and start no runs.
#include <optional>
#include <string>
#include <string_view>

#include "automation/runner.h"

namespace velora::automation {

// Carries out one action; nullopt for success, else the database's error text.
std::optional<std::string> execute_automation_action(Conn& c, const AutomationEvent& ev,
                                                     const Json& action, RunResult& result);

// Fills {name} and {item} (the item's name), {owner} (the people in the item's People
// columns), {project} (the board's name) and {value} (the new value). A placeholder whose
// source the event lacks is left as written; replaced text is not scanned again.
std::string render_automation_template(Conn& c, const AutomationEvent& ev, std::string_view text);

// The instant today's local calendar day began; 00:00 UTC of that date when local midnight
// is skipped or repeated.
int64_t today_start_ms();

// The move_to_board action: the item and its sub-items, their cells and links.
std::optional<std::string> move_item_to_board(Conn& c, const AutomationEvent& ev,
                                              const std::string& board, const std::string& group,
                                              RunResult& result);

// A member of an action object when it has the wanted JSON type.
const Json* member_of(const Json& action, const char* key);
std::string text_member(const Json& action, const char* key, std::string_view fallback);
// A group of the board by id or by title ignoring ASCII case.
std::optional<std::string> find_group_id(Conn& c, std::string_view board_id, std::string_view text);
std::optional<std::string> first_group_id(Conn& c, std::string_view board_id);

}  // namespace velora::automation
