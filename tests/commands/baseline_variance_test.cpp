/*
 * Checks the baseline_variance command against baselines saved with save_baseline on a fixture
 * board that has timeline, status, text, people and number columns. Each test writes item cells
 * and captures a baseline, then changes live items, cells, columns or the stored baseline rows
 * with direct SQL. It then reads the report's per-item rows, summary counts and header. The set
 * helper tells a missing cell apart from a cell holding text, and row_of finds a row by item id,
 * so checks don't depend on row order unless order is itself under test.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

// Milliseconds in a day and in an hour, the unit of span timestamps; drift is reported in whole
// days.
constexpr int64_t kDay = 86'400'000;
constexpr int64_t kHour = 3'600'000;
// Midnight UTC of a day of March 2026.
constexpr int64_t mar(int day) { return 1'772'668'800'000 + (day - 5) * kDay; }

// Builds a timeline cell's stored text: span(mar(5), mar(10)) gives
// {"from":<mar(5)>,"to":<mar(10)>}.
std::string span(int64_t from, int64_t to) {
  return R"({"from":)" + std::to_string(from) + R"(,"to":)" + std::to_string(to) + "}";
}

// The Timeline column is inserted first, at position 1, which is why the header test expects
// date_column "Timeline".
class VarianceTest : public BoardFixture {
 protected:
  VarianceTest() : board_id(board()) {
    for (const auto& [id, title, type] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"c-time", "Timeline", "timeline"},
             {"c-status", "Status", "status"},
             {"c-notes", "Notes", "text"},
             {"c-owner", "Owner", "people"},
             {"c-est", "Estimate", "number"},
         }) {
      // The counter is pre-incremented, so the columns get positions 1 through 5 in list order.
      sql("INSERT INTO columns_(id,board_id,title,type,settings,pos,width) VALUES "
          "(?1,?2,?3,?4,'{}',?5,0)",
          id, board_id, title, type, static_cast<double>(++columns_));
    }
    // The owner cell names p1; the first test renames this person after capture to show that a
    // rename alone is no field change.
    sql("INSERT INTO people(id,name) VALUES ('p1','Ann')");
  }
  // nullopt deletes the cell instead of writing empty text, so a case can tell "no cell" from a
  // cell holding JSON null.
  void set(const std::string& item_id, const std::string& column, const OptStr& value) {
    if (value) {
      cell(item_id, column, *value);
    } else {
      sql("DELETE FROM cells WHERE item_id=?1 AND column_id=?2", item_id, column);
    }
  }
  // Every baseline is named "Plan", which the header check expects back as baseline_name; returns
  // the new baseline's id.
  std::string save() {
    return ok("save_baseline", {{"boardId", board_id}, {"name", "Plan"}}).get<std::string>();
  }
  Json variance(const std::string& id) { return ok("baseline_variance", {{"baselineId", id}}); }
  // Linear search by item id; on a miss it records a non-fatal failure and returns JSON null, so
  // the test goes on.
  static Json row_of(const Json& report, const std::string& item_id) {
    for (const Json& r : report["rows"]) {
      if (r["item_id"] == item_id) return r;
    }
    ADD_FAILURE() << "no row for " << item_id;
    return nullptr;
  }

  std::string board_id;

 private:
  int columns_ = 0;
};

TEST_F(VarianceTest, ComparesEachItemWithItsBaseline) {
  struct Change {
    std::string column;
    std::string from, to;
  };
  // cells holds, per column, the stored text at capture and the live text after; the later fields
  // default to no status change, no field change and no rename.
  struct Case {
    std::string name;
    // column id -> stored text at capture, then live (nullopt: no cell)
    std::vector<std::tuple<std::string, OptStr, OptStr>> cells;
    std::string state;
    std::optional<int64_t> start_drift, end_drift;
    std::string status_from = "", status_to = "";
    std::vector<Change> changes = {};
    OptStr new_name = std::nullopt;
  };
  // Of fourteen cases, one is late and two are early, leaving eleven on track. Drift is truncated
  // toward zero: +23 hours gives 0 days, and -36 hours gives -1 rather than -2. "1" against "1.0"
  // counts as a change even though both sides display as "1".
  const std::vector<Case> cases = {
      {"end four days later",
       {{"c-time", span(mar(5), mar(10)), span(mar(5), mar(14))}},
       "late",
       0,
       4},
      {"end three days earlier",
       {{"c-time", span(mar(5), mar(10)), span(mar(5), mar(7))}},
       "early",
       0,
       -3},
      {"23 hours later is no day",
       {{"c-time", span(mar(5), mar(10)), span(mar(5) + 23 * kHour, mar(10) + 23 * kHour)}},
       "on_track",
       0,
       0},
      {"36 hours earlier is one day",
       {{"c-time", span(mar(5), mar(10)), span(mar(5) - 36 * kHour, mar(10) - 36 * kHour)}},
       "early",
       -1,
       -1},
      {"no dates either side", {}, "on_track", std::nullopt, std::nullopt},
      {"dates cleared",
       {{"c-time", span(mar(5), mar(10)), std::nullopt}},
       "on_track",
       std::nullopt,
       std::nullopt},
      {"status changed",
       {{"c-status", R"({"id":1,"text":"In progress"})", R"({"id":2,"text":"Blocked"})"}},
       "on_track",
       std::nullopt,
       std::nullopt,
       "In progress",
       "Blocked"},
      {"status set since",
       {{"c-status", std::nullopt, R"({"id":2,"text":"Blocked"})"}},
       "on_track",
       std::nullopt,
       std::nullopt,
       "",
       "Blocked"},
      {"text emptied",
       {{"c-notes", R"("draft")", std::nullopt}},
       "on_track",
       std::nullopt,
       std::nullopt,
       "",
       "",
       {{"Notes", "draft", ""}}},
      {"one character changed in a long text",
       {{"c-notes", R"("The quick brown fox jumps over the lazy dog")",
         R"("The quick brown fax jumps over the lazy dog")"}},
       "on_track",
       std::nullopt,
       std::nullopt,
       "",
       "",
       {{"Notes", "The quick brown fox jumps over the lazy dog",
         "The quick brown fax jumps over the lazy dog"}}},
      {"different texts that show the same",
       {{"c-est", "1", "1.0"}},
       "on_track",
       std::nullopt,
       std::nullopt,
       "",
       "",
       {{"Estimate", "1", "1"}}},
      {"null then no cell shows nothing either way",
       {{"c-notes", "null", std::nullopt}},
       "on_track",
       std::nullopt,
       std::nullopt},
      {"same people, renamed person",
       {{"c-owner", R"({"ids":["p1"]})", R"({"ids":["p1"]})"}},
       "on_track",
       std::nullopt,
       std::nullopt},
      {"renamed item", {}, "on_track", std::nullopt, std::nullopt, "", "", {}, "Renamed"},
  };
  // Every item and its capture-time cells are written before the single save, so one baseline
  // covers all cases and ids[k] matches cases[k].
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    ids.push_back(item(board_id, {.name = c.name}));
    for (const auto& [column, before, after] : c.cells) set(ids.back(), column, before);
  }
  const std::string baseline = save();
  // Live values and renames are applied only after capture, so each difference lies between the
  // baseline and the current board.
  for (size_t k = 0; k < cases.size(); ++k) {
    for (const auto& [column, before, after] : cases[k].cells) set(ids[k], column, after);
    if (cases[k].new_name) sql("UPDATE items SET name=?1 WHERE id=?2", *cases[k].new_name, ids[k]);
  }
  sql("UPDATE people SET name='Annabel' WHERE id='p1'");

  const Json report = variance(baseline);
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const Json r = row_of(report, ids[k]);
    EXPECT_EQ(r["state"], c.state);
    // Drifts compare as JSON, so an expected absent drift must be JSON null, not 0.
    EXPECT_EQ(r["start_drift"], c.start_drift ? Json(*c.start_drift) : Json(nullptr));
    EXPECT_EQ(r["end_drift"], c.end_drift ? Json(*c.end_drift) : Json(nullptr));
    EXPECT_EQ(r["status_from"], c.status_from);
    EXPECT_EQ(r["status_to"], c.status_to);
    // A status counts as changed exactly when the displayed texts differ, including "" to
    // "Blocked" for a status set since capture.
    EXPECT_EQ(r["status_changed"], c.status_from != c.status_to);
    // Every baseline row here was captured with fields and status present.
    EXPECT_EQ(r["stale"], false);
    Json changes = Json::array();
    for (const Change& ch : c.changes) {
      changes.push_back({{"column", ch.column}, {"from", ch.from}, {"to", ch.to}});
    }
    EXPECT_EQ(r["changes"], changes);
    // The row shows the live name; renamed holds the baseline name only when the two differ.
    EXPECT_EQ(r["name"], c.new_name.value_or(c.name));
    EXPECT_EQ(r["renamed"], c.new_name ? Json(c.name) : Json(nullptr));
  }
  // Two status changes (changed, set since), three field changes (emptied, one-character edit,
  // estimate) and a worst drift of 4 from the late case.
  EXPECT_EQ(dump(report["summary"]),
            R"({"added":0,"early":2,"field_changes":3,"late":1,"on_track":11,"removed":0,)"
            R"("stale":0,"status_changed":2,"worst_drift_days":4})");
}

// Removed and added rows carry only dates, drifts, id, name and state. Compared rows also carry
// changes, status and staleness keys, and the exact dumps below fix each key set.
TEST_F(VarianceTest, ReportsRemovedAddedAndStaleRowsWithTheirOwnKeys) {
  const std::string removed = item(board_id, {.name = "Dropped"});
  cell(removed, "c-time", span(mar(5), mar(6)));
  const std::string stale = item(board_id, {.name = "Old row"});
  cell(stale, "c-time", span(mar(5), mar(6)));
  cell(stale, "c-status", R"({"id":1,"text":"Open"})");
  // A text column at position 9, so its recorded cell outlives the column once it is deleted
  // further down.
  sql("INSERT INTO columns_(id,board_id,title,type,settings,pos,width) VALUES "
      "('c-gone',?1,'Gone','text','{}',9,0)",
      board_id);
  const std::string gone = item(board_id, {.name = "Column gone"});
  cell(gone, "c-gone", R"("kept")");
  const std::string baseline = save();
  // Written before the status and fields columns existed.
  sql("UPDATE baseline_items SET fields=NULL, status=NULL WHERE item_id=?1", stale);

  // Soft deletion via deleted_at leaves the item out of the live comparison; the removed row keeps
  // the baseline name "Dropped".
  sql("UPDATE items SET name='Dropped since', deleted_at=5 WHERE id=?1", removed);
  cell(stale, "c-status", R"({"id":2,"text":"Done"})");
  // Both dates move three days later, giving drift 3 on each side and state late.
  cell(stale, "c-time", span(mar(8), mar(9)));
  sql("DELETE FROM columns_ WHERE id='c-gone'");
  const std::string added = item(board_id, {.name = "New work"});
  cell(added, "c-time", span(mar(20), mar(21)));

  const Json report = variance(baseline);
  EXPECT_EQ(dump(row_of(report, removed)),
            R"({"baseline_end":)" + std::to_string(mar(6)) + R"(,"baseline_start":)" +
                std::to_string(mar(5)) +
                R"(,"current_end":null,"current_start":null,"end_drift":null,"item_id":")" +
                removed + R"(","name":"Dropped","start_drift":null,"state":"removed"})");
  EXPECT_EQ(dump(row_of(report, added)),
            R"({"baseline_end":null,"baseline_start":null,"current_end":)" +
                std::to_string(mar(21)) + R"(,"current_start":)" + std::to_string(mar(20)) +
                R"(,"end_drift":null,"item_id":")" + added +
                R"(","name":"New work","start_drift":null,"state":"added"})");
  // The stale row shows no status_from and no field changes although "Open" was recorded, and
  // status_changed stays false despite "Done", which keeps the summary's status_changed at 0.
  EXPECT_EQ(dump(row_of(report, stale)),
            R"({"baseline_end":)" + std::to_string(mar(6)) + R"(,"baseline_start":)" +
                std::to_string(mar(5)) + R"(,"changes":[],"current_end":)" +
                std::to_string(mar(9)) + R"(,"current_start":)" + std::to_string(mar(8)) +
                R"(,"end_drift":3,"item_id":")" + stale +
                R"(","name":"Old row","renamed":null,"stale":true,"start_drift":3,)"
                R"("state":"late","status_changed":false,"status_from":"","status_to":"Done"})");
  // A recorded cell whose column is gone is titled "Field" and compared against empty live text;
  // it is the summary's one field change.
  EXPECT_EQ(row_of(report, gone)["changes"],
            Json::parse(R"([{"column":"Field","from":"kept","to":""}])"));
  EXPECT_EQ(report["rows"].back()["item_id"], added);  // added rows come last
  EXPECT_EQ(report["summary"]["removed"], 1);
  EXPECT_EQ(report["summary"]["added"], 1);
  EXPECT_EQ(report["summary"]["stale"], 1);
  EXPECT_EQ(report["summary"]["status_changed"], 0);
  EXPECT_EQ(report["summary"]["field_changes"], 1);

  // Restored from the recycle bin: compared again.
  sql("UPDATE items SET deleted_at=NULL WHERE id=?1", removed);
  // Once restored, the row is compared again: equal dates give on_track, and the name set while
  // deleted makes it renamed from "Dropped".
  const Json again = row_of(variance(baseline), removed);
  EXPECT_EQ(again["state"], "on_track");
  EXPECT_EQ(again["renamed"], "Dropped");
}

TEST_F(VarianceTest, StartDriftDecidesWhenThereIsNoEndAndTheFirstLargestDriftIsWorst) {
  const std::string a = item(board_id, {.name = "a"});
  const std::string b = item(board_id, {.name = "b"});
  const std::string c = item(board_id, {.name = "c"});
  cell(a, "c-time", span(mar(5), mar(10)));
  cell(b, "c-time", span(mar(5), mar(10)));
  cell(c, "c-time", span(mar(5), mar(10)));
  const std::string baseline = save();
  // Recorded with a start and no end, as older rows may be.
  sql("UPDATE baseline_items SET end_ms=NULL WHERE item_id=?1", a);
  // a moves two days later; with no recorded end, its start drift of 2 makes it late while
  // end_drift stays null.
  cell(a, "c-time", span(mar(7), mar(12)));
  // b's end moves +5 and c's -5, equal in size, so the worst drift is whichever row comes first.
  cell(b, "c-time", span(mar(5), mar(15)));
  cell(c, "c-time", span(mar(5), mar(5)));

  const Json report = variance(baseline);
  const Json ra = row_of(report, a);
  EXPECT_EQ(ra["state"], "late");
  EXPECT_EQ(ra["start_drift"], 2);
  EXPECT_EQ(ra["end_drift"], nullptr);
  // +5 and -5: the one met first stays.
  Json first_five;
  for (const Json& r : report["rows"]) {
    if (r["end_drift"] == 5 || r["end_drift"] == -5) {
      first_five = r["end_drift"];
      break;
    }
  }
  EXPECT_EQ(report["summary"]["worst_drift_days"], first_five);
  // late counts a and b, early counts c.
  EXPECT_EQ(report["summary"]["late"], 2);
  EXPECT_EQ(report["summary"]["early"], 1);
}

TEST_F(VarianceTest, HeaderEmptyBaselinesAndMissingOnes) {
  const std::string baseline = save();
  // A fixed created_at makes the header dump exact.
  sql("UPDATE baselines SET created_at=123 WHERE id=?1", baseline);
  // Items created after capture all show as added; with no drifts, worst_drift_days is 0.
  for (const char* name : {"x", "y", "z"}) item(board_id, {.name = name});
  Json report = variance(baseline);
  EXPECT_EQ(report["rows"].size(), 3u);
  EXPECT_EQ(dump(report["summary"]),
            R"({"added":3,"early":0,"field_changes":0,"late":0,"on_track":0,"removed":0,)"
            R"("stale":0,"status_changed":0,"worst_drift_days":0})");
  // With rows and summary removed, only the header keys remain; date_column is the title of the
  // baseline's date column.
  report.erase("rows");
  report.erase("summary");
  EXPECT_EQ(dump(report), R"({"baseline_id":")" + baseline + R"(","baseline_name":"Plan",)" +
                              R"("board_id":")" + board_id +
                              R"(","created_at":123,"date_column":"Timeline"})");

  // The date column deleted since: titled "Dates", and no live dates to compare.
  const std::string dated = item(board_id, {.name = "dated"});
  cell(dated, "c-time", span(mar(5), mar(6)));
  const std::string second = save();
  // With the column gone, the item has recorded dates but no live ones, so it has no drift and
  // stays on_track.
  sql("DELETE FROM columns_ WHERE id='c-time'");
  report = variance(second);
  EXPECT_EQ(report["date_column"], "Dates");
  EXPECT_EQ(row_of(report, dated)["state"], "on_track");
  EXPECT_EQ(row_of(report, dated)["end_drift"], nullptr);

  // An unknown baseline id is an error with this message, not an empty report.
  EXPECT_EQ(err("baseline_variance", {{"baselineId", "no-such-baseline"}}),
            "That baseline no longer exists.");
}

TEST_F(VarianceTest, ReadsRecordedCellsWrittenInAnyValidForm) {
  const std::string it = item(board_id, {.name = "Cafe"});
  // A JSON string with UTF-8 é and an emoji; the report reads it back from the recorded fields.
  cell(it, "c-notes", "\"caf\u00e9 \U0001F600\"");
  const std::string baseline = save();
  // The expected change whenever the recorded fields can't be read: the recorded side counts as
  // empty.
  const Json changed = Json::parse(R"([{"column":"Notes","from":"","to":"café 😀"}])");
  struct Case {
    std::string fields;
    Json changes;
  };
  // The first two forms (escaped surrogate pair; raw UTF-8 with extra whitespace) read as equal
  // text. The last also records c-est, which has no live cell, giving "2" to "", listed before
  // Notes although Notes has the lower position.
  const Case cases[] = {
      {R"({"c-notes":"\"caf\u00e9 \ud83d\ude00\""})", Json::array()},
      {"{ \"c-notes\" :\t\"\\\"caf\u00e9 \U0001F600\\\"\" }\n", Json::array()},
      {R"({"c-notes":5})", changed},  // not a text: recorded as empty
      {R"([1])", changed},
      {R"({"c-notes":"\"lone \ud800\""})", changed},  // not valid JSON at all
      {"not json", changed},
      {R"({"c-notes":"\"old\"","c-est":"2"})",
       Json::parse(R"([{"column":"Estimate","from":"2","to":""},)"
                   R"({"column":"Notes","from":"old","to":"café 😀"}])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // Overwrites fields on every baseline_items row; this baseline has only the one item.
    sql("UPDATE baseline_items SET fields=?1", c.fields);
    EXPECT_EQ(row_of(variance(baseline), it)["changes"], c.changes);
  }
}

}  // namespace
}  // namespace velora::testing
