/*
 * Tests for the recycle bin and purge commands on soft-deleted items, boards and notes, with rows
 * built directly through the BoardFixture helpers. The Recycle tests list one board's bin and
 * empty it, checking which rows survive; the Purge fixture builds a live board with deleted items
 * and a deleted board, and each test calls purge_deleted with a live board's id, the deleted
 * board's id, a null id or none, then checks the returned counts against what is left in items,
 * audit, search, baselines and notes.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class Recycle : public BoardFixture {};

TEST_F(Recycle, BinListsTheBoardsDeletedItemsMostRecentFirst) {
  const std::string b = board(), other = board();
  const std::string g = group(b);
  // deleted_at values 100, 200 and 300 set the bin's order, newest first.
  const std::string old = item(b, {.group = g, .name = "old", .deleted_at = 100});
  const std::string parent = item(b, {.group = g, .name = "parent", .deleted_at = 300});
  const std::string c1 = item(b, {.group = g, .parent = parent, .name = "c1", .deleted_at = 300});
  const std::string c2 = item(b, {.group = g, .parent = parent, .name = "c2", .deleted_at = 300});
  // mid has no group.
  const std::string mid = item(b, {.name = "mid", .deleted_at = 200});
  item(b, {.group = g, .name = "live"});
  // A deleted item of another board, which must not appear.
  item(other, {.name = "elsewhere", .deleted_at = 400});

  const Json bin = ok("recycle_bin", {{"boardId", b}});
  // Five: parent, c1, c2, mid and old; the live item and the other board's item are left out.
  ASSERT_EQ(bin.size(), 5u);
  std::set<std::string> first3;
  // The three items deleted at 300 tie, so only their set is checked, not their order.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bin[i]["deleted_at"], 300);
    first3.insert(bin[i]["id"].get<std::string>());
  }
  EXPECT_EQ(first3, (std::set<std::string>{parent, c1, c2}));
  EXPECT_EQ(bin[3]["id"], mid);
  EXPECT_EQ(bin[4]["id"], old);
  // The exact row, fields in this order, with pos 1.0 and created and updated times of 1.
  EXPECT_EQ(dump(bin[4]), R"({"id":")" + old + R"(","board_id":")" + b + R"(","group_id":")" + g +
                              R"(","parent_id":null,"name":"old","pos":1.0,"created_at":1,)"
                              R"("updated_at":1,"deleted_at":100})");

  // An unknown board gives an empty list.
  EXPECT_EQ(ok("recycle_bin", {{"boardId", "no-board"}}), Json::array());
}

TEST_F(Recycle, EmptyingTheBinKeepsSearchAndAuditRowsAndSparesARestoredSubItem) {
  const std::string b = board();
  const std::string parent = item(b, {.name = "parent", .deleted_at = 5});
  item(b, {.parent = parent, .name = "c1", .deleted_at = 5});
  item(b, {.parent = parent, .name = "c2", .deleted_at = 5});
  // Restored on its own while its parent stays in the bin.
  const std::string restored = item(b, {.parent = parent, .name = "restored"});
  const std::string live = item(b, {.name = "live"});
  // One audit row on the parent, which must survive the emptying.
  audit(b, "item", parent, "delete");

  // Children that go through the cascade before the statement reaches them are not counted.
  const int64_t removed = ok("empty_recycle_bin", {{"boardId", b}}).get<int64_t>();
  // Between 1 and 3 rows depending on the order the cascade takes.
  EXPECT_GE(removed, 1);
  EXPECT_LE(removed, 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1", b), 2);
  // The restored sub-item is detached from its removed parent rather than deleted.
  EXPECT_TRUE(one("SELECT parent_id FROM items WHERE id=?1", restored).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id=?1", live), 1);
  // Emptying removes no search rows: all 5 for the board's items remain.
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE board_id=?1", b), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity_id=?1", parent), 1);
}

// Board A is live with two deleted items (one with a deleted child); board D is deleted with
// a live item, audit rows of several kinds and a baseline.
class Purge : public BoardFixture {
 protected:
  // Members are initialised in declaration order, so each board exists before the groups and items
  // that name it.
  std::string a = board(), d = board("B", 999);
  std::string ga = group(a);
  std::string gone = item(a, {.group = ga, .name = "gone", .deleted_at = 10});
  std::string gone_child =
      item(a, {.group = ga, .parent = gone, .name = "gone child", .deleted_at = 10});
  std::string solo = item(a, {.name = "solo", .deleted_at = 20});
  std::string keep = item(a, {.group = ga, .name = "keep"});
  std::string d_item = item(d, {.name = "in deleted board"});
  // A board with nothing deleted.
  std::string other_live = board();

  // A gets five audit rows, three of them on deleted items; D gets three rows of different
  // entities.
  void SetUp() override {
    audit(a, "item", gone, "create");
    audit(a, "item", gone, "delete");
    audit(a, "item", gone_child, "create");
    audit(a, "item", keep, "create");
    audit(a, "group", ga, "create");
    audit(d, "item", d_item, "create");
    audit(d, "column", "c", "create");
    audit(d, "board", d, "delete");
    sql("INSERT INTO baselines(id,board_id,name,created_at) VALUES ('bl-d',?1,'d',1)", d);
    sql("INSERT INTO baselines(id,board_id,name,created_at) VALUES ('bl-a',?1,'a',1)", a);
    sql("INSERT INTO baseline_items(baseline_id,item_id) VALUES ('bl-d',?1)", d_item);
    sql("INSERT INTO baseline_items(baseline_id,item_id) VALUES ('bl-a',?1)", keep);
    // One deleted note and one live note.
    sql("INSERT INTO notes(id,created_at,updated_at,deleted_at) VALUES ('n-del',1,1,5)");
    sql("INSERT INTO notes(id,created_at,updated_at) VALUES ('n-live',1,1)");
  }
  // Builds the expected purge_deleted result from its four counts.
  static Json counts(int audit_entries, int boards, int index_rows, int items) {
    return Json{{"audit_entries", audit_entries},
                {"boards", boards},
                {"index_rows", index_rows},
                {"items", items}};
  }
};

TEST_F(Purge, WithALiveBoardRemovesItsDeletedItemsOnlyAndLeavesNotes) {
  // The child goes with its parent through the cascade when the parent comes first, so the
  // item count is 2 or 3 depending on the order; the rest of the counts do not depend on it.
  const Json r = ok("purge_deleted", {{"boardId", a}});
  EXPECT_EQ(r["boards"], 0);
  // Search rows and item audit rows of A's three deleted items: gone, gone child and solo.
  EXPECT_EQ(r["index_rows"], 3);
  EXPECT_EQ(r["audit_entries"], 3);
  EXPECT_GE(r["items"].get<int>(), 2);
  // The result's first key is audit_entries.
  EXPECT_EQ(dump(r).substr(0, 17), R"({"audit_entries":)");

  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1", a), 1);
  // keep's create and the group's create remain.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE board_id=?1", a), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 2);
  // The deleted board is left alone when a live board is given.
  EXPECT_EQ(count("SELECT COUNT(*) FROM boards WHERE id=?1", d), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM baselines"), 2);
}

TEST_F(Purge, WithoutABoardAlsoRemovesDeletedBoardsTheirBaselinesAndDeletedNotes) {
  const Json r = ok("purge_deleted");
  EXPECT_EQ(r["boards"], 1);
  // 3 rows of A's deleted items + the deleted board's one row (its live item).
  EXPECT_EQ(r["index_rows"], 4);
  // 3 item rows of A's deleted items + every row of D, whatever its entity.
  EXPECT_EQ(r["audit_entries"], 6);

  // D's live item goes with its board.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id=?1", d_item), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM baselines WHERE board_id=?1", d), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM baseline_items WHERE baseline_id='bl-d'"), 0);
  // A's baseline is kept.
  EXPECT_EQ(count("SELECT COUNT(*) FROM baseline_items WHERE baseline_id='bl-a'"), 1);
  // Only the live note remains.
  EXPECT_EQ(one("SELECT group_concat(id) FROM notes"), "n-live");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id=?1", keep), 1);
}

TEST_F(Purge, WithTheDeletedBoardsIdRemovesThatBoardButNoNote) {
  const Json r = ok("purge_deleted", {{"boardId", d}});
  // D's three audit rows, the board and its item's single search row; items is 0 because the only
  // item removed with D was live.
  EXPECT_EQ(r, counts(3, 1, 1, 0));
  EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 2);
  // A keeps all four items, its deleted ones included.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE board_id=?1", a), 4);
}

TEST_F(Purge, NothingDeletedGivesZeroCounts) {
  sql("DELETE FROM items WHERE deleted_at IS NOT NULL");
  // Revives the deleted board, leaving nothing to purge.
  sql("UPDATE boards SET deleted_at=NULL");
  EXPECT_EQ(ok("purge_deleted", {{"boardId", other_live}}), counts(0, 0, 0, 0));
  // A null boardId yields the same zero counts as a live board with nothing deleted.
  EXPECT_EQ(ok("purge_deleted", {{"boardId", nullptr}}), counts(0, 0, 0, 0));
}

TEST_F(Purge, NeverRemovesALiveSubItemOfAPurgedItemAtAnyDepth) {
  const std::string b = board();
  const std::string top = item(b, {.name = "top", .deleted_at = 7});
  const std::string mid = item(b, {.parent = top, .name = "mid", .deleted_at = 7});
  // top and mid are deleted in a chain; back is live under mid, and under is live under back.
  const std::string back = item(b, {.parent = mid, .name = "restored alone"});
  const std::string under = item(b, {.parent = back, .name = "its own child"});
  ok("purge_deleted", {{"boardId", b}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id IN (?1,?2)", top, mid), 0);
  // back is detached from its purged parent, while under keeps back as its parent.
  EXPECT_TRUE(one("SELECT parent_id FROM items WHERE id=?1", back).is_null());
  EXPECT_EQ(one("SELECT parent_id FROM items WHERE id=?1", under), back);
}

}  // namespace
}  // namespace velora::testing
