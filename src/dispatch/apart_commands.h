#pragma once
// Commands that wait on a service outside the machine (the share service, the update
// manifest) run here, each on a thread of its own, so that the host's command thread goes on
// answering the others. Both hosts hand the answer back through their usual reply path.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dispatch/command.h"

namespace velora {

class ApartCommands {
 public:
  using Reply = std::function<void(CommandResult)>;
  static constexpr size_t kMaxRunning = 8;

  ApartCommands(const CommandTable& table, AppContext& ctx) : table_(table), ctx_(ctx) {}
  // Waits for the commands still running; each request they make has its own deadline.
  ~ApartCommands();
  ApartCommands(const ApartCommands&) = delete;
  ApartCommands& operator=(const ApartCommands&) = delete;

  // Runs `name` apart and calls `reply` with its answer, from the command's thread (or at
  // once, with the sentence, when too many are running already).
  void start(std::string_view name, Json args, Reply reply);

 private:
  const CommandTable& table_;
  AppContext& ctx_;
  std::mutex mu_;
  std::condition_variable idle_;
  size_t running_ = 0;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;
};

}  // namespace velora
