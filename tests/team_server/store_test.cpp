// The server's one database connection: what its writes leave to other threads.
#include "team_server/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

}  // namespace
}  // namespace velora::team
