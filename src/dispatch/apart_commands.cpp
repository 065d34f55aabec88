/*
 * Runs each command on a thread of its own and caps how many run at once at kMaxRunning.
 * `running_` counts the live commands under `mu_`. A thread that ends records its id in
 * `finished_`, and the next `start` or the destructor joins it, so no thread is ever detached.
 */
#include "dispatch/apart_commands.h"

#include <algorithm>
#include <string>

#include "core/messages.h"

namespace velora {

ApartCommands::~ApartCommands() {
  std::vector<std::thread> all;
  {
    std::unique_lock lk(mu_);
    // Waits until every command has replied and given back its slot, so no thread still touches
    // `table_`, `ctx_` or `mu_` once members are destroyed; then the joins cannot block on a
    // running command.
    idle_.wait(lk, [this] { return running_ == 0; });
    all.swap(threads_);
  }
  for (std::thread& t : all) t.join();
}

void ApartCommands::start(std::string_view name, Json args, Reply reply) {
  std::vector<std::thread> done;
  std::unique_lock lk(mu_);
  // Threads that have ended are joined here, so they never pile up.
  for (auto it = threads_.begin(); it != threads_.end();) {
    // An id in `finished_` means the thread has left its last locked step, so joining it returns
    // almost at once; the joins happen after unlocking so other callers are not kept waiting.
    if (std::find(finished_.begin(), finished_.end(), it->get_id()) != finished_.end()) {
      done.push_back(std::move(*it));
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  finished_.clear();
  if (running_ >= kMaxRunning) {
    lk.unlock();
    for (std::thread& t : done) t.join();
    // With kMaxRunning (8) commands running, the ninth is answered here on the caller's thread.
    // The threads gathered above are still joined first.
    reply(Fail{std::string(msg::kTooManyOutsideCalls)});
    return;
  }
  ++running_;
  threads_.emplace_back([this, command = std::string(name), args = std::move(args),
                         reply = std::move(reply)]() mutable {
    // `reply` runs before the slot is given back, so a slow reply still counts against kMaxRunning
    // and the destructor waits for it.
    reply(invoke(table_, ctx_, command, args));
    std::lock_guard g(mu_);
    // The thread cannot join itself, so it leaves its id for the next `start` to join.
    finished_.push_back(std::this_thread::get_id());
    --running_;
    idle_.notify_all();
  });
  lk.unlock();
  for (std::thread& t : done) t.join();
}

}  // namespace velora
