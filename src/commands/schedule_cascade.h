#pragma once
// The write-back that follows a timeline edit of one item: only the items that follow it move,
// each only as far as its links require and never earlier than it stood.
#include <string>

#include "core/db.h"
#include "scheduler/schedule.h"

namespace velora {

// Reads only what the cascade can reach: the followers, their links, and where their other
// predecessors stand. The rows answered are those of the followers (the moved item included);
// the dates of the rest of the board, and with them late dates and slack, are not read, so the
// cells written keep their stored `slack`.
ScheduleResult cascade_schedule(Conn& c, const std::string& board_id, const std::string& column_id,
                                const std::string& from, int64_t today);

}  // namespace velora
