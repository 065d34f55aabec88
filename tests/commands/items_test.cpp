/*
 * Exercises the item commands through the command layer and checks their effects on the items,
 * search and audit tables and on the events the rule runner records. ItemTest builds on
 * BoardFixture with one board and one group made in its constructor, and adds helpers that create
 * an item by command and read its stamps. FamilyTest adds a parent with a live child, an already
 * deleted child and a grandchild for the delete, restore and duplicate cases. Rows made with
 * item() go straight into the table and carry updated_at 10, which is why several checks compare
 * against 10 to tell whether a command stamped a row.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class ItemTest : public BoardFixture {
 protected:
  // grp is built from board_id, which works only because board_id is declared before grp in the
  // member list, so it is initialised first.
  ItemTest() : BoardFixture(Items::Bare), board_id(board()), grp(group(board_id)) {}
  // Keys in extra replace the defaults, so a case can override boardId or name as well as add
  // groupId or parentId; the command's value is the new item's id.
  std::string create(const Json& extra = Json::object()) {
    Json args = {{"boardId", board_id}, {"name", "New"}};
    args.update(extra);
    return ok("create_item", args).get<std::string>();
  }
  // A live item compares equal to std::nullopt here, which the delete and restore checks rely on.
  std::optional<int64_t> deleted_at(const std::string& id) {
    return int_of("SELECT deleted_at FROM items WHERE id = ?1", id);
  }
  // Compared against 10, the stamp of rows written with item(), to tell whether a command touched
  // the row.
  std::optional<int64_t> updated_at(const std::string& id) {
    return int_of("SELECT updated_at FROM items WHERE id = ?1", id);
  }
  std::string board_id, grp;
};

// A new item's pos is one above the largest pos among the rows of its board and group. Deleted
// rows and sub-items are included in that maximum.
TEST_F(ItemTest, NewItemsGoAfterEveryRowOfTheirGroup) {
  // A fresh group with no rows, so its first item lands at 0 + 1 = 1.
  const std::string empty = group(board_id);
  EXPECT_EQ(pos_of(create({{"groupId", empty}})), 1.0);

  // Soft-deleted rows and sub-items count; rows of other groups and boards do not.
  const std::string parent = item(board_id, {.group = grp, .name = "Parent", .pos = 2});
  item(board_id, {.group = grp, .name = "Gone", .pos = 4, .deleted_at = 99});
  item(board_id, {.group = grp, .parent = parent, .name = "Child", .pos = 3});
  // Pos 50 is in another group and must not raise the maximum for grp.
  item(board_id, {.group = group(board_id), .name = "Elsewhere", .pos = 50});
  // grp holds 2, 4 (deleted) and 3 (child), so the maximum is 4 and the new row goes to 5; the
  // next one, a sub-item, then sees 5 and goes to 6.
  EXPECT_EQ(pos_of(create({{"groupId", grp}})), 5.0);
  EXPECT_EQ(pos_of(create({{"groupId", grp}, {"parentId", parent}})), 6.0);

  // No group, null and the empty text are one group.
  sql("PRAGMA foreign_keys = OFF");
  item(board_id, {.group = "", .name = "Blank group", .pos = 7});
  sql("PRAGMA foreign_keys = ON");
  item(board_id, {.name = "No group", .pos = 3});
  // The ungrouped rows hold 7 (empty text) and 3 (no group), so the maximum is 7 and the new item
  // gets 8; the null groupId then sees 8 and gets 9.
  EXPECT_EQ(pos_of(create()), 8.0);
  EXPECT_EQ(pos_of(create({{"groupId", nullptr}})), 9.0);
}

// One create must leave four traces: the row, its search row, one audit entry and one item_created
// event.
TEST_F(ItemTest, CreateWritesTheRowSearchRowActivityAndRuleEvent) {
  const std::string parent = item(board_id, {.group = grp, .name = "Parent"});
  const std::string id = create({{"groupId", grp}, {"parentId", parent}, {"name", "Write plan"}});
  EXPECT_EQ(
      text_of("SELECT group_id || '|' || parent_id || '|' || name FROM items WHERE id = ?1", id),
      grp + "|" + parent + "|Write plan");
  // The expression yields 1 only when both stamps are equal and the row is live.
  EXPECT_EQ(
      *int_of("SELECT created_at = updated_at AND deleted_at IS NULL FROM items WHERE id = ?1", id),
      1);
  EXPECT_TRUE(has_search_row(id));
  // A create entry has no field or before value, and after holds the new name; IFNULL turns the
  // NULLs into text so the whole row compares as one string.
  EXPECT_EQ(text_of("SELECT board_id || '|' || entity || '|' || entity_id || '|' || action || '|' "
                    "|| IFNULL(field, 'NULL') || '|' || IFNULL(before, 'NULL') || '|' || after "
                    "FROM audit"),
            board_id + "|item|" + id + "|create|NULL|NULL|Write plan");
  // runner() collects the events raised during the command; exactly one must have been raised.
  ASSERT_EQ(runner().events.size(), 1u);
  EXPECT_EQ(runner().events[0].event, "item_created");
  EXPECT_EQ(runner().events[0].board_id, board_id);
  EXPECT_EQ(runner().events[0].item_id, id);
  EXPECT_EQ(runner().events[0].column_id, std::nullopt);
  EXPECT_EQ(runner().events[0].new_value, std::nullopt);
}

// Cross-board ids get the command's own messages, while unknown ids fall through to the SQLite
// foreign key error.
TEST_F(ItemTest, CreateRefusesAGroupOrParentOfAnotherBoard) {
  const std::string other = board("Other");
  struct Case {
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {{{"groupId", group(other)}}, "That group belongs to another project."},
      {{{"parentId", item(other)}}, "That parent item belongs to another project."},
      {{{"groupId", "no-such-group"}}, "FOREIGN KEY constraint failed"},
      {{{"parentId", "no-such-item"}}, "FOREIGN KEY constraint failed"},
      {{{"boardId", "no-such-board"}}, "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dump(c.args));
    Json args = {{"boardId", board_id}, {"name", "New"}};
    // Each case overrides one key of otherwise valid arguments, so only that key can cause the
    // error.
    args.update(c.args);
    EXPECT_EQ(call("create_item", args).error(), c.error);
  }
  // None of the five failures may leave a row, an audit entry or an event behind.
  EXPECT_EQ(rows("items WHERE name = 'New'"), 0);
  EXPECT_EQ(rows("audit"), 0);
  EXPECT_TRUE(runner().events.empty());
}

TEST_F(ItemTest, UpdateStampsRenamesAndMovesButNotRepositions) {
  const std::string id = item(board_id, {.group = grp, .name = "Old name"});
  const std::string second = group(board_id);

  // A pos-only update moves the item but leaves updated_at at 10.
  ok("update_item", {{"itemId", id}, {"pos", 3}});
  EXPECT_EQ(pos_of(id), 3.0);
  EXPECT_EQ(updated_at(id), 10);

  // A null name leaves the name as it was (the later audit entry still shows Old name as before);
  // the group move stamps the row but writes no audit entry.
  ok("update_item", {{"itemId", id}, {"groupId", second}, {"name", nullptr}});
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id = ?1", id), second);
  EXPECT_GT(*updated_at(id), 10);
  EXPECT_EQ(rows("audit"), 0);

  ok("update_item", {{"itemId", id}, {"name", "New name"}});
  // Only a rename is logged, with the old and new name as before and after.
  EXPECT_EQ(text_of("SELECT field || '|' || before || '|' || after FROM audit WHERE action = "
                    "'update' AND board_id = ?1",
                    board_id),
            "name|Old name|New name");
  EXPECT_EQ(text_of("SELECT name FROM search WHERE item_id = ?1", id), "New name");

  // Nothing to change still rewrites the search row.
  sql("DELETE FROM search");
  EXPECT_EQ(ok("update_item", {{"itemId", id}}), nullptr);
  EXPECT_TRUE(has_search_row(id));
  EXPECT_EQ(rows("audit"), 1);
}

TEST_F(ItemTest, UpdateRefusesAMissingItemOrAGroupOfAnotherBoard) {
  // An unknown item id surfaces the database layer's no-rows error.
  EXPECT_EQ(call("update_item", {{"itemId", "nope"}, {"name", "x"}}).error(),
            "Query returned no rows");
  const std::string id = item(board_id, {.group = grp, .name = "Keep"});
  // The rename and the bad group arrive together, so the checks below show the rename is not
  // applied when the group is refused.
  EXPECT_EQ(
      call("update_item", {{"itemId", id}, {"name", "Changed"}, {"groupId", group(board("B"))}})
          .error(),
      "That group belongs to another project.");
  EXPECT_EQ(text_of("SELECT name || '|' || group_id FROM items WHERE id = ?1", id), "Keep|" + grp);
  EXPECT_EQ(rows("audit"), 0);
}

class FamilyTest : public ItemTest {
 protected:
  FamilyTest() {
    // Created by command, so each has a search row and a create entry in the audit table.
    parent = create({{"groupId", grp}, {"name", "Parent"}});
    live_child = create({{"groupId", grp}, {"parentId", parent}, {"name", "Live child"}});
    old_child = create({{"groupId", grp}, {"parentId", parent}, {"name", "Old child"}});
    grandchild = create({{"groupId", grp}, {"parentId", live_child}, {"name", "Grandchild"}});
    // Deleted by command first, so it leaves its search row and logs a delete; the stamp is then
    // forced to 1 so it can be told apart from the stamp of the parent's later delete.
    ok("delete_item", {{"itemId", old_child}});
    sql("UPDATE items SET deleted_at = 1 WHERE id = ?1", old_child);
  }
  std::string parent, live_child, old_child, grandchild;
};

// Delete and restore reach the item and its direct children only; the grandchild keeps its stamp
// and its search row.
TEST_F(FamilyTest, DeleteAndRestoreReachOneLevelAndKeepTheIndexCurrent) {
  ok("delete_item", {{"itemId", parent}});
  const auto stamp = deleted_at(parent);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(deleted_at(live_child), stamp);
  // The child deleted earlier moves from stamp 1 to the parent's stamp.
  EXPECT_EQ(deleted_at(old_child), stamp);  // deleted earlier, now stamped again
  EXPECT_EQ(deleted_at(grandchild), std::nullopt);
  EXPECT_FALSE(has_search_row(parent));
  EXPECT_FALSE(has_search_row(live_child));
  EXPECT_TRUE(has_search_row(grandchild));
  EXPECT_EQ(rows("audit WHERE action = 'delete' AND entity_id = '" + parent +
                 "' AND field IS NULL AND before IS NULL AND after IS NULL"),
            1);
  EXPECT_EQ(ok("search_items", {{"query", "child"}}).size(), 0u);

  ok("restore_item", {{"itemId", parent}});
  for (const auto& id : {parent, live_child, old_child}) {
    EXPECT_EQ(deleted_at(id), std::nullopt);
    EXPECT_TRUE(has_search_row(id));
  }
  EXPECT_EQ(ok("search_items", {{"query", "child"}}).size(), 2u);
  // The two non-create entries are the delete of old_child in the constructor and the delete of
  // parent here, so the restore added none.
  EXPECT_EQ(rows("audit WHERE action <> 'create'"), 2);  // restore writes no entry
  // Restoring an unknown id succeeds with null, while deleting one fails.
  EXPECT_EQ(ok("restore_item", {{"itemId", "nothing"}}), nullptr);
  EXPECT_EQ(call("delete_item", {{"itemId", "nothing"}}).error(), "Query returned no rows");
}

// The live child is moved to another group at pos 7 and the parent to pos 2, so the copy's group
// and positions can be told from the source's; audit and events are cleared to prove duplicate
// writes neither.
TEST_F(FamilyTest, DuplicateCopiesTheItemItsCellsAndItsLiveChildren) {
  const std::string col = column(board_id, "text", "text");
  sql("INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, '{ \"kept\" : 1 }')", parent,
      col);
  sql("INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, '\"child cell\"')", live_child,
      col);
  const std::string other_group = group(board_id);
  sql("UPDATE items SET group_id = ?2, pos = 7 WHERE id = ?1", live_child, other_group);
  sql("UPDATE items SET pos = 2 WHERE id = ?1", parent);
  sql("DELETE FROM audit");
  runner().events.clear();

  const std::string copy = ok("duplicate_item", {{"itemId", parent}}).get<std::string>();
  EXPECT_EQ(text_of("SELECT name FROM items WHERE id = ?1", copy), "Parent (copy)");
  // The copy goes half a step after its source: 2 + 0.5 = 2.5, and a copy of that copy goes to 2.5
  // + 0.5 = 3.
  EXPECT_EQ(pos_of(copy), 2.5);
  // The cell text is copied as stored, spaces included, not re-encoded.
  EXPECT_EQ(text_of("SELECT value FROM cells WHERE item_id = ?1", copy), R"({ "kept" : 1 })");
  EXPECT_TRUE(has_search_row(copy));

  // One live child copied (the deleted one is not), under the source's group, at 1.
  ASSERT_EQ(rows("items WHERE parent_id = '" + copy + "'"), 1);
  const std::string child = *text_of("SELECT id FROM items WHERE parent_id = ?1", copy);
  // The child copy takes the copied parent's group grp, not the other group the source child was
  // moved to, and starts at pos 1.
  EXPECT_EQ(text_of("SELECT name || '|' || group_id FROM items WHERE id = ?1", child),
            "Live child|" + grp);
  EXPECT_EQ(pos_of(child), 1.0);
  EXPECT_EQ(text_of("SELECT value FROM cells WHERE item_id = ?1", child), R"("child cell")");
  // Copying stops at one level, so the grandchild has no copy.
  EXPECT_EQ(rows("items WHERE parent_id = '" + child + "'"), 0);  // no grandchildren
  EXPECT_TRUE(has_search_row(child));

  const std::string again = ok("duplicate_item", {{"itemId", copy}}).get<std::string>();
  // The suffix is appended again on each copy.
  EXPECT_EQ(text_of("SELECT name FROM items WHERE id = ?1", again), "Parent (copy) (copy)");
  EXPECT_EQ(pos_of(again), 3.0);
  EXPECT_EQ(rows("audit"), 0);
  EXPECT_TRUE(runner().events.empty());

  // A copy of a recycled item is live.
  const std::string revived = ok("duplicate_item", {{"itemId", old_child}}).get<std::string>();
  EXPECT_EQ(deleted_at(revived), std::nullopt);
  EXPECT_EQ(call("duplicate_item", {{"itemId", "nope"}}).error(), "Query returned no rows");
}

// Each failing case puts a valid move first, so an unchanged table proves that no entry of a
// failing batch is written.
TEST_F(ItemTest, ReorderValidatesEveryEntryAndWritesAllOrNothing) {
  const std::string a = item(board_id, {.group = grp, .name = "A", .pos = 1});
  const std::string b = item(board_id, {.group = grp, .name = "B", .pos = 2});
  const std::string second = group(board_id);

  struct Case {
    Json updates;
    const char* error;
  };
  const Case cases[] = {
      {Json::array({Json::array({a, second, 5}), Json::array({b, second})}),
       "invalid args `updates` for command `reorder_items`: invalid length 2, expected a tuple of "
       "size 3"},
      {Json::array({Json::array({a, second, "5"})}),
       "invalid args `updates` for command `reorder_items`: invalid type: string \"5\", expected "
       "f64"},
      {Json::array({Json::array({a, second, 5}), Json::array({b, group(board("B")), 6})}),
       "That group belongs to another project."},
      {Json::array({Json::array({a, second, 5}), Json::array({b, "no-such-group", 6})}),
       "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dump(c.updates));
    EXPECT_EQ(call("reorder_items", {{"updates", c.updates}}).error(), c.error);
    // After each failure, no item may be in the second group and every row must still carry
    // updated_at 10.
    EXPECT_EQ(rows("items WHERE group_id = '" + second + "' OR updated_at <> 10"), 0);
  }

  // An unknown id inside an otherwise valid batch is skipped without error.
  EXPECT_EQ(
      ok("reorder_items",
         {{"updates", Json::array({Json::array({b, second, 0.5}), Json::array({"ghost", second, 1}),
                                   Json::array({a, second, 1.5})})}}),
      nullptr);
  EXPECT_EQ(pos_of(a), 1.5);
  EXPECT_EQ(pos_of(b), 0.5);
  EXPECT_EQ(rows("items WHERE group_id = '" + second + "'"), 2);
  // Every moved item gets the same new stamp.
  EXPECT_EQ(*int_of("SELECT COUNT(DISTINCT updated_at) FROM items"), 1);
  EXPECT_NE(updated_at(a), 10);
  EXPECT_EQ(rows("audit"), 0);
}

// Bulk delete counts and logs only the items it moves to the bin; their children go to the bin
// with them but are not logged.
TEST_F(ItemTest, BulkDeleteLogsTheItemsItDeletesAndDropsTheRowsOfTheChildren) {
  const std::string a = create({{"groupId", grp}, {"name", "Alpha"}});
  const std::string kid = create({{"groupId", grp}, {"parentId", a}, {"name", "Kid"}});
  const std::string b = create({{"groupId", grp}, {"name", "Bravo"}});
  const std::string binned = item(board_id, {.group = grp, .name = "Binned", .deleted_at = 42});
  sql("DELETE FROM audit");

  // An unknown id, a repeat and an item already in the bin change nothing and are not logged.
  EXPECT_EQ(ok("bulk_delete_items", {{"itemIds", {a, "ghost", b, a, binned}}}), 2);
  EXPECT_EQ(int_of("SELECT deleted_at FROM items WHERE id = ?1", binned), 42);
  // a, kid and b all share one new stamp, while binned keeps its 42.
  EXPECT_EQ(*int_of("SELECT COUNT(DISTINCT deleted_at) FROM items WHERE deleted_at IS NOT NULL "
                    "AND id <> ?1",
                    binned),
            1);
  EXPECT_EQ(rows("items WHERE deleted_at IS NULL"), 0);
  // The deleted items lose their search rows.
  EXPECT_EQ(rows("search"), 0);
  // One bulk_delete entry per counted item, in insertion order, with the item's name as after; kid
  // has none.
  EXPECT_EQ(text_of("SELECT group_concat(entity_id || ':' || IFNULL(board_id, 'NULL') || ':' || "
                    "IFNULL(after, 'NULL'), ',') FROM (SELECT * FROM audit WHERE action = "
                    "'bulk_delete' ORDER BY id)"),
            a + ":" + board_id + ":Alpha," + b + ":" + board_id + ":Bravo");
  (void)kid;
}

TEST_F(ItemTest, BulkMoveKeepsPositionsAndRefusesAGroupOfAnotherBoard) {
  const std::string parent = item(board_id, {.group = grp, .name = "Parent", .pos = 4});
  const std::string kid = item(board_id, {.group = grp, .parent = parent, .name = "Kid", .pos = 5});
  const std::string second = group(board_id);

  // An empty id list moves nothing and returns 0.
  EXPECT_EQ(ok("bulk_move_items", {{"itemIds", Json::array()}, {"groupId", second}}), 0);
  EXPECT_EQ(
      call("bulk_move_items", {{"itemIds", {parent}}, {"groupId", group(board("B"))}}).error(),
      "That group belongs to another project.");
  // The refused move leaves the item in its group.
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id = ?1", parent), grp);

  // Only items whose group changes count: not an unknown id, a repeat or one already there.
  const std::string there = item(board_id, {.group = second, .name = "There"});
  // Only parent counts: ghost is unknown, the second parent is a repeat and there is already in
  // the target group.
  EXPECT_EQ(
      ok("bulk_move_items", {{"itemIds", {parent, "ghost", parent, there}}, {"groupId", second}}),
      1);
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id = ?1", parent), second);
  // The moved item keeps pos 4 but gets a new stamp; there keeps 10.
  EXPECT_EQ(pos_of(parent), 4.0);
  EXPECT_GT(*updated_at(parent), 10);
  EXPECT_EQ(updated_at(there), 10);
  // A sub-item stays in its own group when its parent is moved.
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id = ?1", kid), grp);
  EXPECT_EQ(rows("audit"), 0);
}

}  // namespace
}  // namespace velora::testing
