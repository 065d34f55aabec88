#pragma once
// A job the server runs on a thread of its own, now and then again after each pause, until
// it stops: the rule sweeps and the looks at the backup schedule.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace velora::team {

class Repeater {
 public:
  Repeater(std::chrono::milliseconds pause, std::function<void()> job)
      : thread_([pause, job = std::move(job)](std::stop_token stop) {
          std::mutex mu;
          std::condition_variable_any cv;
          while (!stop.stop_requested()) {
            try {
              job();
            } catch (...) {
              // A run that fails (a busy database) is tried again after the pause.
            }
            std::unique_lock lk(mu);
            cv.wait_for(lk, stop, pause, [] { return false; });
          }
        }) {}
  ~Repeater() { stop(); }
  Repeater(const Repeater&) = delete;
  Repeater& operator=(const Repeater&) = delete;

  // Asks the thread to stop and waits for the run in progress.
  void stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::jthread thread_;
};

}  // namespace velora::team
