/*
 * Checks that exporting a board gives a consistent snapshot while another database connection
 * keeps committing. A writer thread inserts one item and its cell per transaction, and each of
 * five exports must list exactly the same item ids in its items and its cells. data_json opens the
 * exported archive and returns its parsed data.json, or null when any step fails. The main thread
 * waits on an atomic write count so that commits happen before and between export rounds.
 */
#include <atomic>
#include <set>
#include <thread>

#include "commands/board_fixture.h"
#include "portability/zip_io.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

// Reads data.json from the archive with a 1 GiB cap; a failure to open, find or read gives null,
// which the caller's is_object assertion turns into a test failure.
Json data_json(const fs::path& archive) {
  auto opened = files::ZipReader::open(archive);
  if (!std::holds_alternative<files::ZipReader>(opened)) return nullptr;
  const auto& zip = std::get<files::ZipReader>(opened);
  const auto index = zip.find("data.json");
  if (!index) return nullptr;
  auto r = zip.read(*index, 1u << 30);
  if (!std::holds_alternative<std::string>(r)) return nullptr;
  return Json::parse(std::get<std::string>(r));
}

class ArchiveSnapshot : public BoardFixture {};

TEST_F(ArchiveSnapshot, ExportWhileAnotherConnectionCommitsHoldsEveryItemWithItsCell) {
  const std::string b = board("Busy");
  const std::string g = group(b);
  const std::string col = column(b);
  // Enough rows that reading them takes a while, so the writer commits meanwhile.
  {
    // The seed rows go in under the fixture's own locked connection in one transaction, before the
    // writer thread starts.
    auto db = app->db->lock();
    Tx tx(*db);
    for (int i = 0; i < 5000; ++i) {
      const std::string id = new_id();
      db->execute(
          "INSERT INTO items(id,board_id,group_id,name,pos,created_at,updated_at) VALUES "
          "(?1,?2,?3,'r',1,1,1)",
          id, b, g);
      db->execute("INSERT INTO cells(item_id,column_id,value) VALUES (?1,?2,'\"x\"')", id, col);
    }
    tx.commit();
  }
  // Each commit adds an item and its cell together.
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  // The writer opens its own connection to the same database file, so its commits race with the
  // export rather than queueing behind the app's lock.
  std::thread writer([&] {
    auto c = open_configured(app->ctx.paths.db_path().string());
    while (!stop) {
      // A transaction that throws, for example when the database is busy, is dropped and tried
      // again until stop is set.
      try {
        Tx tx(*c);
        const std::string id = new_id();
        c->execute(
            "INSERT INTO items(id,board_id,group_id,name,pos,created_at,updated_at) VALUES "
            "(?1,?2,?3,'w',1,1,1)",
            id, b, g);
        c->execute("INSERT INTO cells(item_id,column_id,value) VALUES (?1,?2,'\"x\"')", id, col);
        tx.commit();
        ++writes;
      } catch (const Error&) {
      }
    }
  });
  while (writes < 5) std::this_thread::yield();
  TempDir out;
  const fs::path dest = out.path() / "busy.velora";
  app->ctx.picked->add(dest.string());  // chosen in the save dialog
  // After each round the loop waits for five more commits (10 after round 0, 15 after round 1 and
  // so on), so every export sees a different state.
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(call("export_project", {{"boardId", b}, {"dest", dest.string()}}).ok());
    const Json data = data_json(dest);
    ASSERT_TRUE(data.is_object());
    std::set<std::string> items, with_cells;
    for (const Json& it : data["items"]) items.insert(it["id"].get<std::string>());
    for (const Json& c : data["cells"]) with_cells.insert(c["item_id"].get<std::string>());
    // Every item in this board has exactly one cell, so a snapshot that caught an item without its
    // cell, or a cell without its item, makes these sets differ.
    EXPECT_EQ(items, with_cells) << "round " << round;
    while (writes < 5 * (round + 2)) std::this_thread::yield();
  }
  // The writer is stopped and joined before the fixture is torn down, because it captures the
  // fixture by reference.
  stop = true;
  writer.join();
}

}  // namespace
}  // namespace velora::testing
