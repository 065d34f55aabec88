#include "core/wal_checkpointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int64_t kPageSize = 4096;

// One commit of about two pages per row.
void write_rows(Conn& c, int rows) {
  const std::string text(6000, 'x');
  for (int i = 0; i < rows; ++i)
    c.execute("INSERT INTO t(x) VALUES (?1)", text + std::to_string(i));
}

int64_t row_count(Conn& c) {
  Stmt st = c.prepare("SELECT COUNT(*) FROM t");
  return query_row(st, [](Stmt& s) { return s.i64(0); });
}

// A database file holding the table the tests write, its connection and a checkpointer
// attached to it (not started).
struct LogDb {
  TempDir dir;
  fs::path db = dir.path() / "t.db";
  std::unique_ptr<Conn> c = with_table(db);
  WalCheckpointer cp;
  LogDb() { cp.attach(*c); }
  // A path the checkpointer's own connection cannot open.
  std::string unopenable() const { return (dir.path() / "no-folder" / "t.db").string(); }

  static std::unique_ptr<Conn> with_table(const fs::path& db) {
    auto c = open_configured(db.string());
    c->exec("CREATE TABLE t(x TEXT)");
    return c;
  }
};

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Past the point where SQLite would have checkpointed inside a commit, the thread does it:
// the database file takes the pages while the commits go on without it, and nothing is lost.
TEST(WalCheckpointer, CheckpointsOnItsOwnThreadAndKeepsEveryCommit) {
  LogDb t;
  const auto start_size = fs::file_size(t.db);
  t.cp.start(t.db.string());
  write_rows(*t.c, WalCheckpointer::kPages);
  ASSERT_TRUE(eventually([&] { return t.cp.runs() > 0; }));
  EXPECT_TRUE(eventually([&] { return fs::file_size(t.db) > start_size + 500 * kPageSize; }));

  auto other = open_configured(t.db.string());
  EXPECT_EQ(row_count(*other), WalCheckpointer::kPages);
}

// The log stays bounded whether or not the thread runs: without it each commit checkpoints as
// SQLite's own hook would; with it, or with a thread whose connection cannot open, the
// committing connection steps in at the hard limit.
TEST(WalCheckpointer, LogStaysBounded) {
  enum class Thread { None, Running, CannotOpen };
  struct Case {
    Thread thread;
    int64_t max_pages;
  };
  const int64_t hard = WalCheckpointer::kHardPages + WalCheckpointer::kPages;
  for (const Case& k : {Case{Thread::None, WalCheckpointer::kPages + 50},
                        Case{Thread::Running, hard}, Case{Thread::CannotOpen, hard}}) {
    SCOPED_TRACE(static_cast<int>(k.thread));
    LogDb t;
    if (k.thread == Thread::Running) t.cp.start(t.db.string());
    if (k.thread == Thread::CannotOpen) t.cp.start(t.unopenable());
    const int rows = WalCheckpointer::kHardPages;  // twice the hard limit in pages
    write_rows(*t.c, rows);
    EXPECT_LE(static_cast<int64_t>(fs::file_size(t.db.string() + "-wal")), k.max_pages * kPageSize);
    EXPECT_GT(static_cast<int64_t>(fs::file_size(t.db)), int64_t{rows} * kPageSize)
        << "the pages reached the database file";
    EXPECT_EQ(row_count(*t.c), rows);
    t.cp.stop();
  }
}

// Paced, the thread is woken once the log has grown by its pace, not after every commit past
// kPages: writes that never pause have their log copied, and synced, in pieces of about that
// size. Every commit is kept, and the log stays bounded.
TEST(WalCheckpointer, APacedThreadIsWokenOnceAPieceOfLog) {
  LogDb t;
  t.cp.attach(*t.c, WalCheckpointer::kPages);
  t.cp.start(t.db.string());
  const int rows = 4 * WalCheckpointer::kPages;  // about two pages a row
  write_rows(*t.c, rows);
  t.cp.stop();
  EXPECT_EQ(row_count(*t.c), rows);
  // Each waking follows a kPages of log grown since the last one (or since the log restarted).
  // At most four pages a commit: the row's two, a page above them, the file's first page.
  const int64_t pages = 4 * int64_t{rows};
  EXPECT_LE(t.cp.wakes(), pages / WalCheckpointer::kPages + 1);
  EXPECT_GT(t.cp.runs(), 0);
  EXPECT_LE(static_cast<int64_t>(fs::file_size(t.db.string() + "-wal")),
            (WalCheckpointer::kHardPages + WalCheckpointer::kPages) * kPageSize);
}

// One write past the hard limit on a log with nothing else to copy is left to the thread, as
// smaller ones are; the next commit finds the thread behind (here its connection cannot open)
// and checkpoints itself.
TEST(WalCheckpointer, OneLargeWriteIsLeftToTheThreadUntilTheNextCommit) {
  LogDb t;
  t.cp.start(t.unopenable());
  const int rows = WalCheckpointer::kHardPages;  // twice the hard limit in pages
  t.c->exec("BEGIN");
  write_rows(*t.c, rows);
  t.c->exec("COMMIT");
  EXPECT_LT(static_cast<int64_t>(fs::file_size(t.db)), int64_t{rows} * kPageSize)
      << "the commit checkpointed its own write";
  write_rows(*t.c, 1);
  EXPECT_GT(static_cast<int64_t>(fs::file_size(t.db)), int64_t{rows} * kPageSize)
      << "the next commit left the log to a thread that cannot copy it";
  EXPECT_EQ(row_count(*t.c), rows + 1);
  t.cp.stop();
}

// Under reads that always overlap, a passive checkpoint never lets the log start again; at the
// hard limit the committing connection waits the readers out, so the log stays bounded.
TEST(WalCheckpointer, LogStaysBoundedUnderOverlappingReads) {
  LogDb t;
  t.cp.start(t.db.string());
  std::atomic<bool> stop{false};
  // Two readers whose read transactions overlap, so one always holds a snapshot.
  auto reader = [&](int offset_ms) {
    auto r = open_configured(t.db.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms));
    while (!stop) {
      r->exec("BEGIN");
      row_count(*r);
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      r->exec("COMMIT");
    }
  };
  std::thread r1(reader, 0), r2(reader, 2);
  int64_t peak = 0;
  for (int i = 0; i < 3 * WalCheckpointer::kHardPages / 100; ++i) {
    write_rows(*t.c, 50);
    peak = std::max<int64_t>(peak, static_cast<int64_t>(fs::file_size(t.db.string() + "-wal")));
  }
  stop = true;
  r1.join();
  r2.join();
  t.cp.stop();
  EXPECT_LE(peak, (WalCheckpointer::kHardPages + WalCheckpointer::kPages) * kPageSize);
  EXPECT_EQ(row_count(*t.c), 3 * WalCheckpointer::kHardPages / 2);
}

// A backend keeps the checkpoints off its commands and still closes with its log emptied.
TEST(WalCheckpointer, BackendClosesWithItsLogCheckpointed) {
  TempDir dir;
  auto app = testing::make_app(dir.path());
  const fs::path db = app->ctx.paths.db_path();
  {
    auto lease = app->ctx.lock_db();
    lease->exec("CREATE TABLE t(x TEXT)");
    write_rows(*lease, WalCheckpointer::kPages);
  }
  EXPECT_TRUE(eventually([&] { return app->checkpointer.runs() > 0; }));
  app.reset();
  EXPECT_FALSE(fs::exists(db.string() + "-wal"));
  auto again = open_configured(db.string());
  EXPECT_EQ(row_count(*again), WalCheckpointer::kPages);
}

}  // namespace
}  // namespace velora
