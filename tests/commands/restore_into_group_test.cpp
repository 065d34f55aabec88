// An item deleted together with its group comes back into a group that exists, however it is
// brought back, and no row is left naming a missing one.
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

// Each test gets a fresh board from the fixture. audit_id finds an audit row for an entity and
// action. fk_clean holds when SQLite's foreign key check reports nothing.
class RestoreIntoGroup : public BoardFixture {
 protected:
  std::string b = board();
  // Takes the highest id, so when an entity has several rows for the same action, the latest one
  // is the one undone.
  int64_t audit_id(const std::string& entity_id, const std::string& action) {
    return count("SELECT MAX(id) FROM audit WHERE entity_id=?1 AND action=?2", entity_id, action);
  }
  bool fk_clean() { return one("PRAGMA foreign_key_check").is_null(); }
};

TEST_F(RestoreIntoGroup, EveryWayBackLandsInTheFirstLiveGroup) {
  enum class Way { Restore, UndoDelete, UndoBulkDelete };
  // Every way repeats the same setup on the same board. The loop's end clears the board's rows, so
  // the groups and items of one pass cannot shape where the next pass lands.
  for (Way way : {Way::Restore, Way::UndoDelete, Way::UndoBulkDelete}) {
    SCOPED_TRACE(static_cast<int>(way));
    const std::string later = group(b, "Later", 9);
    // First is created after Later but has the lowest position, 0.5 against 9. So the landing
    // group is chosen by position, not by creation order.
    const std::string first = group(b, "First", 0.5);
    const std::string doomed = group(b, "Doomed", 3);
    // This item's position 7 is what makes the expected position of A 8, one past it.
    item(b, {.group = first, .name = "Already here", .pos = 7});
    const std::string a = item(b, {.group = doomed, .name = "A", .pos = 1});
    // Kid is a sub-item of A in the same group and must follow A into First.
    const std::string kid = item(b, {.group = doomed, .parent = a, .name = "Kid", .pos = 1});
    // For the undo ways, A is deleted on its own before its group. Its newest audit row is then
    // the item delete or bulk delete, not the group's.
    if (way == Way::UndoDelete) ok("delete_item", {{"itemId", a}});
    if (way == Way::UndoBulkDelete) ok("bulk_delete_items", {{"itemIds", {a}}});
    ok("delete_group", {{"groupId", doomed}});
    EXPECT_TRUE(fk_clean());

    if (way == Way::Restore) {
      ok("restore_item", {{"itemId", a}});
    } else {
      ok("undo_audit", {{"id", audit_id(a, way == Way::UndoDelete ? "delete" : "bulk_delete")}});
    }
    // Matching only a row with no deleted_at also proves A is live again.
    EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1 AND deleted_at IS NULL", a), first);
    EXPECT_EQ(pos_of(a), 8.0);
    EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1 AND deleted_at IS NULL", kid), first);
    EXPECT_TRUE(fk_clean());
    // The item shows in its board's bundle and can be copied.
    const Json bundle = ok("get_board", {{"boardId", b}});
    bool shown = false;
    // The flag is set if any entry of the bundle is A under First.
    for (const Json& it : bundle["items"]) shown |= it["id"] == a && it["group_id"] == first;
    EXPECT_TRUE(shown);
    ok("duplicate_item", {{"itemId", a}});

    // Undoing the group's deletion afterwards restores the group without taking A back.
    ok("undo_audit", {{"id", audit_id(doomed, "delete")}});
    // A stays in First even once Doomed exists again.
    EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", a), first);
    EXPECT_TRUE(fk_clean());
    // Items go first, then the groups they name, leaving the board empty for the next way.
    sql("DELETE FROM items WHERE board_id=?1", b);
    sql("DELETE FROM groups_ WHERE board_id=?1", b);
  }
}

TEST_F(RestoreIntoGroup, ABoardWithoutGroupsGetsTheDefaultFirstGroup) {
  const std::string only = group(b, "Only");
  const std::string a = item(b, {.group = only, .name = "A"});
  ok("delete_group", {{"groupId", only}});
  ok("restore_item", {{"itemId", a}});
  // Exactly one row in the whole table: a single new group, not the deleted one revived.
  EXPECT_EQ(rows("groups_"), 1);
  // The new group has the default title, colour and position 1.0, not the deleted group's title.
  EXPECT_EQ(one("SELECT title||' '||color||' '||pos FROM groups_ WHERE board_id=?1", b),
            "Phase 1 · Discovery #6C5CE7 1.0");
  EXPECT_EQ(text_of("SELECT g.board_id FROM items i JOIN groups_ g ON g.id=i.group_id "
                    "WHERE i.id=?1",
                    a),
            b);
  // Its creation is logged like any group create, with its title as the after value.
  EXPECT_EQ(rows("audit WHERE entity='group' AND action='create' AND after='Phase 1 · Discovery'"),
            1);
  EXPECT_TRUE(fk_clean());
}

TEST_F(RestoreIntoGroup, LiveRowsAndRowsWithAGroupAreLeftWhereTheyAre) {
  group(b, "One", 1);  // first by position, and not where A belongs
  const std::string g2 = group(b, "Two", 2);
  const std::string a = item(b, {.group = g2, .name = "A", .pos = 4});
  // Live and in no group; restoring it must not give it one.
  const std::string live_ungrouped = item(b, {.name = "Loose", .pos = 2});
  ok("delete_item", {{"itemId", a}});
  ok("restore_item", {{"itemId", a}});
  // Neither restore may move a live item: A keeps g2 and position 4 rather than going to One.
  ok("restore_item", {{"itemId", live_ungrouped}});
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", a), g2);
  EXPECT_EQ(pos_of(a), 4.0);
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", live_ungrouped), std::nullopt);
}

TEST_F(RestoreIntoGroup, RowsLeftNamingARemovedGroupByAnOlderDeletionAreMended) {
  const std::string first = group(b, "First");
  const std::string a = item(b, {.name = "A", .deleted_at = 5});
  // Foreign keys are off only for this update, so a dangling group id can be stored. They are on
  // again before the command runs.
  sql("PRAGMA foreign_keys = OFF");
  sql("UPDATE items SET group_id='removed-long-ago' WHERE id=?1", a);
  sql("PRAGMA foreign_keys = ON");
  ok("restore_item", {{"itemId", a}});
  // First is the only live group, so the mended item lands there.
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", a), first);
  EXPECT_TRUE(fk_clean());
}

}  // namespace
}  // namespace velora::testing
