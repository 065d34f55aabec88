#pragma once
// A link from a chat message to a board or an item: only to what the sender can open.
#include "core/db.h"
#include "core/json.h"
#include "team_server/board_access.h"

namespace velora::team {

// {board_id, item_id, label, item_name, icon} for the link asked for; 404 when the board or
// item is gone, 403 when the user cannot read the board. `label` is the given one, else the
// board's name (with " › " and the item's).
Json resolve_link(Conn& c, const Actor& a, const Json& asked);

}  // namespace velora::team
