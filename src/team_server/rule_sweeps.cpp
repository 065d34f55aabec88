/*
 * Runs one rule sweep inside a server write tagged "automation" and returns how many rules fired.
 */
#include "team_server/rule_sweeps.h"

#include "team_server/board_writes.h"

namespace velora::team {

int64_t sweep_rules(Team& team) {
  const Json fired = server_write(
      team, "automation")([&](BoardTx& tx) { return Json(team.ctx.services.runner->sweep(tx.c)); });
  return fired.get<int64_t>();
}

}  // namespace velora::team
