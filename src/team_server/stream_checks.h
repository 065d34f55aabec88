#pragma once
// Streams end with their reader's right to them: a write that ends sessions or takes a board
// away calls end_lost_streams after it commits, so those streams end at once rather than at
// their next event.
#include "team_server/team.h"

namespace velora::team {

// Ends every open stream whose session has ended (signed out, expired, its person suspended or
// removed) and every board stream whose reader can no longer read the board (taken off it, out
// of its workspace, or the board deleted).
void end_lost_streams(Team& team);

}  // namespace velora::team
