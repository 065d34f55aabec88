/*
 * Tests the save_view, list_views and delete_view commands. Views belong to a board, are ordered
 * by a real-valued pos, and store their config as canonical JSON text. save_view creates a view
 * when no id is given and otherwise updates the existing row. Each save writes an audit entry.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class Views : public BoardFixture {
 protected:
  // Saves a table view named V with an empty config on the given board and returns the id it
  // created or kept; keys in extra overwrite or add to these defaults, so a test passes only what
  // it checks.
  std::string save(const std::string& board_id, const Json& extra = Json::object()) {
    Json args = {
        {"boardId", board_id}, {"name", "V"}, {"kind", "table"}, {"config", Json::object()}};
    args.update(extra);
    return ok("save_view", args).get<std::string>();
  }
};

TEST_F(Views, NewViewGoesAfterTheBoardsLastAndFirstViewTakesOne) {
  const std::string seeded = board();
  // Eight views take pos 0 through 7; the next save without pos gets the largest plus one, 7 + 1 =
  // 8.
  for (int i = 0; i < 8; ++i) save(seeded, {{"pos", i}});
  const std::string id = save(seeded);
  EXPECT_EQ(one("SELECT pos FROM views_ WHERE id=?1", id), 8.0);

  const std::string empty = board();
  // On a board with no views the first view gets pos 1, and its id is 36 characters long.
  const std::string first = save(empty);
  EXPECT_EQ(one("SELECT pos FROM views_ WHERE id=?1", first), 1.0);
  EXPECT_EQ(first.size(), 36u);
}

TEST_F(Views, SavingAgainWithoutPosMovesTheViewToTheEndAndKeepsItsBoard) {
  const std::string b = board(), other = board();
  const std::string a = save(b, {{"name", "A"}, {"pos", 0}});
  save(b, {{"name", "B"}, {"pos", 1}});
  save(b, {{"name", "C"}, {"pos", 2}});

  // Saving A again with its id but no pos returns the same id and moves A after C: the largest pos
  // 2 plus 1 gives 3.
  EXPECT_EQ(save(b, {{"id", a}, {"name", "A2"}, {"kind", "kanban"}}), a);
  Json list = ok("list_views", {{"boardId", b}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["id"], a);
  EXPECT_EQ(list[2]["name"], "A2");
  EXPECT_EQ(list[2]["kind"], "kanban");
  EXPECT_EQ(list[2]["pos"], 3.0);
  // B, at pos 1, now comes first in the listing.
  EXPECT_EQ(list[0]["name"], "B");

  // Named with another board's id, the view is updated in place on its own board.
  save(other, {{"id", a}, {"name", "A3"}, {"pos", 0.5}});
  list = ok("list_views", {{"boardId", b}});
  // pos 0.5 puts A back in front of B at 1, while board_id stays b.
  EXPECT_EQ(list[0]["id"], a);
  EXPECT_EQ(list[0]["board_id"], b);
  EXPECT_EQ(ok("list_views", {{"boardId", other}}), Json::array());

  // Every save writes an "update" entry, the first one included.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity='view' AND entity_id=?1 AND "
                  "action='update' AND field IS NULL AND before IS NULL",
                  a),
            3);
  // The most recent audit entry for the view records the new name as its after value.
  EXPECT_EQ(one("SELECT after FROM audit WHERE entity_id=?1 ORDER BY id DESC", a), "A3");
}

TEST_F(Views, ConfigIsStoredInCanonicalFormAndUnreadableTextComesBackNull) {
  const std::string b = board();
  const std::string v1 = save(b, {{"config", {{"sorts", Json::array()}, {"filters", {1, 2}}}}});
  const std::string v2 = save(b, {{"config", nullptr}});
  // Text that is not valid JSON is inserted directly, without going through save_view, to show how
  // the listing reads it.
  sql("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES ('v3',?1,'X','x','{oops',9)", b);
  // Keys are stored sorted and without spaces whatever order they were given in, and a null config
  // is stored as the text null.
  EXPECT_EQ(one("SELECT config FROM views_ WHERE id=?1", v1), R"({"filters":[1,2],"sorts":[]})");
  EXPECT_EQ(one("SELECT config FROM views_ WHERE id=?1", v2), "null");

  const Json list = ok("list_views", {{"boardId", b}});
  ASSERT_EQ(list.size(), 3u);
  // pos prints as 1.0, so the listing returns it as a floating-point number.
  EXPECT_EQ(dump(list[0]),
            R"({"id":")" + v1 + R"(","board_id":")" + b +
                R"(","name":"V","kind":"table","config":{"filters":[1,2],"sorts":[]},"pos":1.0})");
  EXPECT_TRUE(list[1]["config"].is_null());
  // The row holding unparsable text lists with a null config instead of failing the whole listing.
  EXPECT_TRUE(list[2]["config"].is_null());
}

TEST_F(Views, ConfigKeyIsRequiredAndUnknownBoardFailsOnTheForeignKey) {
  // Leaving the config key out is refused, even though null is an accepted value for it.
  EXPECT_EQ(err("save_view", {{"boardId", board()}, {"name", "V"}, {"kind", "table"}}),
            "invalid args `config` for command `save_view`: command save_view missing required "
            "key config");
  // An unknown board passes the argument checks and fails only on the insert's foreign key;
  // neither failure writes an audit row.
  EXPECT_EQ(
      err("save_view", {{"boardId", "nope"}, {"name", "V"}, {"kind", "table"}, {"config", 1}}),
      "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);
}

TEST_F(Views, DeleteRemovesTheViewAndAnUnknownIdIsNoError) {
  const std::string b = board();
  const std::string v = save(b);
  // Deleting an id that does not exist returns null, just like a real delete.
  EXPECT_TRUE(ok("delete_view", {{"id", "no-such-view"}}).is_null());
  EXPECT_TRUE(ok("delete_view", {{"id", v}}).is_null());
  EXPECT_EQ(ok("list_views", {{"boardId", b}}), Json::array());
}

}  // namespace
}  // namespace velora::testing
