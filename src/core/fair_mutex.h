#pragma once
// A mutex that hands itself to its waiters in the order they came. A plain mutex lets a thread
// that has just unlocked take the lock again before the woken waiter runs: under many
// requests, a few then wait many times their share while the rest pass.
#include <condition_variable>
#include <deque>
#include <mutex>

namespace velora {

class FairMutex {
 public:
  void lock() {
    std::unique_lock lk(m_);
    if (!held_ && waiters_.empty()) {
      held_ = true;
      return;
    }
    Waiter w;
    waiters_.push_back(&w);
    w.cv.wait(lk, [&] { return w.granted; });
  }
  void unlock() {
    // Notified under the lock: the waiter cannot leave (and end its Waiter) before it is let go.
    std::lock_guard lk(m_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    next->cv.notify_one();
  }
  // Threads waiting for the lock (for tests).
  size_t waiting() {
    std::lock_guard lk(m_);
    return waiters_.size();
  }

 private:
  struct Waiter {
    std::condition_variable cv;
    bool granted = false;
  };
  std::mutex m_;
  bool held_ = false;
  std::deque<Waiter*> waiters_;
};

}  // namespace velora
