#pragma once
// The program's own rule sweeper, run by the server on its connection, so that the changes
// its time and date rules make are logged and announced like any other write.
#include "team_server/team.h"

namespace velora::team {

// One sweep; answers how many rules fired.
int64_t sweep_rules(Team& team);

}  // namespace velora::team
