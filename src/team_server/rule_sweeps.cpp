#include "team_server/rule_sweeps.h"

#include "team_server/board_writes.h"

namespace velora::team {

int64_t sweep_rules(Team& team) {
  const Json fired = server_write(
      team, "automation")([&](BoardTx& tx) { return Json(team.ctx.services.runner->sweep(tx.c)); });
  return fired.get<int64_t>();
}

void RuleSweeper::start() {
  thread_ = std::thread([this] {
    std::unique_lock lk(mu_);
    while (!stopping_) {
      lk.unlock();
      try {
        sweep_rules(team_);
      } catch (...) {
        // A sweep that fails (a busy database) is tried again after the pause.
      }
      lk.lock();
      cv_.wait_for(lk, pause_, [this] { return stopping_; });
    }
  });
}

void RuleSweeper::stop() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace velora::team
