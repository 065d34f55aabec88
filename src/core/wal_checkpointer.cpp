#include "core/wal_checkpointer.h"

#include <memory>

namespace velora {

void WalCheckpointer::start(std::string db_path) {
  stop();
  path_ = std::move(db_path);
  running_ = true;
  thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
}

void WalCheckpointer::attach(Conn& c, int every) {
  every_ = every;
  sqlite3_wal_hook(c.raw(), &on_commit, this);
}

void WalCheckpointer::stop() {
  running_ = false;
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

// Runs on the committing thread after the commit, with the write lock already released.
int WalCheckpointer::on_commit(void* self, sqlite3* db, const char* name, int pages) {
  auto* me = static_cast<WalCheckpointer*>(self);
  const int last = me->last_pages_.exchange(pages);
  // Pages of earlier commits still waiting to be copied; a log shorter than at the last
  // commit started again.
  const int earlier = me->emptied_.exchange(false) || pages < last ? 0 : last;
  if (pages < last) me->next_wake_ = 0;
  if (pages < kPages) return SQLITE_OK;
  if (me->running_ && (pages < kHardPages || earlier < kPages)) {
    if (pages >= me->next_wake_) {
      me->next_wake_ = pages + me->every_;
      me->wake();
    }
    return SQLITE_OK;
  }
  // After the thread's checkpoint (if one runs) ends, this one copies the whole log and waits
  // (up to the busy timeout) for the readers still on it, so the next commit starts the log
  // again: a passive one would leave the log growing for as long as reads overlap. A failure
  // is not the commit's.
  std::lock_guard lk(me->checkpoint_mu_);
  if (sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) ==
      SQLITE_OK) {
    me->emptied_ = true;
  }
  return SQLITE_OK;
}

void WalCheckpointer::wake() {
  ++wakes_;
  {
    std::lock_guard lk(mu_);
    wanted_ = true;
  }
  cv_.notify_one();
}

void WalCheckpointer::loop(std::stop_token stop) {
  std::unique_ptr<Conn> conn;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lk(mu_);
      if (!cv_.wait(lk, stop, [this] { return wanted_; })) break;
      wanted_ = false;
    }
    try {
      if (!conn) conn = open_configured(path_);
    } catch (const Error&) {
      continue;  // opened again at the next request; the hard limit keeps the log bounded
    }
    // Passive: copies what no reader still needs and never blocks the command connection.
    // Busy (another checkpoint running) and other failures leave the work to the next one.
    std::lock_guard lk(checkpoint_mu_);
    int log = 0, copied = 0;
    if (sqlite3_wal_checkpoint_v2(conn->raw(), "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied) ==
            SQLITE_OK &&
        copied == log) {
      emptied_ = true;
    }
    ++runs_;
  }
}

}  // namespace velora
