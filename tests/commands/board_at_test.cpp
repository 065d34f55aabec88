/*
 * Tests board_at, which answers a board's items and cells as they stood at a chosen time by
 * undoing the audit rows written after it. Each helper runs a real command and at once rewrites
 * that command's fresh audit rows to a small chosen time, so every step has a known instant. The
 * first test replays a whole history and checks names, cells, counts and rewound rows at each
 * instant. The other tests write audit rows directly, to cover group moves, entries that change
 * nothing and rows the log cannot place.
 */
#include <map>

#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

using Cells = std::map<std::pair<std::string, std::string>, std::string>;  // (item, column)

class BoardAtTest : public BoardFixture {
 protected:
  BoardAtTest()
      : board_id(board()),
        g(group(board_id)),
        c1(column(board_id, "Notes")),
        c2(column(board_id, "More")) {}

  // Stamps the rows the last command wrote with a small time of our choosing.
  void stamp(int64_t ts) { sql("UPDATE audit SET ts=?1 WHERE ts > 100000000", ts); }
  // Stamping has to follow each command before the next one runs: stamp relabels every row still
  // carrying a large clock time, so two commands stamped together would share one instant.
  std::string create(const std::string& name, int64_t ts) {
    const std::string id =
        ok("create_item", {{"boardId", board_id}, {"groupId", g}, {"name", name}})
            .get<std::string>();
    stamp(ts);
    return id;
  }
  void set(const std::string& item, const std::string& column, const Json& v, int64_t ts) {
    ok("set_cell", {{"itemId", item}, {"columnId", column}, {"value", v}});
    stamp(ts);
  }
  // Expects success, so a failing board_at is reported here and the caller receives null.
  Json at(int64_t ts) { return ok("board_at", {{"boardId", board_id}, {"ts", ts}}); }

  static std::map<std::string, std::string> names_of(const Json& r) {
    std::map<std::string, std::string> out;
    // Keyed by item id; each row's name is taken as a string.
    for (const Json& i : r["items"]) out[i["id"].get<std::string>()] = i["name"].get<std::string>();
    return out;
  }
  static Cells cells_of(const Json& r) {
    Cells out;
    for (const Json& c : r["cells"]) {
      // Values are kept as dumped JSON text, so the string one compares as "one" with its quotes
      // and the number 7 compares as 7.
      out[{c["item_id"].get<std::string>(), c["column_id"].get<std::string>()}] = dump(c["value"]);
    }
    return out;
  }

  std::string board_id, g, c1, c2;
};

TEST_F(BoardAtTest, RewindsCreatesRenamesCellEditsDeletesAndTheirBulkForms) {
  const std::string a = create("Alpha", 1000);
  set(a, c1, "one", 2000);
  ok("update_item", {{"itemId", a}, {"name", "Alpha 2"}});
  stamp(3000);
  const std::string b = create("Beta", 4000);
  set(a, c1, "two", 5000);
  // One command and one stamp, so the cells of both a and b change at 6000.
  ok("bulk_set_cell",
     {{"boardId", board_id}, {"itemIds", {a, b}}, {"columnId", c1}, {"value", "bulk"}});
  stamp(6000);
  // The rename follows the bulk edit, so at 7000 only a's name differs from 6000.
  ok("update_item", {{"itemId", a}, {"name", "Alpha 3"}});
  stamp(7000);
  ok("delete_item", {{"itemId", b}});
  stamp(8000);
  const std::string c = create("Gamma", 9000);
  set(c, c2, 7, 9500);
  // The bulk form of delete, checked by the 10000 case dropping a and its cell.
  ok("bulk_delete_items", {{"itemIds", {a}}});
  stamp(10000);
  // Proves every row was stamped, so no audit row keeps a clock time that the cases below would
  // rewind at every instant.
  ASSERT_EQ(rows("audit WHERE ts > 100000000"), 0);
  // The log's full size, against which asking before everything is checked.
  const int64_t entries = rows("audit");

  struct Case {
    int64_t ts;
    std::map<std::string, std::string> names;
    Cells cells;
  };
  // Each case lists what must be visible at ts: at 8000 b's delete is in force, so only a remains,
  // with its bulk cell; at 7000 b and its cell are still there.
  const Case cases[] = {
      {500, {}, {}},
      {1000, {{a, "Alpha"}}, {}},
      {2000, {{a, "Alpha"}}, {{{a, c1}, R"("one")"}}},
      {3000, {{a, "Alpha 2"}}, {{{a, c1}, R"("one")"}}},
      {4000, {{a, "Alpha 2"}, {b, "Beta"}}, {{{a, c1}, R"("one")"}}},
      {5000, {{a, "Alpha 2"}, {b, "Beta"}}, {{{a, c1}, R"("two")"}}},
      {6000, {{a, "Alpha 2"}, {b, "Beta"}}, {{{a, c1}, R"("bulk")"}, {{b, c1}, R"("bulk")"}}},
      {7000, {{a, "Alpha 3"}, {b, "Beta"}}, {{{a, c1}, R"("bulk")"}, {{b, c1}, R"("bulk")"}}},
      {8000, {{a, "Alpha 3"}}, {{{a, c1}, R"("bulk")"}}},
      {9000, {{a, "Alpha 3"}, {c, "Gamma"}}, {{{a, c1}, R"("bulk")"}}},
      {9500, {{a, "Alpha 3"}, {c, "Gamma"}}, {{{a, c1}, R"("bulk")"}, {{c, c2}, "7"}}},
      {10000, {{c, "Gamma"}}, {{{c, c2}, "7"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ts);
    const Json r = at(k.ts);
    EXPECT_EQ(names_of(r), k.names);
    EXPECT_EQ(cells_of(r), k.cells);
    EXPECT_EQ(r["count"], r["items"].size());
    // The rewound count is every audit row strictly later than the instant; at 10000 that is zero.
    EXPECT_EQ(r["rewound"], count("SELECT COUNT(*) FROM audit WHERE ts > ?1", k.ts));
    EXPECT_EQ(r["as_of"], k.ts);
    for (const Json& i : r["items"]) EXPECT_EQ(i["group_id"], g);
  }
  // At 500 every entry lies after the instant, so all of them are rewound.
  EXPECT_EQ(at(500)["rewound"], entries);
}

// The moved item's row records its group before the move as g, so asking at 1000 puts it back
// there. The older item's row has no earlier group, so it stays in done at every instant.
TEST_F(BoardAtTest, ARulesMoveBetweenGroupsPutsTheItemBackInTheGroupItLeft) {
  const std::string done = group(board_id, "Done", 2);
  const std::string moved = item(board_id, {.group = done, .name = "Moved"});
  const std::string older = item(board_id, {.group = done, .name = "Moved long ago"});
  audit(board_id, "item", moved, "update", "group_id", g, done, 2000);
  audit(board_id, "item", older, "update", "group_id", std::nullopt, done, 2000);
  const auto groups = [&](int64_t ts) {
    std::map<std::string, std::string> out;
    const Json past = at(ts);
    for (const Json& i : past["items"]) out[i["name"]] = i["group_id"];
    return out;
  };
  EXPECT_EQ(groups(1000),
            (std::map<std::string, std::string>{{"Moved", g}, {"Moved long ago", done}}));
  EXPECT_EQ(groups(3000),
            (std::map<std::string, std::string>{{"Moved", done}, {"Moved long ago", done}}));
}

// Writes log rows straight into audit at 2000 and asks at 1000. Only some of them change or count.
// Also covers a bad cell, an item with no group, an unknown board and a fractional time.
TEST_F(BoardAtTest, EntriesThatChangeNothingAndRowsTheLogCannotPlace) {
  const std::string live = item(board_id, {.group = g, .name = "Live"});
  const std::string loose = item(board_id, {.name = "No group"});
  const std::string binned = item(board_id, {.name = "Binned", .deleted_at = 50});
  cell(live, c1, "{broken");
  cell(live, c2, R"({"b":1,"a":[true]})");
  const std::string purged = "purged-item";
  struct Entry {
    std::string id, action;
    OptStr field, before;
    std::string entity = "item";
    std::string board = "";
  };
  const Entry entries[] = {
      {live, "update", "name", std::nullopt},  // counts, changes nothing
      {live, "update", std::nullopt, "x"},     // no field: not counted
      {live, "update", "", "x"},               // empty field: not counted
      {live, "restore", std::nullopt, std::nullopt},
      {live, "undo", c1, "\"undone\""},
      {live, "update", c1, "\"old\"", "group"},  // not an item entry
      {live, "update", c1, "\"elsewhere\"", "item", "other-board"},
      {purged, "delete", std::nullopt, std::nullopt},  // deleted then purged: no name row
      {purged, "update", c1, "\"ghost\""},
  };
  for (const Entry& e : entries) {
    audit(e.board.empty() ? board_id : e.board, e.entity, e.id, e.action, e.field, e.before,
          std::nullopt, 2000);
  }
  const Json r = at(1000);
  EXPECT_EQ(names_of(r), (std::map<std::string, std::string>{{live, "Live"}, {loose, "No group"}}));
  // The unreadable cell comes back as null and the other keeps its stored key order. None of the
  // logged before values lands on live's cells.
  EXPECT_EQ(cells_of(r), (Cells{{{live, c1}, "null"}, {{live, c2}, R"({"b":1,"a":[true]})"}}));
  // Only three of the nine entries count as rewound; the notes beside the entries mark several
  // that do not.
  EXPECT_EQ(r["rewound"], 3);
  for (const Json& i : r["items"])
    EXPECT_EQ(i["group_id"], i["id"] == live ? Json(g) : Json(nullptr));

  // Deleted after the instant: back, under its name then.
  audit(board_id, "item", binned, "delete", std::nullopt, std::nullopt, std::nullopt, 3000);
  // binned was deleted at 50, but its delete is logged at 3000. At 1000 the delete and the 2500
  // rename are both undone, so it returns under its first name. At 3000 neither is undone, so it
  // stays out.
  audit(board_id, "item", binned, "update", "name", "Binned at first", std::nullopt, 2500);
  EXPECT_EQ(names_of(at(1000))[binned], "Binned at first");
  EXPECT_EQ(names_of(at(3000)).count(binned), 0u);

  // An unknown board is not an error: board_at answers an empty board with the requested instant.
  const Json none = ok("board_at", {{"boardId", "no-such-board"}, {"ts", 0}});
  EXPECT_EQ(
      dump(none),
      R"({"as_of":0,"board_id":"no-such-board","cells":[],"count":0,"items":[],"rewound":0})");
  // The time must be a whole number; 1.5 is refused.
  EXPECT_FALSE(call("board_at", {{"boardId", board_id}, {"ts", 1.5}}).ok());
}

}  // namespace
}  // namespace velora::testing
