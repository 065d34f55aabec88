#pragma once
// Who is in a workspace and who manages it. Everyone is in the default workspace with their
// team role; other workspaces have members with roles of their own, and a public one is seen
// (read only) by everyone in the company.
#include <string>
#include <string_view>

#include "core/db.h"
#include "team_server/board_access.h"
#include "team_server/board_writes.h"

namespace velora::team {

// The user's role in the workspace; "" when they are not a member.
std::string workspace_role(Conn& c, const Actor& a, std::string_view workspace_id);
bool workspace_public(Conn& c, std::string_view workspace_id);
bool workspace_exists(Conn& c, std::string_view workspace_id);
// The workspace's owners and admins, and company administrators.
bool can_manage_workspace(Conn& c, const Actor& a, std::string_view workspace_id);
// Whether the user may see the workspace at all: a member, a public one, or an administrator.
bool sees_workspace(Conn& c, const Actor& a, std::string_view workspace_id);
// Deletes a workspace and its live boards through the board handlers; answers how many boards.
size_t delete_workspace_with_boards(BoardTx& tx, const std::string& workspace_id);

}  // namespace velora::team
