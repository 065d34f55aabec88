#pragma once
// Boards as the client reads them: whole, in lists, and as what changed since a number.
#include <string>

#include "core/db.h"
#include "core/json.h"
#include "team_server/board_access.h"

namespace velora::team {

// The board as the program's bundle (the same records as the desktop's) with what the team
// adds: `seq`, `version`, `visibility`, `workspace_id` and `your_role` in `board` and beside
// it, and `people` as the users who can see the board. Written as text.
std::string board_text(Conn& c, const BoardAccess& acc);
// The record of GET /api/boards.
Json board_summary(Conn& c, const Actor& a, const BoardAccess& acc);
// The users who can see the board, as people.
Json board_people(Conn& c, const BoardAccess& acc);
// What changed since `since`: see the protocol document.
Json board_changes(Conn& c, const BoardAccess& acc, int64_t since);

}  // namespace velora::team
