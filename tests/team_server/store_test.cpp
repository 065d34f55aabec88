// The server's one database connection: what its writes leave to other threads.
#include "team_server/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/temp_app.h"

namespace velora::team {
namespace {

// Copying the log back into the database file (and syncing it) is work no write should wait
// for under the store's lock: it runs on a thread of its own, and the log stays bounded.
TEST(TeamStore, TheLogIsCopiedBackBesideTheWritesAndStaysBounded) {
  testing::TempDir dir;
  const auto data = dir.path() / "team";
  auto store = Store::open(data);
  store->write([](Conn& c) { c.exec("CREATE TABLE store_test_rows (n INTEGER, body TEXT)"); });
  constexpr int kWrites = 3000;  // about 6,000 pages of log
  const std::string body(3000, 'x');
  for (int n = 0; n < kWrites; ++n) {
    store->write([&](Conn& c) {
      c.execute("INSERT INTO store_test_rows (n, body) VALUES (?1, ?2)", n, body);
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (store->checkpoints() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_GT(store->checkpoints(), 0);
  const int64_t rows = store->read([](Conn& c) {
    Stmt st = c.prepare("SELECT count(*), count(DISTINCT n) FROM store_test_rows");
    EXPECT_TRUE(st.step());
    EXPECT_EQ(st.i64(0), st.i64(1));
    return st.i64(0);
  });
  EXPECT_EQ(rows, kWrites);
  const auto log_pages =
      static_cast<int64_t>(std::filesystem::file_size(data / "team.db-wal") / 4096);
  EXPECT_LE(log_pages, WalCheckpointer::kHardPages + 16);
}

int64_t rows_in(Store& store) {
  return store.read([](Conn& c) {
    Stmt st = c.prepare("SELECT count(*) FROM store_test_rows");
    EXPECT_TRUE(st.step());
    return st.i64(0);
  });
}

// A request's session check and its write take one turn at the store: inside it neither queues
// again, another thread waits for the whole turn, and what announces the write runs once the
// store is let go.
TEST(TeamStore, ATurnHoldsTheStoreForItsStepsAndAnnouncesAfterIt) {
  testing::TempDir dir;
  auto store = Store::open(dir.path() / "team");
  store->write([](Conn& c) { c.exec("CREATE TABLE store_test_rows (n INTEGER)"); });
  std::vector<std::string> seen;  // in order: what ran, and whether the store was held
  const auto held = [&] { return store->state().held_here() ? " held" : " free"; };
  std::thread other;
  {
    StoreTurn turn(*store);
    other = std::thread([&] { store->read([&](Conn&) {}); });
    while (store->state().waiting() == 0) std::this_thread::yield();
    store->read([&](Conn&) { seen.push_back(std::string("read") + held()); });
    store->write([&](Conn& c) { c.execute("INSERT INTO store_test_rows (n) VALUES (1)"); });
    store->after_commit([&] { seen.push_back(std::string("announce") + held()); });
    seen.push_back(std::string("end of turn, waiting ") + std::to_string(store->state().waiting()));
  }
  other.join();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"read held", "end of turn, waiting 1", "announce free"}));
  EXPECT_EQ(rows_in(*store), 1);
}

// Inside a request's joined writes (a keyed write) a turn leaves the store to them: their
// transaction stays theirs until they commit it.
TEST(TeamStore, ATurnInsideJoinedWritesLeavesTheirTransactionOpen) {
  testing::TempDir dir;
  auto store = Store::open(dir.path() / "team");
  store->write([](Conn& c) { c.exec("CREATE TABLE store_test_rows (n INTEGER)"); });
  bool announced = false;
  {
    JoinedWrites joined(*store);
    {
      StoreTurn turn(*store);
      store->write([&](Conn& c) { c.execute("INSERT INTO store_test_rows (n) VALUES (1)"); });
      store->after_commit([&] { announced = true; });
    }
    EXPECT_TRUE(store->state().held_here());
    EXPECT_TRUE(joined.open());
    EXPECT_FALSE(announced);
    joined.commit(nullptr);
  }
  EXPECT_TRUE(announced);
  EXPECT_EQ(rows_in(*store), 1);
}

}  // namespace
}  // namespace velora::team
