#pragma once
// What the announcement, task, comment and notification routes share: cleaning their text
// and telling people's notification streams that something changed for them.
#include <string>
#include <string_view>
#include <vector>

#include "team_server/team.h"

namespace velora::team {

std::string trimmed(std::string_view s);
// One of the five kinds; anything else is a notice.
std::string announcement_kind(std::string_view kind);
// One of low, medium, high, critical; the short forms read as their long ones, anything else
// as medium.
std::string task_priority(std::string_view priority);
// open, todo, working, review, stuck or done; anything else is open.
std::string task_status(std::string_view status);

// The user's notification stream: `notify` (something new to list) or `changed` (something
// they see was changed). Sent after the write has committed.
void tell_notify(Team& team, const std::vector<std::string>& users);
void tell_changed(Team& team, const std::vector<std::string>& users);
void tell_everyone_changed(Team& team);

}  // namespace velora::team
