/*
 * Exercises the audit log listing and the undo_audit command. AuditLog checks the limit's default,
 * bounds and type, and that entries come newest first. The Undo fixture makes a board with one
 * group and one column and writes audit rows directly with audit(). It then calls undo_audit and
 * inspects the database. It checks which entries are refused, that refused or failing undos leave
 * the entry unmarked and record nothing, and how items, cells, groups and columns are put back,
 * including from the JSON snapshots that delete entries carry.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class AuditLog : public BoardFixture {};

TEST_F(AuditLog, LimitsAndOrder) {
  const std::string b = board();
  // 401 entries on one board with timestamps 0 to 400, one more than the default cap of 400.
  for (int i = 0; i < 401; ++i) audit(b, "item", "i" + std::to_string(i), "create", {}, {}, {}, i);
  // An entry with no board and one on another board, neither of which may appear in b's log.
  audit(std::nullopt, "template", "t", "create", {}, {}, {}, 5000);
  audit(board(), "item", "x", "create");

  // A missing or null limit means 400. A limit above the count returns all 401 of b's entries and
  // nothing from other boards.
  const struct {
    std::optional<Json> limit;  // nullopt: no key
    size_t size;
  } cases[] = {{std::nullopt, 400}, {Json(nullptr), 400}, {Json(3), 3}, {Json(1000), 401}};
  for (const auto& c : cases) {
    Json args = {{"boardId", b}};
    if (c.limit) args["limit"] = *c.limit;
    EXPECT_EQ(ok("audit_log", args).size(), c.size) << dump(args);
  }
  // SQLite would read a negative limit as none at all.
  for (int64_t limit : {0, -1, -5}) {
    EXPECT_EQ(err("audit_log", {{"boardId", b}, {"limit", limit}}),
              "The limit must be a whole number above zero.");
  }

  // Newest first: i400 was the 401st row written, hence id 401 and ts 400.
  const Json top = ok("audit_log", {{"boardId", b}, {"limit", 2}});
  EXPECT_EQ(top[0]["entity_id"], "i400");
  EXPECT_EQ(top[1]["entity_id"], "i399");
  EXPECT_EQ(
      dump(top[0]),
      R"({"id":401,"ts":400,"actor":"Me","entity":"item","entity_id":"i400",)"
      R"("action":"create","field":null,"before":null,"after":null,"undone":0,"cause":null})");
  // A fractional limit is refused during argument parsing, before the command runs.
  EXPECT_EQ(err("audit_log", {{"boardId", b}, {"limit", 1.5}}),
            "invalid args `limit` for command `audit_log`: invalid type: floating point `1.5`, "
            "expected i64");
}

class Undo : public BoardFixture {
 protected:
  // Initialised in declaration order: the board first, then its group and column, which the tests
  // use as live targets.
  std::string b = board();
  std::string g = group(b, "Group");
  std::string col = column(b, "Col");

  std::string undo(int64_t id) { return ok("undo_audit", {{"id", id}}).get<std::string>(); }
  std::string refuse(int64_t id) { return err("undo_audit", {{"id", id}}); }
  // count() returns the selected value, here the undone flag of that one row.
  bool undone(int64_t id) { return count("SELECT undone FROM audit WHERE id=?1", id) == 1; }
  int64_t undo_entries() { return count("SELECT COUNT(*) FROM audit WHERE action='undo'"); }
};

TEST_F(Undo, MarksTheEntryAndRecordsOneUndoEntryOnlyOnce) {
  const std::string it = item(b, {.group = g, .name = "New"});
  // Records a name change from "Old" to "New"; undo writes the before value back.
  const int64_t id = audit(b, "item", it, "update", "name", "Old", "New");
  EXPECT_EQ(undo(id), "Name reverted");
  EXPECT_TRUE(undone(id));
  EXPECT_EQ(one("SELECT name FROM items WHERE id=?1", it), "Old");
  // The undo also moves the item's updated_at, which must end up above 1.
  EXPECT_GT(count("SELECT updated_at FROM items WHERE id=?1", it), 1);
  // The search index is rewritten with the restored name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE item_id=?1 AND name='Old'", it), 1);
  // The undo's own entry copies the board, entity, id and field. It has no before value and stores
  // the returned message as its after value.
  EXPECT_EQ(one("SELECT board_id||'|'||entity||'|'||entity_id||'|'||field||'|'||"
                "IFNULL(before,'NULL')||'|'||after FROM audit WHERE action='undo'"),
            b + "|item|" + it + "|name|NULL|Name reverted");

  EXPECT_EQ(refuse(id), "That entry has already been undone.");
  EXPECT_EQ(undo_entries(), 1);
  // An unknown id surfaces the database's no-row message.
  EXPECT_EQ(refuse(9999), "Query returned no rows");
  EXPECT_EQ(err("undo_audit", {{"id", 12.0}}),
            "invalid args `id` for command `undo_audit`: invalid type: floating point `12.0`, "
            "expected i64");
}

TEST_F(Undo, KindsItCannotUndoAreRefusedAndLeftAlone) {
  const std::string it = item(b, {.group = g});
  // An entry whose action is itself "undo". It is also the single undo row counted at the end of
  // this test.
  const int64_t undo_rows = audit(b, "item", it, "undo", "name");
  // Whole-row deletes, undos, views, moves and "Item" (entities match case-sensitively) are
  // refused. So are group or column fields other than the undoable ones, entries with no field or
  // an empty field, and group_id or board_id changes, whatever their before value.
  const struct {
    int64_t id;
    const char* sentence;
  } cases[] = {
      {audit(b, "board", b, "delete"), "That kind of entry cannot be undone automatically."},
      {undo_rows, "That kind of entry cannot be undone automatically."},
      {audit(b, "view", "v", "update"), "That kind of entry cannot be undone automatically."},
      {audit(b, "item", it, "move"), "That kind of entry cannot be undone automatically."},
      {audit(b, "Item", it, "create"), "That kind of entry cannot be undone automatically."},
      {audit(b, "group", g, "update", "pos", "1"),
       "That group change cannot be undone automatically."},
      {audit(b, "column", col, "update", "width", "1"),
       "That column change cannot be undone automatically."},
      {audit(b, "item", it, "update", std::nullopt, "x"),
       "There is no previous value recorded for that entry."},
      {audit(b, "item", it, "bulk_set", "", "x"),
       "There is no previous value recorded for that entry."},
      {audit(b, "item", it, "update", "group_id", std::nullopt, g),
       "That item move cannot be undone automatically."},
      {audit(b, "item", it, "update", "board_id", b, "other"),
       "That item move cannot be undone automatically."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refuse(c.id), c.sentence) << c.id;
    EXPECT_FALSE(undone(c.id));
  }
  EXPECT_EQ(undo_entries(), 1);  // the "undo" entry of the table
}

TEST_F(Undo, EntriesWhoseRowIsGoneAreRefusedAndLeftAlone) {
  const std::string purged = new_id(), gone_group = new_id(), gone_col = new_id();
  const std::string it = item(b, {.group = g});
  // Each entry names a row that does not exist. Item existence is checked before the column, so an
  // entry on a purged item whose field is a live column reports the item.
  const struct {
    int64_t id;
    const char* sentence;
  } cases[] = {
      {audit(b, "item", purged, "update", "name", "Old"), "That item no longer exists."},
      {audit(b, "item", purged, "create"), "That item no longer exists."},
      {audit(b, "item", purged, "bulk_delete"), "That item no longer exists."},
      {audit(b, "item", purged, "update", col, "1"), "That item no longer exists."},
      {audit(b, "item", it, "update", gone_col, std::nullopt), "That column no longer exists."},
      {audit(b, "group", gone_group, "update", "title", "T"), "That group no longer exists."},
      {audit(b, "group", gone_group, "create"), "That group no longer exists."},
      {audit(b, "column", gone_col, "update", "title", "T"), "That column no longer exists."},
      {audit(b, "column", gone_col, "create"), "That column no longer exists."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refuse(c.id), c.sentence) << c.id;
    EXPECT_FALSE(undone(c.id));
  }
  EXPECT_EQ(undo_entries(), 0);
}

TEST_F(Undo, ItemCreationAndDeletion) {
  const std::string it = item(b, {.group = g, .name = "Parent"});
  const std::string child = item(b, {.group = g, .parent = it, .name = "Child"});
  const std::string grandchild = item(b, {.group = g, .parent = child, .name = "Grandchild"});
  const int64_t created = audit(b, "item", it, "create", {}, {}, "Parent");
  // Undoing creation soft-deletes the item and removes it from search.
  EXPECT_EQ(undo(created), "Item creation undone — moved to the recycle bin");
  const Json t = one("SELECT deleted_at FROM items WHERE id=?1", it);
  ASSERT_TRUE(t.is_number_integer());
  // Direct children get the parent's exact deletion time. The grandchild is left alone.
  EXPECT_EQ(one("SELECT deleted_at FROM items WHERE id=?1", child), t);
  EXPECT_TRUE(one("SELECT deleted_at FROM items WHERE id=?1", grandchild).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE item_id=?1", it), 0);

  // A restore brings the direct children back whatever their own deletion time.
  sql("UPDATE items SET deleted_at=1 WHERE id=?1", child);
  const int64_t deleted = audit(b, "item", it, "delete");
  EXPECT_EQ(undo(deleted), "Item restored");
  // Both parent and child come back, so restoring does not match on the parent's deletion time.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM items WHERE deleted_at IS NULL AND id IN (?1,?2)", it, child), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE item_id=?1", it), 1);
}

TEST_F(Undo, CellValues) {
  const std::string it = item(b, {.group = g});
  cell(it, col, R"({"id":"done"})");
  const struct {
    const char* action;
    std::optional<std::string> before;
    Json stored;  // null: no cell row
  } cases[] = {
      {"update", R"({"id":"todo"})", R"({"id":"todo"})"},
      {"bulk_set", "not json at all", "not json at all"},
      {"update", std::nullopt, nullptr},
      {"bulk_set", "", ""},
  };
  // The cases run in order on one cell. JSON and non-JSON text are written back verbatim, a null
  // before removes the cell row, and an empty string is stored as empty.
  for (const auto& c : cases) {
    const int64_t id = audit(b, "item", it, c.action, col, c.before, "after");
    EXPECT_EQ(undo(id), "Value reverted");
    EXPECT_EQ(one("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", it, col), c.stored)
        << c.action;
  }
}

TEST_F(Undo, GroupCreationSendsItsItemsToTheBinAndCanItselfBeUndone) {
  const std::string it = item(b, {.group = g, .name = "A"});
  const std::string sub = item(b, {.group = g, .parent = it, .name = "B"});
  cell(it, col, "1");
  const int64_t created = audit(b, "group", g, "create", {}, {}, "Group");
  EXPECT_EQ(undo(created), "Group creation undone");
  // Foreign keys stay on afterwards, and the check below finds no broken reference.
  EXPECT_EQ(one("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups_ WHERE id=?1", g), 0);
  // The group's items, child included, are binned with their group cleared, not deleted, and their
  // cells survive.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id IN (?1,?2) AND group_id IS NULL AND "
                  "deleted_at IS NOT NULL",
                  it, sub),
            2);
  EXPECT_TRUE(one("PRAGMA foreign_key_check").is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM cells WHERE item_id=?1", it), 1);

  // Undoing the creation records a delete entry for the group, and that entry can itself be
  // undone.
  const Json removal = one("SELECT id FROM audit WHERE entity='group' AND action='delete'");
  ASSERT_FALSE(removal.is_null());
  EXPECT_EQ(undo(removal.get<int64_t>()), "Group restored with its items");
  EXPECT_EQ(one("SELECT title FROM groups_ WHERE id=?1", g), "Group");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE group_id=?1 AND deleted_at IS NULL", g), 2);
  // Parent links survive the round trip.
  EXPECT_EQ(one("SELECT parent_id FROM items WHERE id=?1", sub), it);
}

TEST_F(Undo, ColumnCreationKeepsTheTypedValuesForAnotherUndo) {
  const std::string it = item(b, {.group = g});
  cell(it, col, "\"typed\"");
  const int64_t created = audit(b, "column", col, "create", {}, {}, "Col");
  EXPECT_EQ(undo(created), "Column creation undone");
  EXPECT_EQ(count("SELECT COUNT(*) FROM columns_ WHERE id=?1", col), 0);
  // Undoing column creation likewise records a delete entry. The cells stay, so restoring the
  // column brings the typed value back.
  const Json removal = one("SELECT id FROM audit WHERE entity='column' AND action='delete'");
  ASSERT_FALSE(removal.is_null());
  EXPECT_EQ(undo(removal.get<int64_t>()), "Column restored with its data");
  EXPECT_EQ(one("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", it, col), "\"typed\"");
}

TEST_F(Undo, ColumnSnapshotDefaultsAndCellsOfPurgedItems) {
  const std::string it = item(b, {.group = g});
  const std::string c = new_id();
  // A snapshot naming only the board and cells. It holds a cell for the live item, one for a
  // nonexistent item, and a second, numeric value for the live item. Its "id" differs from the
  // entry's.
  const std::string snapshot = R"({"board_id":")" + b + R"(","cells":[{"item_id":")" + it +
                               R"(","value":"7"},{"item_id":"purged","value":"8"},)"
                               R"({"item_id":")" +
                               it + R"(","value":9}],"id":"x","kind":"column"})";
  const int64_t id = audit(b, "column", c, "delete", {}, snapshot, "Col");
  EXPECT_EQ(undo(id), "Column restored with its data");
  // Missing fields take defaults: title "Column", type text, settings {}, pos 1.0, width 160, not
  // hidden. The row uses the entry's id c, not the snapshot's.
  EXPECT_EQ(one("SELECT title||' '||type||' '||settings||' '||pos||' '||width||' '||hidden FROM "
                "columns_ WHERE id=?1",
                c),
            "Column text {} 1.0 160 0");
  // Only the first, string value for the live item is kept, and the nonexistent item's cell is
  // dropped.
  EXPECT_EQ(one("SELECT group_concat(item_id||'='||value) FROM cells WHERE column_id=?1", c),
            it + "=7");
}

TEST_F(Undo, GroupSnapshotsThatCannotBePutBackChangeNothing) {
  const std::string gid = new_id();
  // Unparsable or empty snapshots fail to parse. An array parses but supplies no board, so the
  // insert fails on the foreign key, as it does for an unknown board id.
  const struct {
    std::string before;
    std::string error;
  } cases[] = {
      {"{not json", ""},
      {"", ""},
      {"[1,2]", "FOREIGN KEY constraint failed"},  // no board: every default
      {R"({"board_id":"no-board"})", "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    const int64_t id = audit(b, "group", gid, "delete", {}, c.before);
    const std::string e = refuse(id);
    if (!c.error.empty()) {
      EXPECT_EQ(e, c.error);
    } else {
      // Only the presence of "parse error" is checked, not the full wording.
      EXPECT_NE(e.find("parse error"), std::string::npos) << e;
    }
    EXPECT_FALSE(undone(id));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups_ WHERE id=?1", gid), 0);
  EXPECT_EQ(undo_entries(), 0);
}

TEST_F(Undo, AFailureHalfWayLeavesNothingBehind) {
  const std::string it = item(b, {.group = g});
  // delete_group writes the single delete entry that is fetched next.
  ok("delete_group", {{"groupId", g}});
  const int64_t id = count("SELECT id FROM audit WHERE action='delete'");
  // Forces the item-restore step to fail partway through the undo.
  sql("CREATE TRIGGER no_restore BEFORE UPDATE OF deleted_at ON items "
      "BEGIN SELECT RAISE(ABORT,'refused'); END");
  EXPECT_EQ(refuse(id), "refused");
  // The group's reinsertion is rolled back with the rest, and the entry stays unmarked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups_ WHERE id=?1", g), 0);
  EXPECT_FALSE(undone(id));
  EXPECT_EQ(undo_entries(), 0);

  sql("DROP TRIGGER no_restore");
  // With the trigger gone, the same entry undoes normally.
  EXPECT_EQ(undo(id), "Group restored with its items");
  EXPECT_TRUE(one("SELECT deleted_at FROM items WHERE id=?1", it).is_null());
}

TEST_F(Undo, GroupAndColumnRenames) {
  // Title and color each revert from their own entry, and the reverts accumulate on one group.
  const int64_t gt = audit(b, "group", g, "update", "title", "Before");
  const int64_t gc = audit(b, "group", g, "update", "color", "#fff");
  const int64_t ct = audit(b, "column", col, "update", "title", "Was");
  EXPECT_EQ(undo(gt), "Group reverted");
  EXPECT_EQ(undo(gc), "Group reverted");
  EXPECT_EQ(undo(ct), "Column reverted");
  EXPECT_EQ(one("SELECT title||' '||color FROM groups_ WHERE id=?1", g), "Before #fff");
  EXPECT_EQ(one("SELECT title FROM columns_ WHERE id=?1", col), "Was");
}

}  // namespace
}  // namespace velora::testing
