#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class SearchTest : public BoardFixture {
 protected:
  SearchTest() : board_id(board("Alpha")), status(column(board_id, "status", "status")) {
    date = column(board_id, "date", "date");
    report = create("Quarterly report");
    budget = create("Budget review");
    ok("set_cell",
       {{"itemId", report}, {"columnId", status}, {"value", {{"id", 1}, {"text", "In progress"}}}});
    ok("set_cell", {{"itemId", budget}, {"columnId", date}, {"value", {{"date", 1700000000000}}}});
  }
  std::string create(const std::string& name, const std::string& board = "") {
    return ok("create_item", {{"boardId", board.empty() ? board_id : board}, {"name", name}})
        .get<std::string>();
  }
  std::set<std::string> names(const Json& args) {
    std::set<std::string> out;
    for (const Json& hit : ok("search_items", args)) out.insert(hit["name"].get<std::string>());
    return out;
  }
  std::string board_id, status, date, report, budget;
};

TEST_F(SearchTest, ReadsTheQueryAsWholeWordsWithAPrefixLastWord) {
  using Names = std::set<std::string>;
  struct Case {
    const char* query;
    Names found;
  };
  const Case cases[] = {
      {"Quart", {"Quarterly report"}},
      {"quarterly REP", {"Quarterly report"}},
      {"Quart rep", {}},  // only the last word is a prefix
      {"report Quarterly", {"Quarterly report"}},
      {"progress", {"Quarterly report"}},  // a cell's text
      {"date", {"Budget review"}},         // a key name inside a cell's text
      {"text", {"Quarterly report"}},
      {R"("Quarterly" "rep)", {"Quarterly report"}},  // quotes read as spaces
      {"budget OR quarterly", {"Quarterly report", "Budget review"}},
      {"review NOT budget", {}},
      // What the engine cannot parse is no hit and no error; nothing reaches SQL as text.
      {"(", {}},
      {"report AND", {}},
      {"x'); DROP TABLE items; --", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(names({{"query", c.query}}), c.found);
  }
  EXPECT_EQ(rows("items"), 2);
}

TEST_F(SearchTest, HitsCarryTheBoardAndTheCurrentNames) {
  sql("UPDATE boards SET name = 'Renamed' WHERE id = ?1", board_id);
  const Json hits = ok("search_items", {{"query", "Budget"}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(dump(hits[0]), dump(Json{{"board_id", board_id},
                                     {"board_name", "Renamed"},
                                     {"item_id", budget},
                                     {"name", "Budget review"}}));
}

TEST_F(SearchTest, FiltersByBoardAndStopsAtOneHundred) {
  const std::string other = board("Beta");
  for (int i = 0; i < 60; ++i) create("Widget " + std::to_string(i), other);
  for (int i = 0; i < 60; ++i) create("Widget " + std::to_string(i));

  EXPECT_EQ(ok("search_items", {{"query", "widget"}}).size(), 100u);
  EXPECT_EQ(ok("search_items", {{"query", "widget"}, {"boardId", nullptr}}).size(), 100u);
  const Json mine = ok("search_items", {{"query", "widget"}, {"boardId", other}});
  EXPECT_EQ(mine.size(), 60u);
  EXPECT_TRUE(
      std::all_of(mine.begin(), mine.end(), [&](const Json& h) { return h["board_id"] == other; }));
}

TEST_F(SearchTest, NeverFindsRecycledItemsOrItemsOfDeletedBoards) {
  // A row that outlived its item's deletion is still not a hit.
  sql("UPDATE items SET deleted_at = 5 WHERE id = ?1", report);
  ASSERT_TRUE(has_search_row(report));
  EXPECT_EQ(names({{"query", "Quarterly"}}), std::set<std::string>{});

  EXPECT_EQ(names({{"query", "Budget"}}), std::set<std::string>{"Budget review"});
  sql("UPDATE boards SET deleted_at = 5 WHERE id = ?1", board_id);
  EXPECT_EQ(names({{"query", "Budget"}}), std::set<std::string>{});
}

TEST_F(SearchTest, CountsUpdatesPerItemOfTheBoard) {
  EXPECT_EQ(dump(ok("update_counts", {{"boardId", board_id}})), "{}");
  const std::string other_item = create("Elsewhere", board("Other"));
  sql("UPDATE items SET deleted_at = 5 WHERE id = ?1", budget);  // still counted
  int n = 0;
  for (const std::string& id : {report, report, budget, other_item}) {
    sql("INSERT INTO updates_(id, item_id, body, created_at) VALUES (?1, ?2, 'x', 1)",
        "u" + std::to_string(n++), id);
  }
  EXPECT_EQ(SortedJson(ok("update_counts", {{"boardId", board_id}})),
            (SortedJson{{report, 2}, {budget, 1}}));
}

// Many items refreshed at once leave each the row a single refresh would: its name and its
// cells' texts in key order, one row for an id listed twice, none for a recycled or unknown id.
TEST_F(SearchTest, RefreshingManyItemsMatchesRefreshingEachAlone) {
  const std::string gone = create("Recycled plan");
  ok("set_cell", {{"itemId", report}, {"columnId", date}, {"value", {{"date", 1}}}});
  // Written behind the index's back, so only a refresh brings the rows up to date.
  sql("UPDATE items SET name = 'Annual report' WHERE id = ?1", report);
  sql("UPDATE cells SET value = '\"Edited\"' WHERE item_id = ?1 AND column_id = ?2", budget, date);
  sql("UPDATE items SET deleted_at = 5 WHERE id = ?1", gone);
  const std::string blob_sql = "SELECT name || '|' || blob FROM search WHERE item_id = ?1";

  const std::vector<std::string> ids{report, budget, report, gone, "no-such-item"};
  {
    auto db = app->db->lock();
    const std::vector<std::string_view> views(ids.begin(), ids.end());
    refresh_search_rows(*db, views);
  }
  const OptStr report_row = text_of(blob_sql, report), budget_row = text_of(blob_sql, budget);
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE item_id = ?1", report), 1);
  EXPECT_FALSE(has_search_row(gone));
  ASSERT_TRUE(report_row && budget_row);
  EXPECT_NE(budget_row->find("\"Edited\" "), std::string::npos) << *budget_row;
  EXPECT_EQ(names({{"query", "annual"}}), std::set<std::string>{"Annual report"});
  EXPECT_EQ(names({{"query", "quarterly OR recycled"}}), std::set<std::string>{});

  for (const std::string& id : {report, budget}) {
    auto db = app->db->lock();
    refresh_search_index(*db, id);
  }
  EXPECT_EQ(text_of(blob_sql, report), report_row);
  EXPECT_EQ(text_of(blob_sql, budget), budget_row);
}

// A refresh long enough to change the engine's settings while it writes: rows listed in any
// order, twice, recycled or unknown end as refreshing each alone leaves them, the index passes
// its own check, and its stored settings are what they were, inside a transaction or not.
TEST_F(SearchTest, ALongRefreshLeavesTheRowsAndTheIndexSettingsAsTheyWere) {
  std::vector<std::string> ids{report, budget};
  for (int i = 0; i < 600; ++i) ids.push_back(create("Task " + std::to_string(i)));
  sql("UPDATE items SET deleted_at = 5 WHERE id = ?1", ids[7]);
  sql("INSERT INTO search(search, rank) VALUES ('automerge', 8)");  // kept as it is
  const std::string settings_sql =
      "SELECT group_concat(k || '=' || v, ' ') FROM (SELECT k, v FROM search_config ORDER BY k)";
  const OptStr settings = text_of(settings_sql);
  const std::string rows_sql =
      "SELECT group_concat(rowid || ':' || name || '|' || blob, char(10)) "
      "FROM (SELECT rowid, name, blob FROM search ORDER BY rowid)";
  std::vector<std::string_view> views(ids.rbegin(), ids.rend());
  views.push_back(ids[3]);
  views.push_back("no-such-item");

  for (const bool in_transaction : {true, false}) {
    SCOPED_TRACE(in_transaction);
    const std::string word = in_transaction ? "First" : "Second";
    // Written behind the index's back, so only a refresh brings the rows up to date.
    sql("UPDATE items SET name = ?2 || ' ' || rowid WHERE board_id = ?1", board_id, word);
    {
      auto db = app->db->lock();
      std::optional<Tx> tx;
      if (in_transaction) tx.emplace(*db);
      refresh_search_rows(*db, views);
      if (tx) tx->commit();
    }
    EXPECT_EQ(text_of(settings_sql), settings);
    EXPECT_NO_THROW(sql("INSERT INTO search(search) VALUES ('integrity-check')"));
    EXPECT_EQ(rows("search"), 601);
    EXPECT_FALSE(has_search_row(ids[7]));
    EXPECT_EQ(ok("search_items", {{"query", word}}).size(), 100u);
    EXPECT_EQ(names({{"query", "First AND Second"}}), std::set<std::string>{});

    const OptStr refreshed = text_of(rows_sql);
    for (const std::string& id : ids) {
      auto db = app->db->lock();
      refresh_search_index(*db, id);
    }
    EXPECT_EQ(text_of(rows_sql), refreshed);
  }
}

}  // namespace
}  // namespace velora::testing
