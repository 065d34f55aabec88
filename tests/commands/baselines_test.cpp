/*
 * Checks the save, list and delete baseline commands by reading the baselines, baseline_items and
 * audit tables directly. A baseline records the board's chosen date column and, for each live item
 * of that board, its name, start and end, status and a fields object of stored cell texts. The
 * tests cover which column is chosen and what is stored for full, bare and date-only items. They
 * also check that a failed capture or delete leaves nothing partial, and how baselines are listed.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

// The expected fields text below embeds these same digits inside the recorded timeline cell.
constexpr int64_t kMar5 = 1'772'668'800'000;   // 2026-03-05 00:00 UTC
constexpr int64_t kMar19 = 1'773'878'400'000;  // 2026-03-19 00:00 UTC

class BaselineTest : public BoardFixture {
 protected:
  BaselineTest() : board_id(board()) {}

  // A column with a chosen id, so the byte order of recorded cells is known.
  void named_column(const std::string& id, const std::string& type, double pos,
                    const std::string& on_board = "") {
    // The title equals the id; on_board defaults to the fixture board.
    sql("INSERT INTO columns_(id,board_id,title,type,settings,pos,width) VALUES "
        "(?1,?2,?3,?4,'{}',?5,0)",
        id, on_board.empty() ? board_id : on_board, id, type, pos);
  }
  // Extra arguments override or extend the defaults, e.g. {"name":"  "} replaces the name and
  // {"note":...} adds a note.
  std::string save(const Json& extra = Json::object()) {
    Json args = {{"boardId", board_id}, {"name", "Sprint review"}};
    args.update(extra);
    return ok("save_baseline", args).get<std::string>();
  }
  std::string board_id;
};

TEST_F(BaselineTest, TakesDatesFromTheFirstTimelineElseTheFirstDateColumn) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, std::string, double>> columns;  // id, type, pos
    std::string chosen;
  };
  // Among date columns, the lowest position wins (d-early at 2). A timeline beats a date column at
  // a lower position, and of two timelines the lower position wins.
  const Case cases[] = {
      {"dates only, by position", {{"d-late", "date", 5}, {"d-early", "date", 2}}, "d-early"},
      {"a timeline wins whatever its place",
       {{"d-first", "date", 1}, {"t-late", "timeline", 9}, {"t-later", "timeline", 10}},
       "t-late"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh board per case, so earlier cases' columns don't sway the choice.
    board_id = board();
    for (const auto& [id, type, pos] : c.columns) named_column(id, type, pos);
    const std::string id = save();
    EXPECT_EQ(text_of("SELECT column_id FROM baselines WHERE id=?1", id), c.chosen);
  }

  // No date-bearing column: refused, nothing written.
  board_id = board();
  named_column("s-only", "status", 1);
  // Audit is cleared first, so the zero count below shows that the refused save wrote no audit
  // entry.
  sql("DELETE FROM audit");
  EXPECT_EQ(err("save_baseline", {{"boardId", board_id}, {"name", "x"}}),
            "This board has no timeline or date column to baseline.");
  EXPECT_EQ(rows("baselines WHERE board_id='" + board_id + "'"), 0);
  EXPECT_EQ(rows("audit"), 0);
}

TEST_F(BaselineTest, RecordsEachLiveItemsDatesStatusAndStoredCells) {
  named_column("c-time", "timeline", 1);
  named_column("c-status", "status", 2);
  named_column("c-text", "text", 3);
  named_column("C-upper", "text", 4);
  named_column("c-null", "text", 5);
  named_column("c-blank", "text", 6);
  const std::string timeline =
      R"({"from":)" + std::to_string(kMar5) + R"(,"to":)" + std::to_string(kMar19) + "}";

  const std::string full = item(board_id, {.name = "Full"});
  cell(full, "c-time", timeline);
  cell(full, "c-status", R"({"id":1,"text":"Blocked"})");
  cell(full, "c-text", R"("say \"hi\"")");
  cell(full, "C-upper", "42");
  cell(full, "c-null", "null");  // JSON null is a value and is kept
  // Whitespace-only text, including a no-break space, is left out of the recorded fields, as
  // Full's expected fields show.
  cell(full, "c-blank", " \u00a0 ");
  const std::string bare = item(board_id, {.name = "Bare"});
  const std::string dated = item(board_id, {.name = "Dated"});
  cell(dated, "c-time", R"({"date":)" + std::to_string(kMar5) + "}");
  cell(dated, "c-status", R"({"id":2})");
  // The deleted item and the other board's item are not recorded, which leaves three rows: Full,
  // Bare and Dated.
  item(board_id, {.name = "Binned", .deleted_at = 5});
  const std::string other = board();
  named_column("o-time", "timeline", 1, other);
  item(other, {.name = "Elsewhere"});

  const std::string id = save({{"note", "after kickoff"}});
  EXPECT_EQ(text_of("SELECT board_id||'|'||name||'|'||note||'|'||column_id FROM baselines"),
            board_id + "|Sprint review|after kickoff|c-time");
  EXPECT_GT(*int_of("SELECT created_at FROM baselines"), 1'700'000'000'000);
  EXPECT_EQ(rows("baseline_items"), 3);

  struct Expect {
    std::string item;
    std::string name;
    std::optional<int64_t> start, end;
    OptStr status;
    std::string fields;
  };
  // Fields are keyed by column id in byte order ("C-upper" before the lowercase keys), each value
  // a cell's stored text as a JSON string. Full's status is recorded as its text "Blocked",
  // Dated's textless status as its stored text, and a date-only timeline gives equal start and
  // end.
  const Expect expects[] = {
      {full, "Full", kMar5, kMar19, "Blocked",
       R"({"C-upper":"42","c-null":"null","c-status":"{\"id\":1,\"text\":\"Blocked\"}",)"
       R"("c-text":"\"say \\\"hi\\\"\"","c-time":")" +
           std::string(R"({\"from\":1772668800000,\"to\":1773878400000})") + "\"}"},
      {bare, "Bare", std::nullopt, std::nullopt, std::nullopt, "{}"},
      {dated, "Dated", kMar5, kMar5, R"({"id":2})",
       R"({"c-status":"{\"id\":2}","c-time":"{\"date\":1772668800000}"})"},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.name);
    const std::string where = " FROM baseline_items WHERE baseline_id=?1 AND item_id=?2";
    EXPECT_EQ(text_of("SELECT name" + where, id, e.item), e.name);
    EXPECT_EQ(int_of("SELECT start_ms" + where, id, e.item), e.start);
    EXPECT_EQ(int_of("SELECT end_ms" + where, id, e.item), e.end);
    EXPECT_EQ(text_of("SELECT status" + where, id, e.item), e.status);
    EXPECT_EQ(text_of("SELECT fields" + where, id, e.item), e.fields);
  }
  EXPECT_EQ(text_of("SELECT entity||'|'||entity_id||'|'||action||'|'||after FROM audit WHERE "
                    "board_id=?1",
                    board_id),
            "baseline|" + id + "|create|Sprint review (3 items)");
}

TEST_F(BaselineTest, NamesAreKeptAsGivenAndAnEmptyBoardGivesNoItems) {
  named_column("c-date", "date", 1);
  const std::string id = save({{"name", "  "}, {"note", nullptr}});
  // SQLite's || yields NULL when an operand is NULL, so "  |" shows the null note was stored as
  // empty text and the name was not trimmed.
  EXPECT_EQ(text_of("SELECT name||'|'||note FROM baselines WHERE id=?1", id), "  |");
  EXPECT_EQ(rows("baseline_items"), 0);
  // The audit text is the name, a space and the item count, hence three spaces before the
  // parenthesis.
  EXPECT_EQ(text_of("SELECT after FROM audit WHERE entity='baseline'"), "   (0 items)");
}

TEST_F(BaselineTest, AFailedCaptureLeavesNothingBehind) {
  named_column("c-time", "timeline", 1);
  item(board_id, {.name = "Fine", .pos = 1});
  item(board_id, {.name = "Boom", .pos = 2});
  item(board_id, {.name = "Also fine", .pos = 3});
  // The trigger aborts the middle item's insert after Fine is already written, so the zero counts
  // below show that the whole capture is undone, including the baseline row and audit entry.
  sql("CREATE TRIGGER boom BEFORE INSERT ON baseline_items WHEN NEW.name='Boom' "
      "BEGIN SELECT RAISE(ABORT, 'disk is on fire'); END");
  EXPECT_EQ(err("save_baseline", {{"boardId", board_id}, {"name", "B1"}}), "disk is on fire");
  EXPECT_EQ(rows("baselines"), 0);
  EXPECT_EQ(rows("baseline_items"), 0);
  EXPECT_EQ(rows("audit"), 0);
}

TEST_F(BaselineTest, ListsNewestFirstWithItemCounts) {
  named_column("c-date", "date", 1);
  EXPECT_EQ(ok("list_baselines", {{"boardId", board_id}}), Json::array());
  const std::string empty = save({{"name", "Empty"}});
  item(board_id);
  item(board_id);
  const std::string two = save({{"name", "Two"}, {"note", "n"}});
  // Fixed created_at values make the newest-first order certain.
  sql("UPDATE baselines SET created_at = 100 WHERE id=?1", empty);
  sql("UPDATE baselines SET created_at = 200 WHERE id=?1", two);
  const std::string other = board();
  named_column("o-date", "date", 1, other);
  // A baseline on another board, to show the list is filtered by board.
  ok("save_baseline", {{"boardId", other}, {"name", "Elsewhere"}});

  // Each entry counts its items, and a baseline saved without a note lists note as "".
  EXPECT_EQ(dump(ok("list_baselines", {{"boardId", board_id}})),
            R"([{"column_id":"c-date","created_at":200,"id":")" + two +
                R"(","items":2,"name":"Two","note":"n"},)" +
                R"({"column_id":"c-date","created_at":100,"id":")" + empty +
                R"(","items":0,"name":"Empty","note":""}])");
  EXPECT_EQ(ok("list_baselines", {{"boardId", "no-such-board"}}), Json::array());
}

TEST_F(BaselineTest, DeleteTakesTheBaselineAndItsItemsTogether) {
  named_column("c-date", "date", 1);
  item(board_id);
  const std::string gone = save();
  const std::string kept = save();
  EXPECT_EQ(ok("delete_baseline", {{"id", gone}}), nullptr);
  EXPECT_EQ(rows("baselines"), 1);
  EXPECT_EQ(rows("baseline_items WHERE baseline_id='" + kept + "'"), 1);
  EXPECT_EQ(rows("baseline_items"), 1);
  // Deleting an unknown id is not an error.
  EXPECT_EQ(ok("delete_baseline", {{"id", "no-such-baseline"}}), nullptr);

  // A failure of the second statement keeps the items of the baseline that stays.
  sql("CREATE TRIGGER keep BEFORE DELETE ON baselines BEGIN SELECT RAISE(ABORT, 'locked'); END");
  EXPECT_EQ(err("delete_baseline", {{"id", kept}}), "locked");
  EXPECT_EQ(rows("baselines"), 1);
  EXPECT_EQ(rows("baseline_items"), 1);
}

}  // namespace
}  // namespace velora::testing
