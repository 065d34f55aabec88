/*
 * Exercises the add_update and list_updates commands through the board fixture: each test adds
 * updates to a fixture item, then checks the listed thread, the rows written to updates_ and
 * files_, and the audit table. An update can carry a parent update, an author and a list of file
 * references. Each file reference is stored as a files_ row tied to both the board and the update.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

// Each test starts with one board b and one item it on that board, both created in member
// initialisers, so b must stay declared before it.
class Updates : public BoardFixture {
 protected:
  std::string b = board();
  std::string it = item(b);

  // Builds a file reference that add_update accepts; added_at is fixed at 5 so a test can show
  // that the stored stamp ignores it.
  static Json file(const std::string& name, int64_t size) {
    return {{"name", name}, {"rel", "f/" + name}, {"size", size}, {"added_at", 5}};
  }
};

TEST_F(Updates, ThreadComesBackInOrderWithAuthorsRepliesAndFiles) {
  const std::string first =
      ok("add_update", {{"itemId", it}, {"body", "hello"}}).get<std::string>();
  const std::string reply = ok("add_update", {{"itemId", it},
                                              {"body", "re"},
                                              {"parentId", first},
                                              {"author", "Ann"},
                                              {"files", nullptr}})
                                .get<std::string>();
  const int64_t before = now_ms();
  const std::string with_files =
      ok("add_update", {{"itemId", it},
                        {"body", "files"},
                        {"files", Json::array({file("b.txt", 2), file("a.txt", 1)})}})
          .get<std::string>();
  const int64_t after = now_ms();
  // Same millisecond everywhere: the order still follows creation.
  sql("UPDATE updates_ SET created_at=50");

  // With every created_at equal, the order first, reply, with_files can only come from creation
  // order, not from the timestamp.
  const Json list = ok("list_updates", {{"itemId", it}});
  ASSERT_EQ(list.size(), 3u);
  // The first entry is compared as whole text, which pins the key order and shows the default
  // author Me and an empty files array when no files were given.
  EXPECT_EQ(dump(list[0]), R"({"id":")" + first + R"(","item_id":")" + it +
                               R"(","parent_id":null,"author":"Me","body":"hello",)"
                               R"("created_at":50,"files":[]})");
  EXPECT_EQ(list[1]["id"], reply);
  EXPECT_EQ(list[1]["parent_id"], first);
  EXPECT_EQ(list[1]["author"], "Ann");
  EXPECT_EQ(list[1]["files"], Json::array());

  const Json& files = list[2]["files"];
  EXPECT_EQ(list[2]["id"], with_files);
  ASSERT_EQ(files.size(), 2u);
  // Files keep the order they were passed in, b.txt before a.txt, not sorted by name.
  EXPECT_EQ(files[0]["name"], "b.txt");
  EXPECT_EQ(files[1]["name"], "a.txt");
  EXPECT_EQ(files[1]["rel"], "f/a.txt");
  EXPECT_EQ(files[1]["size"], 1);
  for (const Json& f : files) {
    // Stamped when recorded, not with the reference's own time.
    EXPECT_GE(f["added_at"].get<int64_t>(), before);
    EXPECT_LE(f["added_at"].get<int64_t>(), after);
  }
  // Both file rows are linked to the board and to the update, and are stored with an empty mime.
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_ WHERE board_id=?1 AND update_id=?2 AND mime=''", b,
                  with_files),
            2);
}

TEST_F(Updates, NoFilesWritesNoFileRowsAndARecycledItemStillTakesUpdates) {
  // The item is soft-deleted through deleted_at, yet adding updates to it must still succeed.
  sql("UPDATE items SET deleted_at=3 WHERE id=?1", it);
  ok("add_update", {{"itemId", it}, {"body", "x"}});
  ok("add_update", {{"itemId", it}, {"body", "y"}, {"files", Json::array()}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates_ WHERE item_id=?1", it), 2);
  // Neither a missing files key nor an empty array writes file rows, and adding updates writes no
  // audit entries.
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);
  // An unknown item lists as an empty array rather than an error.
  EXPECT_EQ(ok("list_updates", {{"itemId", "nobody"}}), Json::array());
}

TEST_F(Updates, FailuresWriteNothing) {
  EXPECT_EQ(err("add_update",
                {{"itemId", "no-item"}, {"body", "x"}, {"files", Json::array({file("a", 1)})}}),
            "FOREIGN KEY constraint failed");
  // A file reference without rel is refused during argument parsing, and the message names the
  // missing field.
  EXPECT_EQ(err("add_update", {{"itemId", it},
                               {"body", "x"},
                               {"files", Json::array({Json{{"name", "a"}, {"size", 1}}})}}),
            "invalid args `files` for command `add_update`: missing field `rel`");
  // Neither failure leaves an update row or a file row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates_"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM files_"), 0);
}

}  // namespace
}  // namespace velora::testing
