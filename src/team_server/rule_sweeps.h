#pragma once
// The program's own rule sweeper, run by the server on its connection, so that the changes
// its time and date rules make are logged and announced like any other write.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "team_server/team.h"

namespace velora::team {

// One sweep; answers how many rules fired.
int64_t sweep_rules(Team& team);

class RuleSweeper {
 public:
  RuleSweeper(Team& team, std::chrono::milliseconds pause) : team_(team), pause_(pause) {}
  ~RuleSweeper() { stop(); }
  void start();
  void stop();

 private:
  Team& team_;
  std::chrono::milliseconds pause_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velora::team
