#pragma once
// Checkpoints the write-ahead log on a thread and connection of its own, so that no command's
// commit waits for the log's pages to be copied back into the database file and synced.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/db.h"

namespace velora {

class WalCheckpointer {
 public:
  // SQLite's own threshold: a checkpoint is asked for once the log holds this many pages.
  static constexpr int kPages = 1000;
  // Past this many pages the committing connection checkpoints itself, as SQLite would, so
  // the log stays bounded when the thread cannot keep up or cannot open its connection. Set
  // well above what one large write (a whole board rescheduled, about 9,000 pages) leaves; a
  // single write larger still (the same on 100,000 items, about 90,000 pages) on a log the
  // thread had emptied is left to the thread as well, and the next commit steps in if the
  // thread is still behind.
  static constexpr int kHardPages = 16 * kPages;

  WalCheckpointer() = default;
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;
  ~WalCheckpointer() { stop(); }

  // Starts the thread on the database file at `db_path`.
  void start(std::string db_path);
  // Hands the checkpoints of `c`'s commits to the thread instead of running them inside the
  // commit. Until start and after stop, `c` checkpoints itself at kPages as before. `every` is
  // how far the log grows between two wakings of the thread (1: after every commit past
  // kPages). Writes that never pause outrun the thread, and the log then starts again only at
  // kHardPages: woken after every commit, it would copy and sync the log in pieces of a commit.
  void attach(Conn& c, int every = 1);
  // Stops and joins the thread; its connection closes.
  void stop();

  // Checkpoints the thread has run (for tests).
  int64_t runs() const { return runs_.load(); }
  // Times the thread was woken (for tests).
  int64_t wakes() const { return wakes_.load(); }

 private:
  static int on_commit(void* self, sqlite3* db, const char* name, int pages);
  void wake();
  void loop(std::stop_token stop);

  std::string path_;
  std::mutex mu_;
  std::mutex checkpoint_mu_;  // one checkpoint at a time, the thread's or a commit's
  std::condition_variable_any cv_;
  bool wanted_ = false;
  std::atomic<bool> running_{false};
  // The log's pages after the last commit, and whether a checkpoint copied the whole log
  // since: what a commit found in the log before its own pages.
  std::atomic<int> last_pages_{0};
  std::atomic<bool> emptied_{false};
  int every_ = 1;
  std::atomic<int> next_wake_{0};  // the log's pages at which the thread is woken again
  std::atomic<int64_t> runs_{0};
  std::atomic<int64_t> wakes_{0};
  std::jthread thread_;
};

}  // namespace velora
