/*
 * Tests the core database layer and its helpers: the linked SQLite build, connection setup,
 * statements and their typed readers, the DbState lease that hands one shared connection to one
 * holder at a time, and the Tx guard. It also covers the id and clock helpers, plus the settings,
 * board-name and audit helpers, which run against an app in a temporary directory. The lease tests
 * use threads to show that waiters are served in the order they asked and that a thread already
 * holding the lease can lock again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "support/temp_app.h"

namespace velora {
namespace {

TEST(SqliteEngine, IsTheBundledAmalgamationWithFts5) {
  int major = 0, minor = 0, patch = 0;
  // The runtime version string must parse into three numbers, which are packed as major *
  // 1,000,000 + minor * 1000 + patch so one comparison orders them; for example, 3.45.1 becomes
  // 3,045,001.
  ASSERT_EQ(std::sscanf(sqlite3_libversion(), "%d.%d.%d", &major, &minor, &patch), 3);
  EXPECT_GE(major * 1'000'000 + minor * 1000 + patch, 3'051'003) << sqlite3_libversion();
  // The header the test was compiled against and the library it runs with must be the same build.
  EXPECT_EQ(sqlite3_libversion_number(), SQLITE_VERSION_NUMBER);
  EXPECT_TRUE(sqlite3_compileoption_used("ENABLE_FTS5"));

  // FTS5 is also checked by use: the prefix query wor* matches the one row holding world.
  auto c = Conn::open(":memory:");
  c->exec("CREATE VIRTUAL TABLE t USING fts5(a); INSERT INTO t VALUES ('hello world');");
  Stmt st = c->prepare("SELECT COUNT(*) FROM t WHERE t MATCH 'wor*'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.i64(0), 1);
}

// A board of 100,000 items makes a file of about 700 MB; pages past the mapping are read
// through read() and the small page cache instead, several times slower. The library caps
// the mapping silently at its compiled largest, so the size it took is what is checked.
TEST(Conn, MapsAFileOfAHundredThousandItemBoardWhole) {
  testing::TempDir dir;
  auto c = open_configured((dir.path() / "map.db").string());
  Stmt st = c->prepare("PRAGMA mmap_size");
  ASSERT_TRUE(st.step());
  // 1536 << 20 is 1536 MiB, or 1.5 GiB, enough to map the roughly 700 MB file whole.
  EXPECT_GE(st.i64(0), int64_t{1536} << 20);
}

TEST(NewId, IsARandomVersion4Uuid) {
  std::set<std::string> seen;
  // Two thousand ids must all use lowercase hex in the 8-4-4-4-12 layout, have version digit 4 at
  // index 14 and variant digit 8, 9, a or b at index 19, and all be distinct.
  for (int i = 0; i < 2000; ++i) {
    const std::string id = new_id();
    ASSERT_EQ(id.size(), 36u);
    for (int k = 0; k < 36; ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(id[k], '-');
      } else {
        // The cast keeps isxdigit defined for every char value, and isupper rejects the uppercase
        // forms of hex letters.
        ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(id[k])) && !std::isupper(id[k])) << id;
      }
    }
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(NowMs, IsMillisecondsSinceTheEpoch) {
  const int64_t t = now_ms();
  EXPECT_GT(t, 1'700'000'000'000);  // after 2023
  EXPECT_LT(t, 4'000'000'000'000);
}

TEST(Stmt, ReadersRefuseOtherStorageClassesWithTheConversionText) {
  auto c = Conn::open(":memory:");
  c->exec("CREATE TABLE t(name TEXT, n INTEGER, r REAL); INSERT INTO t VALUES (NULL, 5, 2.5);");
  Stmt st = c->prepare("SELECT name, n, r FROM t");
  ASSERT_TRUE(st.step());
  try {
    // Reading a NULL column as text throws, with a message naming the storage class, the index and
    // the column.
    st.text(0);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Invalid column type Null at index: 0, name: name");
  }
  // opt_text is the reader for a column that may be NULL.
  EXPECT_EQ(st.opt_text(0), std::nullopt);
  EXPECT_EQ(st.f64(1), 5.0);  // an integer reads as a number
  // The conversion goes one way only: an INTEGER column reads through f64, but a REAL column
  // refuses i64.
  EXPECT_THROW(st.i64(2), Error);
  EXPECT_EQ(st.f64(2), 2.5);
}

TEST(Stmt, QueryRowWithoutRowsFails) {
  auto c = Conn::open(":memory:");
  // query_row requires at least one row, and SELECT 1 WHERE 0 returns none.
  Stmt st = c->prepare("SELECT 1 WHERE 0");
  try {
    query_row(st, [](Stmt& s) { return s.i64(0); });
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Query returned no rows");
  }
}

TEST(Stmt, CachedStatementInUseIsNotHandedOutTwice) {
  auto c = Conn::open(":memory:");
  c->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1),(2);");
  Stmt outer = c->prepare("SELECT x FROM t ORDER BY x");
  ASSERT_TRUE(outer.step());
  {
    // While outer is partway through its rows, preparing the same SQL must give a separate
    // statement; otherwise stepping inner would disturb outer, and its next row would not be 2.
    Stmt inner = c->prepare("SELECT x FROM t ORDER BY x");
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.i64(0), 1);
  }
  ASSERT_TRUE(outer.step());
  EXPECT_EQ(outer.i64(0), 2);
}

TEST(DbState, ReleasingALeaseRollsBackAnOpenTransaction) {
  DbState state(Conn::open(":memory:"));
  {
    auto db = state.lock();
    db->exec("CREATE TABLE t(x)");
  }
  {
    auto db = state.lock();
    db->exec("BEGIN; INSERT INTO t VALUES (1);");  // the holder fails before COMMIT
  }
  // Taking the lease again finds no open transaction, so row 1 was rolled back when the earlier
  // lease was released and only 2 remains.
  auto db = state.lock();
  EXPECT_FALSE(db->in_transaction());
  db->execute("INSERT INTO t VALUES (2)");  // a later command's write lasts
  Stmt st = db->prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "2");
}

// Many requests share the one connection: a holder that lets it go and asks again at once
// comes after those already waiting, rather than passing them again and again.
TEST(DbState, LeasesAreHandedOutInTheOrderAskedFor) {
  DbState state(Conn::open(":memory:"));
  // The lease is held through a unique_ptr so the main thread can release it at a chosen moment.
  auto held = std::make_unique<DbState::Lease>(state.lock());
  std::vector<std::string> order;
  std::thread waiter([&] {
    auto db = state.lock();
    order.push_back("waiter");
  });
  while (state.waiting() == 0) std::this_thread::yield();
  held.reset();
  {
    // The same thread asks again right after releasing.
    auto db = state.lock();
    order.push_back("holder again");
  }
  waiter.join();
  // The waiter, queued first, ran before the holder's new request; both pushes happen under the
  // lease, so order needs no lock of its own.
  EXPECT_EQ(order, (std::vector<std::string>{"waiter", "holder again"}));
}

TEST(Tx, RollsBackUnlessCommitted) {
  auto c = Conn::open(":memory:");
  c->exec("CREATE TABLE t(x)");
  {
    // A Tx destroyed without commit rolls back, so the first insert is undone and only 2 remains.
    Tx tx(*c);
    c->execute("INSERT INTO t VALUES (1)");
  }
  {
    Tx tx(*c);
    c->execute("INSERT INTO t VALUES (2)");
    tx.commit();
  }
  Stmt st = c->prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "2");
}

// A caller holding the connection may run commands inside its own transaction: their leases
// are inner ones, their transactions savepoints, and only the outer commit or rollback decides.
TEST(Tx, InsideAnOpenTransactionIsASavepointOfIt) {
  DbState state(Conn::open(":memory:"));
  state.lock()->exec("CREATE TABLE t(x)");
  // Models a command: take the lease, open a Tx, insert x, and commit only when told to.
  const auto run_command = [&](int x, bool commit) {
    auto db = state.lock();  // would deadlock if the lease were not re-entrant
    Tx tx(*db);
    db->execute("INSERT INTO t VALUES (?1)", x);
    if (commit) tx.commit();
  };
  const auto contents = [&] {
    auto db = state.lock();
    // COALESCE turns an empty table into '' rather than NULL, which text would refuse.
    Stmt st = db->prepare("SELECT COALESCE(group_concat(x), '') FROM t");
    EXPECT_TRUE(st.step());
    return st.text(0);
  };
  {
    auto outer = state.lock();
    outer->exec("BEGIN IMMEDIATE");
    run_command(1, true);
    run_command(2, false);  // its own part alone is undone
    EXPECT_TRUE(outer->in_transaction());
    outer->exec("COMMIT");
  }
  // Only 1 survives the outer COMMIT, because run_command(2) rolled back its own savepoint.
  EXPECT_EQ(contents(), "1");
  {
    auto outer = state.lock();
    outer->exec("BEGIN IMMEDIATE");
    run_command(3, true);
  }  // the outer holder gives up: the inner commit goes with it
  EXPECT_EQ(contents(), "1");
  // Another thread still waits for the lease.
  std::atomic<bool> got{false};
  // Re-entry works only for the holding thread: a lease held here still blocks another thread,
  // which the 50 ms wait with got still false shows.
  auto held = std::make_unique<DbState::Lease>(state.lock());
  std::thread other([&] {
    auto db = state.lock();
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got);
  held.reset();
  other.join();
  EXPECT_TRUE(got);
}

// Each test gets a fresh app whose database lives in a temporary directory; dir is declared first
// so it exists before make_app runs.
class HelpersTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::unique_ptr<App> app = testing::make_app(dir.path());
};

TEST_F(HelpersTest, SettingsRoundTripAndMissingKeysReadEmpty) {
  using testing::call;
  // A key that was never saved loads as an empty string, not an error; saving returns null, and
  // saving k a second time replaces its value rather than adding a row, as the count of 1 shows.
  EXPECT_EQ(call(*app, "load_setting", {{"key", "never"}}).value(), "");
  ASSERT_TRUE(call(*app, "save_setting", {{"key", "k"}, {"value", "one"}}).ok());
  ASSERT_TRUE(call(*app, "save_setting", {{"key", "k"}, {"value", "two"}}).value().is_null());
  EXPECT_EQ(call(*app, "load_setting", {{"key", "k"}}).value(), "two");
  // An empty value saves and loads back as empty, the same as a key that was never saved.
  ASSERT_TRUE(call(*app, "save_setting", {{"key", "empty"}, {"value", ""}}).ok());
  EXPECT_EQ(call(*app, "load_setting", {{"key", "empty"}}).value(), "");
  auto db = app->ctx.lock_db();
  Stmt st = db->prepare("SELECT COUNT(*) FROM settings WHERE key='k'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.i64(0), 1);
}

TEST_F(HelpersTest, SettingsReadTogetherByPrefix) {
  using testing::call;
  // A picture-sized value is kept whole: the page mirrors uploaded covers here.
  const std::string picture = "data:image/jpeg;base64," + std::string(1'400'000, 'A');
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"velora.docs.v1.b1", "[1]"},
                                                        {"velora.docs.v1.b2", "[2]"},
                                                        {"velora.docs.v1.gone", ""},
                                                        {"velora.docs", "whole"},
                                                        {"velora_docs.v1.b3", "underscore"},
                                                        {"velora.cover-img.b1", picture},
                                                        {"theme", "dawn"}}) {
    ASSERT_TRUE(call(*app, "save_setting", {{"key", key}, {"value", value}}).ok()) << key;
  }
  struct Case {
    std::vector<std::string> prefixes;
    Json want;
  };
  // Prefixes match as a plain start of the key: velora.docs.v1. excludes velora.docs and
  // velora_docs, and velora_ matches a literal underscore only. A key saved with an empty value,
  // velora.docs.v1.gone, is left out, and an empty prefix list gives an empty object.
  const std::vector<Case> cases = {
      {{"velora.docs.v1."}, {{"velora.docs.v1.b1", "[1]"}, {"velora.docs.v1.b2", "[2]"}}},
      {{"velora.docs.v1.", "theme"},
       {{"velora.docs.v1.b1", "[1]"}, {"velora.docs.v1.b2", "[2]"}, {"theme", "dawn"}}},
      {{"velora.cover-img."}, {{"velora.cover-img.b1", picture}}},
      {{"velora_"}, {{"velora_docs.v1.b3", "underscore"}}},
      {{"nothing."}, Json::object()},
      {{}, Json::object()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(*app, "load_settings", {{"prefixes", c.prefixes}}).value(), c.want)
        << Json(c.prefixes).dump();
  }
  // prefixes must be an array; a single string is refused.
  EXPECT_FALSE(call(*app, "load_settings", {{"prefixes", "velora."}}).ok());
}

TEST_F(HelpersTest, BoardNameFallsBackToProject) {
  auto db = app->ctx.lock_db();
  db->execute(
      "INSERT INTO boards(id,name,created_at,updated_at,deleted_at) VALUES ('b1','Gone',1,1,5)");
  // A soft-deleted board still reports its name; only an unknown id falls back to Project.
  EXPECT_EQ(board_name(*db, "b1"), "Gone");
  EXPECT_EQ(board_name(*db, "nope"), "Project");
}

TEST_F(HelpersTest, WriteAuditWritesTheRowAndSwallowsFailures) {
  auto db = app->ctx.lock_db();
  // The actor is stored as Me and undone as 0 without being passed, and an after of nullopt is
  // stored as NULL.
  write_audit(*db, "b1", "item", "i1", "update", "name", "old", std::nullopt);
  Stmt st = db->prepare(
      "SELECT actor, board_id, entity, entity_id, action, field, before, after, undone FROM audit");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "Me");
  EXPECT_EQ(st.text(1), "b1");
  EXPECT_EQ(st.text(5), "name");
  EXPECT_EQ(st.text(6), "old");
  EXPECT_TRUE(st.is_null(7));
  EXPECT_EQ(st.i64(8), 0);
  // The statement over audit is released before that table is dropped.
  st = Stmt();
  db->exec("DROP TABLE audit");
  // With the table gone, write_audit must not throw, and here it is called with board as nullopt
  // and with field, before and after left out.
  EXPECT_NO_THROW(write_audit(*db, std::nullopt, "item", "i1", "delete"));
}

}  // namespace
}  // namespace velora
