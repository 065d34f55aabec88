/*
 * Exercises set_cell and bulk_set_cell through the command layer, checking the stored cell text,
 * the audit rows, the item's updated_at stamp, the search index and the events handed to the
 * automation runner. CellTest builds a board with one status column and one bare item, and
 * stored() reads that item's cell in that column back as raw text. BulkSetTest adds five more
 * items on the same board. Fixture items start with updated_at 10, so the assertions against 10
 * tell which items a command stamped.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class CellTest : public BoardFixture {
 protected:
  // Members are initialised in declaration order (board_id, col, it), which this list follows, so
  // column() and item() can use board_id.
  CellTest()
      : BoardFixture(Items::Bare),
        board_id(board()),
        col(column(board_id, "status", "status")),
        it(item(board_id)) {}
  // Answers the raw text, so comparisons see exactly how the command serialised the value.
  std::optional<std::string> stored() {
    return text_of("SELECT value FROM cells WHERE item_id = ?1 AND column_id = ?2", it, col);
  }
  std::string board_id, col, it;
};

TEST_F(CellTest, StoresCompactTextWithKeysInByteOrderAtEveryLevel) {
  struct Case {
    const char* sent;
    const char* stored;
  };
  // Every case writes the same cell in turn. Whitespace is dropped and object keys are sorted by
  // byte at each depth, while array order stays. In the second case "B" sorts before "a" because
  // uppercase letters have lower byte values, and the object inside the array becomes x then y.
  const Case cases[] = {
      {R"({"text": "Done", "id": 3})", R"({"id":3,"text":"Done"})"},
      {R"({"z": {"b": [ {"y": 1, "x": 2} ], "a": null}, "B": 1, "a": 0})",
       R"({"B":1,"a":0,"z":{"a":null,"b":[{"x":2,"y":1}]}})"},
      {R"("a string in a status column")", R"("a string in a status column")"},
      {R"([3, 1.5, true])", R"([3,1.5,true])"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    ok("set_cell", {{"itemId", it}, {"columnId", col}, {"value", Json::parse(c.sent)}});
    EXPECT_EQ(stored(), c.stored);
  }
  // Null keeps its row, and the search blob carries the stored text.
  EXPECT_EQ(rows("cells"), 1);
  // Only one row exists after five writes. Its search blob is the last stored text, "null",
  // followed by a space.
  EXPECT_EQ(text_of("SELECT blob FROM search WHERE item_id = ?1", it), "null ");
}

TEST_F(CellTest, SetCellLogsTheOldAndNewTextAndAnswersTheRunnersResult) {
  // The runner's canned answer comes back as set_cell's own result, as the check on answer shows.
  runner().answer = {{"fired", {"Notify"}}, {"notifications", {"Sent"}}, {"errors", Json::array()}};
  struct Case {
    const char* name;
    std::optional<std::string> stored_before;  // nullopt: no row
    // Expected audit before text: nullopt when there was no row or the old text did not parse.
    std::optional<std::string> logged_before;
    std::optional<SortedJson> runner_old;
  };
  // The keys-out-of-order case shows the old text is re-serialised, sorted and compact, before it
  // is logged. The same-value case shows set_cell still writes, logs and fires when nothing
  // changes.
  const Case cases[] = {
      {"no row", std::nullopt, std::nullopt, std::nullopt},
      {"not JSON", "{broken", std::nullopt, std::nullopt},
      {"keys out of order", R"({ "text":"Old", "id":1 })", R"({"id":1,"text":"Old"})",
       SortedJson{{"id", 1}, {"text", "Old"}}},
      {"same value", R"({"id":2,"text":"New"})", R"({"id":2,"text":"New"})",
       SortedJson{{"id", 2}, {"text", "New"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no cells, no audit rows, a stamp of 10 and no recorded events, so the
    // counts below apply to that case alone.
    sql("DELETE FROM cells");
    sql("DELETE FROM audit");
    sql("UPDATE items SET updated_at = 10");
    runner().events.clear();
    if (c.stored_before) {
      sql("INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, ?3)", it, col,
          *c.stored_before);
    }
    const Json value = {{"text", "New"}, {"id", 2}};
    const Json answer = ok("set_cell", {{"itemId", it}, {"columnId", col}, {"value", value}});
    EXPECT_EQ(dump(answer), R"({"fired":["Notify"],"notifications":["Sent"],"errors":[]})");

    EXPECT_GT(*int_of("SELECT updated_at FROM items WHERE id = ?1", it), 10);
    ASSERT_EQ(rows("audit"), 1);
    // Joining the audit fields with | checks them in one comparison: entity item, action update,
    // field set to the column id, and after holding the new value with sorted keys.
    EXPECT_EQ(text_of("SELECT board_id || '|' || entity || '|' || entity_id || '|' || action || "
                      "'|' || field || '|' || after FROM audit"),
              board_id + "|item|" + it + "|update|" + col + R"(|{"id":2,"text":"New"})");
    EXPECT_EQ(text_of("SELECT before FROM audit"), c.logged_before);

    ASSERT_EQ(runner().events.size(), 1u);
    const AutomationEvent& ev = runner().events[0];
    EXPECT_EQ(ev.board_id, board_id);
    EXPECT_EQ(ev.event, "column_changed");
    EXPECT_EQ(ev.item_id, it);
    EXPECT_EQ(ev.column_id, col);
    EXPECT_EQ(ev.old_value.has_value(), c.runner_old.has_value());
    if (ev.old_value && c.runner_old) {
      EXPECT_EQ(SortedJson(*ev.old_value), *c.runner_old);
    }
    EXPECT_EQ(ev.new_value, value);
  }
}

TEST_F(CellTest, SetCellWithAMissingItemOrColumnWritesNothing) {
  const CommandResult no_item =
      call("set_cell", {{"itemId", "nope"}, {"columnId", col}, {"value", 1}});
  // A missing item fails on a row lookup and a missing column fails on the cells foreign key. The
  // checks that follow show neither left a cell, an audit row, a new stamp or a runner event.
  EXPECT_EQ(no_item.error(), "Query returned no rows");
  const CommandResult no_column =
      call("set_cell", {{"itemId", it}, {"columnId", "nope"}, {"value", 1}});
  EXPECT_EQ(no_column.error(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(rows("cells"), 0);
  EXPECT_EQ(rows("audit"), 0);
  EXPECT_EQ(*int_of("SELECT updated_at FROM items WHERE id = ?1", it), 10);
  EXPECT_TRUE(runner().events.empty());
  // The value key must be present, though null is a value.
  EXPECT_EQ(call("set_cell", {{"itemId", it}, {"columnId", col}}).error(),
            "invalid args `value` for command `set_cell`: command set_cell missing required key "
            "value");
}

TEST_F(CellTest, SetCellOnARecycledItemWritesButKeepsItOutOfTheIndex) {
  sql("UPDATE items SET deleted_at = 5 WHERE id = ?1", it);
  ok("set_cell", {{"itemId", it}, {"columnId", col}, {"value", "x"}});
  EXPECT_EQ(stored(), R"("x")");
  EXPECT_EQ(rows("audit"), 1);
  EXPECT_EQ(runner().events.size(), 1u);
  // A recycled item still gets its cell, its audit row and its runner event, but no search row.
  EXPECT_FALSE(has_search_row(it));
}

TEST_F(CellTest, SetCellAcceptsAColumnOfAnotherBoard) {
  const std::string other_col = column(board("Other"), "text", "text");
  // Nothing ties the column to the item's board, so the cell is stored under the other board's
  // column.
  ok("set_cell", {{"itemId", it}, {"columnId", other_col}, {"value", 7}});
  EXPECT_EQ(text_of("SELECT value FROM cells WHERE column_id = ?1", other_col), "7");
}

class BulkSetTest : public CellTest {
 protected:
  // Runs after CellTest's constructor, so the status column and the item held in it already exist.
  // These five items are separate from that one.
  BulkSetTest() {
    for (int i = 0; i < 5; ++i)
      items.push_back(item(board_id, {.name = "Item " + std::to_string(i)}));
  }
  std::vector<std::string> items;
};

TEST_F(BulkSetTest, AMissingThirdItemRollsBackEverything) {
  // The tests expect the runner to leave one settings row with a rule: key per event it handles,
  // so counting those rows shows whether its writes survived.
  runner().write_marker = true;
  sql("INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, '\"old\"')", items[0], col);
  std::vector<std::string> ids = items;
  // Only the third id names no item, so the first two would succeed on their own. The checks below
  // show the whole batch is undone: cells, stamps, audit rows, runner writes and search rows.
  ids[2] = "missing";
  const CommandResult r =
      call("bulk_set_cell",
           {{"boardId", board_id}, {"itemIds", ids}, {"columnId", col}, {"value", {{"id", 1}}}});
  EXPECT_EQ(r.error(), "FOREIGN KEY constraint failed");

  EXPECT_EQ(rows("cells"), 1);
  EXPECT_EQ(text_of("SELECT value FROM cells"), R"("old")");
  EXPECT_EQ(rows("items WHERE updated_at <> 10"), 0);
  EXPECT_EQ(rows("audit"), 0);
  EXPECT_EQ(rows("settings WHERE key LIKE 'rule:%'"), 0);
  EXPECT_EQ(rows("search"), 0);
}

TEST_F(BulkSetTest, WritesEveryChangedCellInOrderAndKeepsTheIndexCurrent) {
  runner().write_marker = true;
  sql("INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, 'not json')", items[0], col);
  const std::string after = R"({"id":3,"text":"Shipped"})";
  sql("INSERT INTO cells(item_id, column_id, value) VALUES (?1, ?2, ?3)", items[2], col, after);
  // items[1] twice and items[2] already holding the value: neither the repeat nor the
  // unchanged cell is counted, logged, stamped or offered to the rules.
  const std::vector<std::string> ids = {items[0], items[1], items[1], items[2]};
  const Json value = {{"text", "Shipped"}, {"id", 3}};
  // Answers 2. items[0] changes from its non-JSON text and items[1] gets its first cell. The
  // repeated items[1] is skipped, and so is items[2], which already holds the same canonical text.
  EXPECT_EQ(ok("bulk_set_cell",
               {{"boardId", board_id}, {"itemIds", ids}, {"columnId", col}, {"value", value}}),
            2);

  // Three cells hold the value: the two written and items[2]'s untouched one.
  EXPECT_EQ(rows(R"(cells WHERE value = '{"id":3,"text":"Shipped"}')"), 3);
  EXPECT_EQ(rows("items WHERE updated_at <> 10"), 2);
  // Both stamped items share a single timestamp.
  EXPECT_EQ(*int_of("SELECT COUNT(DISTINCT updated_at) FROM items WHERE updated_at <> 10"), 1);

  // Entries: the stored text as it was (not JSON kept verbatim), then none.
  auto db_rows = [&](int64_t n) {
    // Reads the n-th audit row in id order, printing a NULL before as the text NULL.
    return text_of(
        "SELECT entity_id || '|' || action || '|' || IFNULL(before, 'NULL') FROM audit "
        "ORDER BY id LIMIT 1 OFFSET ?1",
        n);
  };
  // set_cell logs no before for unparseable text, but bulk_set_cell logs it verbatim.
  EXPECT_EQ(db_rows(0), items[0] + "|bulk_set|not json");
  EXPECT_EQ(db_rows(1), items[1] + "|bulk_set|NULL");
  EXPECT_EQ(rows("audit"), 2);
  EXPECT_EQ(rows("audit WHERE board_id = '" + board_id + "' AND after = '" + after + "'"), 2);

  ASSERT_EQ(runner().events.size(), 2u);
  // Neither changed cell held a parseable value, so neither event carries an old value.
  EXPECT_EQ(runner().events[0].old_value, std::nullopt);
  EXPECT_EQ(runner().events[1].old_value, std::nullopt);
  EXPECT_EQ(rows("settings WHERE key LIKE 'rule:%'"), 2);

  // The changed items are found by their new text at once.
  const Json hits = ok("search_items", {{"query", "Shipped"}});
  EXPECT_EQ(hits.size(), 2u);  // items[2]'s stored cell was never indexed by the fixture
}

TEST_F(BulkSetTest, AnEmptyListWritesNothing) {
  // An empty id list succeeds with a count of 0, even with a null value.
  EXPECT_EQ(ok("bulk_set_cell", {{"boardId", board_id},
                                 {"itemIds", Json::array()},
                                 {"columnId", col},
                                 {"value", nullptr}}),
            0);
  EXPECT_EQ(rows("cells"), 0);
  EXPECT_EQ(rows("audit"), 0);
}

}  // namespace
}  // namespace velora::testing
