// Edits are never refused because another connection committed meanwhile: a write
// transaction takes the write lock at its start and waits out the other writer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/db.h"
#include "support/temp_app.h"

namespace velora::testing {
namespace {

TEST(SecondWriter, EditsSucceedWhileAnotherConnectionCommitsInALoop) {
  TempDir dir;
  auto app = make_app(dir.path());
  const Json board = call(*app, "create_board", {{"name", "Plan"}, {"scaffold", false}}).value();
  const Json group = call(*app, "create_group", {{"boardId", board}, {"title", "G"}}).value();
  const Json column =
      call(*app, "create_column", {{"boardId", board}, {"title", "Notes"}, {"kind", "text"}})
          .value();
  const Json item =
      call(*app, "create_item", {{"boardId", board}, {"groupId", group}, {"name", "Task"}}).value();

  std::atomic<bool> stop{false};
  std::atomic<int> other_commits{0};
  std::thread other([&] {
    auto c = open_configured(app->ctx.paths.db_path().string());
    c->exec("CREATE TABLE IF NOT EXISTS other_writes(n INTEGER)");
    // It retries at once instead of waiting, so it commits whenever the lock is free: between
    // the commands and, for a command that has not taken the lock, inside them.
    c->exec("PRAGMA busy_timeout = 0");
    while (!stop) {
      try {
        c->execute("INSERT INTO other_writes(n) VALUES (?1)", int64_t{other_commits});
        ++other_commits;
      } catch (const Error&) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  // The edits start once the other connection is committing.
  while (other_commits == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int failures = 0;
  std::string last_failure;
  for (int i = 0; i < 400; ++i) {
    const CommandResult edits[] = {
        call(*app, "set_cell",
             {{"itemId", item}, {"columnId", column}, {"value", "v" + std::to_string(i)}}),
        call(*app, "create_item",
             {{"boardId", board}, {"groupId", group}, {"name", "N" + std::to_string(i)}}),
        call(*app, "update_item", {{"itemId", item}, {"name", "T" + std::to_string(i)}}),
    };
    for (const CommandResult& r : edits) {
      if (!r.ok()) {
        ++failures;
        last_failure = r.error();
      }
    }
  }
  stop = true;
  other.join();
  EXPECT_EQ(failures, 0) << last_failure;
  EXPECT_GT(other_commits.load(), 50);
}

}  // namespace
}  // namespace velora::testing
