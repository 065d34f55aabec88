// set_cell is all-or-nothing: the cell, the item's stamp, its search row, its activity row and
// the rule run commit together.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "core/error.h"
#include "support/temp_app.h"

namespace velora::testing {
namespace {

// A rule runner that calls `during` while it runs, on the command's connection.
class WatchingRunner final : public AutomationRunner {
 public:
  // Calls the hook inside the rule run, on the command's connection, while set_cell has not yet
  // finished.
  Json run(Conn& c, const AutomationEvent&) override {
    if (during) during(c);
    return empty_run_result();
  }
  // Sweeps nothing and reports zero.
  int64_t sweep(Conn&) override { return 0; }
  std::function<void(Conn&)> during;
};

class SetCellTx : public ::testing::Test {
 protected:
  // The watching runner replaces the default one before the app is built. The item starts with its
  // cell set to "old", so every later edit has a prior value to compare against.
  SetCellTx() : runner(std::make_shared<WatchingRunner>()) {
    Services s = default_services();
    s.runner = runner;
    app = make_app(dir.path(), s);
    board = call(*app, "create_board", {{"name", "Plan"}, {"scaffold", false}}).value();
    group = call(*app, "create_group", {{"boardId", board}, {"title", "G"}}).value();
    column = call(*app, "create_column", {{"boardId", board}, {"title", "Notes"}, {"kind", "text"}})
                 .value();
    item = call(*app, "create_item", {{"boardId", board}, {"groupId", group}, {"name", "Task"}})
               .value();
    EXPECT_TRUE(
        call(*app, "set_cell", {{"itemId", item}, {"columnId", column}, {"value", "old"}}).ok());
  }

  // What another connection to the file sees: the cell, the stamp, the search blob and the
  // number of the item's activity rows.
  std::string seen_from_outside() {
    // Opens a new read-only connection on each call, so it sees only what the app's connection has
    // committed.
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir.path() / "data" / "velora.db").c_str(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT value FROM cells WHERE item_id = ?1) || '|' || "
                       "(SELECT updated_at FROM items WHERE id = ?1) || '|' || "
                       "(SELECT blob FROM search WHERE item_id = ?1) || '|' || "
                       "(SELECT COUNT(*) FROM audit WHERE entity_id = ?1)",
                       -1, &st, nullptr);
    const std::string id = item.get<std::string>();
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    std::string out = sqlite3_step(st) == SQLITE_ROW
                          ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                          : "(no row)";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  TempDir dir;
  std::shared_ptr<WatchingRunner> runner;
  std::unique_ptr<App> app;
  Json board, group, column, item;
};

TEST_F(SetCellTx, NothingIsVisibleUntilTheWholeEditCommits) {
  {
    auto db = app->ctx.lock_db();
    // Stamps the item with 10, so a fresh stamp written by the edit must differ from it.
    db->execute("UPDATE items SET updated_at = 10 WHERE id = ?1", item.get<std::string>());
  }
  const std::string before = seen_from_outside();
  std::string during;
  // Captured while the rule runs, before the edit commits; it must still equal the state before
  // the edit.
  runner->during = [&](Conn&) { during = seen_from_outside(); };
  ASSERT_TRUE(
      call(*app, "set_cell", {{"itemId", item}, {"columnId", column}, {"value", "new"}}).ok());
  EXPECT_EQ(during, before);
  const std::string after = seen_from_outside();
  EXPECT_NE(after, before);
  // The cell is stored as JSON text, so the new value reads with its quotes, followed by the
  // separator.
  EXPECT_EQ(after.substr(0, 6), "\"new\"|");
  EXPECT_NE(after.find("\"new\" |"), std::string::npos);  // the search blob
}

TEST_F(SetCellTx, AFailureWritesNothing) {
  const std::string before = seen_from_outside();
  runner->during = [](Conn& c) {
    // The rule writes on the command's own connection, so its row must be rolled back with the
    // rest of the edit.
    c.execute("INSERT INTO settings(key, value) VALUES ('rule', 'wrote')");
    throw Error("the rule run broke");
  };
  const CommandResult r =
      call(*app, "set_cell", {{"itemId", item}, {"columnId", column}, {"value", "new"}});
  EXPECT_EQ(r.error(), "the rule run broke");
  EXPECT_EQ(seen_from_outside(), before);
  auto db = app->ctx.lock_db();
  // The connection is left outside any transaction after the failure, ready for the next command.
  EXPECT_FALSE(db->in_transaction());
  Stmt st = db->prepare("SELECT COUNT(*) FROM settings WHERE key = 'rule'");
  ASSERT_TRUE(st.step());
  // The settings row the rule wrote is gone as well.
  EXPECT_EQ(st.i64(0), 0);
}

}  // namespace
}  // namespace velora::testing
