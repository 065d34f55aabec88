/*
 * Covers the group and column commands of one board: create, update, delete, undo through the
 * audit log, and column reordering. Each fixture makes a fresh board, and the checks read rows
 * back with direct SQL through one and count. Deletions are traced through the audit entry's
 * before snapshot, which undo_audit uses to rebuild the rows.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class Groups : public BoardFixture {
 protected:
  std::string b = board();
};

TEST_F(Groups, CreatePlacesAfterTheLastGroupWithTheDefaultColour) {
  const std::string first =
      ok("create_group", {{"boardId", b}, {"title", "One"}}).get<std::string>();
  // The first group on an empty board gets pos 1.
  EXPECT_EQ(one("SELECT pos FROM groups_ WHERE id=?1", first), 1.0);
  // The default colour applies when no color is given.
  EXPECT_EQ(one("SELECT color FROM groups_ WHERE id=?1", first), "#6C5CE7");
  EXPECT_EQ(one("SELECT collapsed FROM groups_ WHERE id=?1", first), 0);

  // With groups at 2.5 and 1, the new group gets the highest pos plus one, 2.5 + 1 = 3.5, not a
  // count of groups.
  sql("UPDATE groups_ SET pos=2.5 WHERE id=?1", first);
  group(b, "other", 1);
  const std::string next =
      ok("create_group", {{"boardId", b}, {"title", "Two"}, {"color", "#000"}}).get<std::string>();
  EXPECT_EQ(one("SELECT pos FROM groups_ WHERE id=?1", next), 3.5);
  EXPECT_EQ(one("SELECT color FROM groups_ WHERE id=?1", next), "#000");

  // A create entry keeps the title in after and leaves field and before NULL.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE board_id=?1 AND entity='group' AND "
                  "entity_id=?2 AND action='create' AND field IS NULL AND before IS NULL AND "
                  "after='Two'",
                  b, next),
            1);
  // An unknown board is refused by the database foreign key, and its message comes back as the
  // error.
  EXPECT_EQ(err("create_group", {{"boardId", "no-board"}, {"title", "x"}}),
            "FOREIGN KEY constraint failed");
}

TEST_F(Groups, UpdateAuditsTitleAndColourOnly) {
  const std::string g = group(b, "Old");
  // Changes to collapsed and pos are applied but write no audit entry.
  ok("update_group", {{"groupId", g}, {"collapsed", 1}});
  ok("update_group", {{"groupId", g}, {"pos", 7}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);
  EXPECT_EQ(one("SELECT collapsed FROM groups_ WHERE id=?1", g), 1);
  EXPECT_EQ(one("SELECT pos FROM groups_ WHERE id=?1", g), 7.0);

  // Title and colour each get their own entry, in that order; the fixture's groups start with
  // colour #111111.
  ok("update_group", {{"groupId", g}, {"title", "New"}, {"color", "#abc"}});
  EXPECT_EQ(one("SELECT group_concat(field||':'||before||'>'||after, ' ') FROM "
                "(SELECT * FROM audit WHERE board_id=?1 ORDER BY id)",
                b),
            "title:Old>New color:#111111>#abc");

  // An unknown group changes nothing but its entry is still written, without a board.
  EXPECT_TRUE(ok("update_group", {{"groupId", "nope"}, {"title", "T"}}).is_null());
  // The entry for the unknown group has no board and an empty before.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity_id='nope' AND board_id IS NULL AND "
                  "before=''"),
            1);
}

TEST_F(Groups, DeleteRecyclesEveryItemOfTheGroupAndKeepsThemForTheUndo) {
  // The pos 2.5 reappears in the snapshot and again after the undo.
  const std::string g = group(b, "Doomed", 2.5);
  const std::string other = group(b, "Other");
  const std::string a = item(b, {.group = g, .name = "A"});
  const std::string sub = item(b, {.group = g, .parent = a, .name = "B"});
  // An item already in the bin is swept up too and takes the new deleted_at.
  const std::string earlier = item(b, {.group = g, .name = "C", .deleted_at = 42});
  const std::string elsewhere = item(b, {.group = other, .name = "D"});
  const std::string col = column(b);
  cell(a, col, "\"kept\"");

  EXPECT_TRUE(ok("delete_group", {{"groupId", g}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups_ WHERE id=?1", g), 0);
  // Foreign key enforcement is still on after the delete.
  EXPECT_EQ(one("PRAGMA foreign_keys"), 1);
  const Json t = one("SELECT deleted_at FROM items WHERE id=?1", a);
  ASSERT_TRUE(t.is_number_integer());
  // Out of the removed group, so that no row names a group that is gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id IN (?1,?2,?3) AND group_id IS NULL AND "
                  "deleted_at=?4",
                  a, sub, earlier, t.get<int64_t>()),
            3);
  // No foreign key is left pointing at a missing row.
  EXPECT_TRUE(one("PRAGMA foreign_key_check").is_null());
  EXPECT_TRUE(one("SELECT deleted_at FROM items WHERE id=?1", elsewhere).is_null());
  // Cells of recycled items stay in place.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cells WHERE item_id=?1", a), 1);
  // All three items are in the bin, including the one that was already there.
  EXPECT_EQ(ok("recycle_bin", {{"boardId", b}}).size(), 3u);

  const Json entry = ok("audit_log", {{"boardId", b}})[0];
  EXPECT_EQ(entry["entity"], "group");
  EXPECT_EQ(entry["action"], "delete");
  EXPECT_EQ(entry["after"], "Doomed");
  // The snapshot holds the group's fields with keys in byte order, the id of every item it
  // recycled, and the deleted_at given to those items.
  EXPECT_EQ(entry["before"], R"({"board_id":")" + b +
                                 R"(","collapsed":0,"color":"#111111","id":")" + g +
                                 R"(","item_ids":[")" + a + R"(",")" + sub + R"(",")" + earlier +
                                 R"("],"items_deleted_at":)" + std::to_string(t.get<int64_t>()) +
                                 R"(,"kind":"group","pos":2.5,"title":"Doomed"})");

  // Undo restores the group's fields and board, puts all three items back in it and clears their
  // deleted_at.
  EXPECT_EQ(ok("undo_audit", {{"id", entry["id"]}}), "Group restored with its items");
  EXPECT_EQ(one("SELECT title||' '||color||' '||pos||' '||collapsed||' '||board_id FROM groups_ "
                "WHERE id=?1",
                g),
            "Doomed #111111 2.5 0 " + b);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE group_id=?1 AND deleted_at IS NULL", g), 3);
  // The sub-item keeps its parent.
  EXPECT_EQ(one("SELECT parent_id FROM items WHERE id=?1", sub), a);
  // The restored item that was binned earlier gets a search row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE item_id=?1", earlier), 1);
}

TEST_F(Groups, DeletingAnUnknownOrAlreadyDeletedGroup) {
  // An unknown group answers null and writes no audit entry.
  EXPECT_TRUE(ok("delete_group", {{"groupId", "nope"}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);

  // The recycled items no longer name the group: deleting the id again touches none of
  // them, and undoing the first deletion still brings them back.
  const std::string g = group(b);
  const std::string a = item(b, {.group = g});
  ok("delete_group", {{"groupId", g}});
  // count reads the first column of the first row, here the id of the delete entry.
  const int64_t first = count("SELECT id FROM audit WHERE action='delete'");
  // As if the first deletion had happened a while ago.
  sql("UPDATE items SET deleted_at=5 WHERE id=?1", a);
  // The item's deleted_at and the snapshot's recorded time are both set to 5, so they still match.
  sql("UPDATE audit SET before=json_set(before,'$.items_deleted_at',5) WHERE id=?1", first);
  // The group is already gone, so this second delete writes no entry and leaves the item's
  // deleted_at at 5.
  ok("delete_group", {{"groupId", g}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 1);
  EXPECT_EQ(one("SELECT deleted_at FROM items WHERE id=?1", a), 5);
  ok("undo_audit", {{"id", first}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM groups_ WHERE id=?1", g), 1);
  // Undoing the first deletion still restores the item into the group, out of the bin.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM items WHERE id=?1 AND group_id=?2 AND deleted_at IS NULL", a, g),
      1);
}

class Columns : public BoardFixture {
 protected:
  std::string b = board();
};

TEST_F(Columns, CreateStoresDefaultsAndCanonicalSettings) {
  const std::string c1 =
      ok("create_column", {{"boardId", b}, {"title", "Status"}, {"kind", "anything"}})
          .get<std::string>();
  // Any kind string is stored as the type; settings default to {}, pos to 1, width and hidden to
  // 0.
  EXPECT_EQ(one("SELECT type||' '||settings||' '||pos||' '||width||' '||hidden FROM columns_ "
                "WHERE id=?1",
                c1),
            "anything {} 1.0 0 0");
  const std::string c2 =
      ok("create_column", {{"boardId", b},
                           {"title", "P"},
                           {"kind", "status"},
                           {"settings", {{"b", {{"y", 1}, {"x", 2}}}, {"a", 1}}}})
          .get<std::string>();
  // Settings are stored as JSON text with object keys sorted at every depth.
  EXPECT_EQ(one("SELECT settings FROM columns_ WHERE id=?1", c2), R"({"a":1,"b":{"x":2,"y":1}})");
  // The second column goes after the first, at pos 2.
  EXPECT_EQ(one("SELECT pos FROM columns_ WHERE id=?1", c2), 2.0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity='column' AND action='create' AND "
                  "board_id=?1",
                  b),
            2);
}

TEST_F(Columns, UpdateAuditsOnlyTheTitle) {
  const std::string c = column(b, "Old");
  ok("update_column", {{"columnId", c},
                       {"title", "New"},
                       {"settings", {{"z", 1}, {"a", nullptr}}},
                       {"width", 240},
                       {"hidden", 1},
                       {"pos", 4.5}});
  EXPECT_EQ(one("SELECT title||' '||settings||' '||width||' '||hidden||' '||pos FROM columns_ "
                "WHERE id=?1",
                c),
            R"(New {"a":null,"z":1} 240 1 4.5)");
  // Of all the fields changed, only the title is audited.
  EXPECT_EQ(one("SELECT group_concat(field||':'||before||'>'||after) FROM audit"), "title:Old>New");
  // A null settings value leaves the stored settings unchanged.
  ok("update_column", {{"columnId", c}, {"settings", nullptr}});
  EXPECT_EQ(one("SELECT settings FROM columns_ WHERE id=?1", c), R"({"a":null,"z":1})");
}

TEST_F(Columns, DeleteKeepsTheCellsInTheSnapshot) {
  const std::string c = column(b, "Est", "numbers", 3);
  sql("UPDATE columns_ SET settings='{\"unit\":\"h\"}', width=120, hidden=1 WHERE id=?1", c);
  // The binned item's cell is still part of the column's data.
  const std::string i1 = item(b), i2 = item(b), i3 = item(b, {.name = "binned", .deleted_at = 9});
  cell(i1, c, "1");
  cell(i2, c, "{\"x\":2}");
  cell(i3, c, "null");

  ok("delete_column", {{"columnId", c}});
  // Every cell of the column is deleted, the binned item's included.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cells WHERE column_id=?1", c), 0);
  const Json entry = ok("audit_log", {{"boardId", b}})[0];
  EXPECT_EQ(entry["after"], "Est");
  const Json snap = Json::parse(entry["before"].get<std::string>());
  EXPECT_EQ(snap.at("cells").size(), 3u);
  Json without_cells = snap;
  without_cells.erase("cells");
  // Apart from the cells, the snapshot holds the column's fields, with the settings kept as a text
  // string.
  EXPECT_EQ(dump(without_cells), R"({"board_id":")" + b + R"(","hidden":1,"id":")" + c +
                                     R"(","kind":"column","pos":3.0,"settings":"{\"unit\":\"h\"}",)"
                                     R"("title":"Est","type":"numbers","width":120})");
  std::set<std::string> cells;
  for (const Json& x : snap.at("cells")) cells.insert(dump(x));
  // Each cell entry keeps the item id and the value as stored text.
  EXPECT_TRUE(cells.count(R"({"item_id":")" + i2 + R"(","value":"{\"x\":2}"})"));

  // Undo restores the column's fields and all three cells.
  EXPECT_EQ(ok("undo_audit", {{"id", entry["id"]}}), "Column restored with its data");
  EXPECT_EQ(one("SELECT title||' '||type||' '||settings||' '||pos||' '||width||' '||hidden FROM "
                "columns_ WHERE id=?1",
                c),
            R"(Est numbers {"unit":"h"} 3.0 120 1)");
  EXPECT_EQ(one("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", i2, c), "{\"x\":2}");
  EXPECT_EQ(count("SELECT COUNT(*) FROM cells WHERE column_id=?1", c), 3);
}

TEST_F(Columns, DeletingAnUnknownColumnWritesNothing) {
  // An unknown column answers null and writes no audit entry.
  EXPECT_TRUE(ok("delete_column", {{"columnId", "nope"}}).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit"), 0);
}

TEST_F(Columns, ReorderIsAllOrNothing) {
  const std::string c1 = column(b, "1", "text", 1), c2 = column(b, "2", "text", 2),
                    c3 = column(b, "3", "text", 3);
  auto positions = [&] {
    return one(
        "SELECT group_concat(pos) FROM (SELECT pos FROM columns_ WHERE id IN (?1,?2,?3) "
        "ORDER BY title)",
        c1, c2, c3);
  };
  // Ids are plain hex and hyphens, so the lists can be written as JSON text.
  auto list = [&](const std::string& text) {
    std::string t = text;
    for (const auto& [k, v] : {std::pair{"C1", c1}, std::pair{"C2", c2}, std::pair{"C3", c3}}) {
      for (size_t at; (at = t.find(k)) != std::string::npos;) t.replace(at, 2, v);
    }
    return Json{{"updates", Json::parse(t)}};
  };
  // Updates naming an unknown id are skipped without error; ordered by title, the positions read 1
  // at 300.5, 2 unchanged, 3 at 100.
  EXPECT_TRUE(ok("reorder_columns", list(R"([["C3",100],["nope",5],["C1",300.5]])")).is_null());
  EXPECT_EQ(positions(), "300.5,2.0,100.0");

  // The trigger makes the second update fail, to show the first update is undone with it.
  sql("CREATE TRIGGER no_999 BEFORE UPDATE OF pos ON columns_ WHEN NEW.pos=999 "
      "BEGIN SELECT RAISE(ABORT,'refused'); END");
  EXPECT_EQ(err("reorder_columns", list(R"([["C1",1],["C2",999]])")), "refused");
  // C1 is still at 300.5, so the failed call changed nothing.
  EXPECT_EQ(positions(), "300.5,2.0,100.0");

  // Each malformed updates value is paired with the argument parser's message for it.
  const struct {
    const char* updates;
    std::string error;
  } refused[] = {
      {R"([["C2",7],["C1",1,2]])", "invalid length 3, expected fewer elements in array"},
      {R"([["C1"]])", "invalid length 1, expected a tuple of size 2"},
      {R"([[]])", "invalid length 0, expected a tuple of size 2"},
      {R"([["C1","x"]])", "invalid type: string \"x\", expected f64"},
      {R"([[5,1]])", "invalid type: integer `5`, expected a string"},
      {R"(["C1"])", "invalid type: string \"" + c1 + "\", expected a tuple of size 2"},
      {R"("x")", "invalid type: string \"x\", expected a sequence"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(err("reorder_columns", list(r.updates)),
              "invalid args `updates` for command `reorder_columns`: " + r.error)
        << r.updates;
  }
  // With no arguments at all, the missing key is reported under the same prefix.
  EXPECT_EQ(err("reorder_columns"),
            "invalid args `updates` for command `reorder_columns`: command reorder_columns "
            "missing required key updates");
  // None of the refused calls moved any column.
  EXPECT_EQ(positions(), "300.5,2.0,100.0");
}

}  // namespace
}  // namespace velora::testing
