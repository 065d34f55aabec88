/*
 * Tests set_dependency, remove_dependency and compute_schedule on a board with one timeline
 * column, whose cells hold JSON from and to values as local midnights in milliseconds.
 * Dependencies sets the zone to UTC through a ZoneGuard unless a test sets another zone. task()
 * makes an item and, given days, its timeline cell built with day(); link() stores a dependency
 * through the command; args() builds compute_schedule arguments with writeBack and an optional
 * cascadeFrom item. The tests check computed dates, reported cycles, which cells write-back
 * changes, and that search rows follow the written cells.
 */
#include <random>
#include <set>

#include "commands/board_fixture.h"
#include "core/ids.h"
#include "core/local_time.h"
#include "core/messages.h"
#include "core/search_index.h"
#include "scheduler/saturating.h"
#include "scheduler/schedule.h"
#include "support/zone_guard.h"

namespace velora::testing {
namespace {

constexpr int64_t kBase = 20'000;  // the board's day 0 (2024-10-04)

// Whole days in milliseconds from the board's day 0, so day(3) is (20'000 + 3) * kDayMs.
int64_t day(int64_t n) { return (kBase + n) * kDayMs; }

class Dependencies : public BoardFixture {
 protected:
  // Declared first, so it is constructed before the other members and destroyed after them.
  ZoneGuard utc_{"UTC"};
  std::string b = board();
  std::string tl = column(b, "Timeline", "timeline");

  // Without from, no cell is written at all. With from but no to, the task spans the single day
  // from. Extra keys go into the same cell, written in canonical form.
  std::string task(const std::string& name, std::optional<int64_t> from = std::nullopt,
                   std::optional<int64_t> to = std::nullopt, Json extra = Json::object()) {
    const std::string id = item(b, {.name = name});
    if (from) {
      extra["from"] = day(*from);
      extra["to"] = day(to.value_or(*from));
      cell(id, tl, canonical(extra));
    }
    return id;
  }
  std::string link(const std::string& p, const std::string& s, const std::string& kind = "FS",
                   int64_t lag = 0) {
    // Answers the link's id as set_dependency returns it.
    return ok("set_dependency", {{"predId", p}, {"succId", s}, {"kind", kind}, {"lag", lag}})
        .get<std::string>();
  }
  Json args(bool write, OptStr cascade = std::nullopt, OptStr column_id = std::nullopt) {
    Json a = {{"boardId", b}, {"timelineColumn", column_id.value_or(tl)}, {"writeBack", write}};
    // cascadeFrom is always sent, as null when no item is given.
    a["cascadeFrom"] = cascade ? Json(*cascade) : Json(nullptr);
    return a;
  }
  Json schedule(bool write = false, OptStr cascade = std::nullopt) {
    return ok("compute_schedule", args(write, cascade));
  }
  static Json row(const Json& result, const std::string& id) {
    for (const Json& t : result["tasks"]) {
      if (t["id"] == id) return t;
    }
    // Answers null when the id is not among the scheduled tasks, as for a recycled item.
    return nullptr;
  }
  OptStr stored(const std::string& item_id) {
    return text_of("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", item_id, tl);
  }
  Json from_of(const std::string& item_id) {
    // An item without a cell gives an empty string to parse.
    return parse_or_null(stored(item_id).value_or(""))["from"];
  }
};

TEST_F(Dependencies, SetDependencyKeepsOneLinkPerPairAndAnswersItsStoredId) {
  const std::string a = task("A"), bb = task("B"), c = task("C"), d = task("D");
  const int64_t audits = rows("audit");

  // A second link for the same pair keeps its id and replaces its kind and lag, so the table holds
  // FF with lag 3.
  const std::string first = link(a, bb, "SS", 1);
  const std::string second = link(a, bb, "FF", 3);
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(second, first);
  EXPECT_EQ(rows("deps"), 1);
  EXPECT_EQ(text_of("SELECT id || type || lag FROM deps"), first + "FF3");
  // The other direction is a link of its own.
  EXPECT_NE(link(bb, a), first);
  EXPECT_EQ(rows("deps"), 2);

  // Kind missing and lag null store the defaults.
  ok("set_dependency", {{"predId", c}, {"succId", d}, {"lag", nullptr}});
  EXPECT_EQ(text_of("SELECT type || lag FROM deps WHERE pred_id=?1", c), "FS0");

  // A fractional lag is refused while the arguments are parsed. rfind at position 0 checks that
  // the error starts with that prefix.
  const std::string fraction = err("set_dependency", {{"predId", d}, {"succId", c}, {"lag", 2.5}});
  EXPECT_EQ(fraction.rfind("invalid args `lag` for command `set_dependency`", 0), 0u) << fraction;
  EXPECT_EQ(err("set_dependency", {{"predId", "nobody"}, {"succId", c}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(rows("deps"), 3);
  // Neither failure added a link, and no set_dependency call here wrote any audit row.
  EXPECT_EQ(rows("audit"), audits);
}

TEST_F(Dependencies, RemoveDependencyTakesOnlyThatDirection) {
  const std::string a = task("A"), bb = task("B");
  link(a, bb);
  // Removing the reverse direction takes nothing and still answers null, as does removing a link
  // that is already gone.
  EXPECT_EQ(ok("remove_dependency", {{"predId", bb}, {"succId", a}}), nullptr);
  EXPECT_EQ(rows("deps"), 1);
  EXPECT_EQ(ok("remove_dependency", {{"predId", a}, {"succId", bb}}), nullptr);
  EXPECT_EQ(rows("deps"), 0);
  EXPECT_EQ(ok("remove_dependency", {{"predId", a}, {"succId", bb}}), nullptr);
}

TEST_F(Dependencies, ScheduleReadsTheBoardAsStored) {
  // No dates and no links: everything on today's midnight, for one day.
  const std::string u = task("U");
  // Today is taken before and after the call, since midnight can pass while it runs.
  const int64_t before = floor_div(now_ms(), kDayMs) * kDayMs;
  Json r = schedule();
  const int64_t after = floor_div(now_ms(), kDayMs) * kDayMs;
  const int64_t today = r["project_start"].get<int64_t>();
  EXPECT_TRUE(today == before || today == after) << today;
  // end holds the midnight of the last day, so a one-day task starts and ends on the same value.
  EXPECT_EQ(r["project_finish"], today);
  EXPECT_EQ(row(r, u)["start"], today);
  EXPECT_EQ(row(r, u)["end"], today);
  EXPECT_EQ(r["written_back"], 0);

  // From here the board has dates: a self-link, a decimal `from`, a recycled predecessor.
  const std::string a = task("A", 0, 2);
  const std::string self = task("Self", 1, 1);
  link(self, self);
  const std::string decimal = item(b, {.name = "Decimal"});
  cell(decimal, tl, R"({"from":1.7280864e12,"to":1728086400000})");
  const std::string gone = task("Gone", 0, 0);
  const std::string y = task("Y", 0, 0);
  link(gone, y, "FS", 2);
  // Gone is recycled after its link is made, so the link still points at it.
  sql("UPDATE items SET deleted_at=5 WHERE id=?1", gone);

  const CommandResult res = call("compute_schedule", args(false));
  ASSERT_TRUE(res.ok()) << res.error();
  // The raw answer begins with tasks, ahead of cycles, so its keys are not written in byte order.
  // Its first entry is u, the first item made.
  EXPECT_EQ(res.value_text().rfind(R"({"tasks":[{"id":")" + u + R"(","start":)", 0), 0u);
  r = res.value();
  EXPECT_EQ(r["tasks"].size(), 5u);  // live items only, in the order they were made
  EXPECT_EQ(r["tasks"][1]["id"], a);
  // The self-link is the only cycle reported.
  EXPECT_EQ(r["cycles"], Json::array({self}));
  EXPECT_EQ(row(r, decimal)["start"], day(0));  // no start of its own
  // Gone ends on day 0, and an FS link with lag 2 puts Y's start at the day after plus 2: day 3.
  EXPECT_EQ(row(r, y)["start"], day(3));        // the recycled item still pushes it
  EXPECT_TRUE(row(r, gone).is_null());

  // Reading stays lenient about the column.
  EXPECT_TRUE(call("compute_schedule", args(false, std::nullopt, std::string("nothing"))).ok());
}

// The command reads cells and links in runs of rows; a board of several runs must schedule
// exactly as its tasks and links handed to the scheduler directly, and write back those dates.
TEST_F(Dependencies, ALargeBoardSchedulesAsItsTasksAndLinksGivenDirectly) {
  // A fixed seed makes the board the same on every run.
  std::mt19937 rng(7);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<ScheduleTask> tasks;
  std::vector<std::string> recycled;
  for (int i = 0; i < 700; ++i) {
    // About one item in ten is undated and about one in 25 is recycled and left out of the
    // reference tasks. from and to are drawn either way, so the later draws do not depend on the
    // case.
    const bool dated = below(10) != 0;
    const int from = below(60), to = from + below(4);
    const std::string id = dated ? task("T", from, to) : task("T");
    if (below(25) == 0) {
      recycled.push_back(id);
      continue;
    }
    ScheduleTask t;
    t.id = id;
    if (dated) {
      t.start = day(from);
      t.end = day(to);
    }
    tasks.push_back(t);
  }
  // Items are recycled only after all of them exist, so they still have cells and links can still
  // name them.
  for (const std::string& id : recycled) sql("UPDATE items SET deleted_at=5 WHERE id=?1", id);
  std::vector<ScheduleDep> deps;
  const char* kinds[] = {"FS", "SS", "FF", "SF"};
  for (int k = 0; k < 1500; ++k) {
    // Mostly forward, a few back (cycles), some from recycled items.
    const std::string& p =
        below(30) == 0 ? recycled[static_cast<size_t>(below(static_cast<int>(recycled.size())))]
                       : tasks[static_cast<size_t>(below(650))].id;
    const std::string& s = tasks[static_cast<size_t>(below(static_cast<int>(tasks.size())))].id;
    // Lags run from -1 to 3. Predecessors come mostly from the first 650 live tasks, and about one
    // link in 30 starts at a recycled item.
    const ScheduleDep d{p, s, kinds[below(4)], below(5) - 1};
    // A pair already linked is ignored and reports 0 changes, so only links actually stored enter
    // the reference list.
    if (sql("INSERT OR IGNORE INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,?4,?5)",
            new_id(), d.pred, d.succ, d.type, d.lag) == 1) {
      deps.push_back(d);
    }
  }
  const int64_t today = floor_div(now_ms(), kDayMs) * kDayMs;
  // The reference result comes from running the scheduler directly on the live tasks and stored
  // links, from today's midnight.
  const ScheduleResult want = run_scheduler(tasks, deps, {}, {}, today);
  const std::string settings_sql =
      "SELECT group_concat(k || '=' || v, ' ') FROM (SELECT k, v FROM search_config ORDER BY k)";
  // The index settings are captured before any command runs, to check later that they survive.
  const OptStr settings = text_of(settings_sql);
  // The cells above were written behind the index's back.
  for (const ScheduleTask& t : tasks) {
    // Each item's search row is refreshed under the database lock, so the index matches the raw
    // cells before the command runs.
    auto db = app->db->lock();
    refresh_search_index(*db, t.id);
  }

  // The read-only run and the write-back run must both match the reference, task by task and in
  // order.
  for (const bool write : {false, true}) {
    const Json got = schedule(write);
    ASSERT_EQ(got["tasks"].size(), want.tasks.size());
    for (size_t i = 0; i < want.tasks.size(); ++i) {
      const ScheduledTask& w = want.tasks[i];
      const Json& g = got["tasks"][i];
      ASSERT_EQ(g["id"], w.id) << i;
      EXPECT_EQ(g["start"], w.start) << i;
      EXPECT_EQ(g["end"], w.end) << i;
      EXPECT_EQ(g["late_start"], w.late_start) << i;
      EXPECT_EQ(g["slack_days"], w.slack_days) << i;
      EXPECT_EQ(g["critical"], w.critical) << i;
    }
    EXPECT_EQ(got["cycles"], Json(want.cycles));
  }
  // Written back: every linked task's cell holds its computed dates.
  std::set<std::string> linked;
  for (const ScheduleDep& d : deps) linked.insert({d.pred, d.succ});
  int checked = 0;
  // Only linked tasks are written back, so only they are checked. Undated linked tasks get a cell
  // too.
  for (const ScheduledTask& w : want.tasks) {
    if (!linked.contains(w.id)) continue;
    const Json cell = parse_or_null(stored(w.id).value_or("null"));
    EXPECT_EQ(cell["from"], w.start) << w.id;
    EXPECT_EQ(cell["to"], w.end) << w.id;
    ++checked;
  }
  // Most live tasks are linked, so this guards against the loop checking almost nothing.
  EXPECT_GT(checked, 600);
  // Each written item's search row holds its new cell, as refreshing it alone leaves it; the
  // index passes its own check and keeps its settings.
  const std::string rows_sql =
      "SELECT group_concat(rowid || ':' || name || '|' || blob, char(10)) "
      "FROM (SELECT rowid, name, blob FROM search ORDER BY rowid)";
  // Taken right after write-back. Refreshing every item again must leave it unchanged, which shows
  // write-back updated each row as a lone refresh would.
  const OptStr written = text_of(rows_sql);
  for (const ScheduleTask& t : tasks) {
    auto db = app->db->lock();
    refresh_search_index(*db, t.id);
  }
  EXPECT_EQ(text_of(rows_sql), written);
  // This special insert runs the full-text table's own integrity check, which throws on an
  // inconsistent index.
  EXPECT_NO_THROW(sql("INSERT INTO search(search) VALUES ('integrity-check')"));
  EXPECT_EQ(text_of(settings_sql), settings);
}

TEST_F(Dependencies, WriteBackWritesOnlyLinkedUnpinnedItemsWhoseDatesChange) {
  const std::string a = task("A", 0, 2);
  const std::string moved = task("Moved", 10, 11, {{"milestone", true}, {"critical", true}});
  const std::string pinned = task("Pinned", 1, 1, {{"pinned", true}});
  const std::string same = task("Same", 3, 3, {{"slack", 99}});
  const std::string fresh = task("Fresh");
  const std::string loose = task("Loose", 8, 9);
  for (const std::string& s : {moved, pinned, same, fresh}) link(a, s);
  const std::string pinned_before = *stored(pinned);
  const std::string loose_before = *stored(loose);

  const Json r = schedule(true);
  // A ends on day 2, so each follower can start on day 3. Moved keeps its two-day length, days 3
  // to 4, and Fresh gets the one day 3; these are the two writes. Pinned keeps its days, Same
  // already starts on day 3, Loose has no link, and A itself does not move.
  EXPECT_EQ(r["written_back"], 2);
  // Other keys and the user's critical mark are kept; the dates and slack are the schedule's.
  EXPECT_EQ(stored(moved), R"({"critical":true,"from":)" + std::to_string(day(3)) +
                               R"(,"milestone":true,"slack":0,"to":)" + std::to_string(day(4)) +
                               "}");
  // Fresh ends on day 3 and the project ends on day 4 with Moved, giving Fresh slack 1. Moved,
  // ending on that last day, gets 0.
  EXPECT_EQ(stored(fresh), R"({"critical":false,"from":)" + std::to_string(day(3)) +
                               R"(,"slack":1,"to":)" + std::to_string(day(3)) + "}");
  EXPECT_EQ(stored(pinned), pinned_before);
  EXPECT_EQ(stored(same), R"({"from":)" + std::to_string(day(3)) + R"(,"slack":99,"to":)" +
                              std::to_string(day(3)) + "}");
  EXPECT_EQ(stored(loose), loose_before);
  EXPECT_EQ(stored(a),
            R"({"from":)" + std::to_string(day(0)) + R"(,"to":)" + std::to_string(day(2)) + "}");
  // Written items can be found by their new text; items not written are as they were.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM search WHERE item_id=?1 AND blob LIKE '%\"slack\":1%'", fresh),
      1);

  // A second run finds nothing to change.
  EXPECT_EQ(schedule(true)["written_back"], 0);
}

TEST_F(Dependencies, CascadeKeepsTheMovedItemsStartAndReachesOnlyItsFollowers) {
  const std::string early = task("Early", 0, 0);
  const std::string a = task("A", 5, 6);
  const std::string bb = task("B", 0, 0);
  const std::string c = task("C", 5, 5);
  const std::string d = task("D", 5, 5);
  link(a, bb);
  link(c, d);

  // Cascading from A keeps its start on day 5 rather than pulling it to the board's day 0. Only B
  // moves, to day 7, after A ends on day 6. D is not A's follower and stays on day 5.
  Json r = schedule(true, a);
  EXPECT_EQ(r["written_back"], 1);
  EXPECT_EQ(row(r, a)["start"], day(5));
  EXPECT_EQ(from_of(bb), day(7));
  EXPECT_EQ(from_of(a), day(5));
  EXPECT_EQ(from_of(d), day(5));

  // Its own predecessors still push it.
  const std::string z = task("Z", 0, 9);
  link(z, a);
  // Z ends on day 9, so A moves to day 10 and B to day 12: two writes.
  r = schedule(true, a);
  EXPECT_EQ(r["written_back"], 2);
  EXPECT_EQ(from_of(a), day(10));
  EXPECT_EQ(from_of(bb), day(12));

  // Auto-schedule keeps the plain rule: as soon as possible.
  sql("DELETE FROM deps WHERE pred_id=?1", z);
  // Without a cascade, A and C start on the board's first day, day 0, and D starts the day after
  // C.
  r = schedule(true);
  EXPECT_EQ(from_of(a), day(0));
  EXPECT_EQ(from_of(c), day(0));
  EXPECT_EQ(from_of(d), day(1));
}

// A move later pushes only the followers whose links it now breaks; gaps the user planned stay.
TEST_F(Dependencies, CascadeNeverPullsFollowersEarlier) {
  task("Earlier", -5, -5);  // the board starts before the chain
  const std::string survey = task("Site survey", 0, 2);
  const std::string review = task("Design review", 10, 11, {{"slack", 4}});
  const std::string ground = task("Groundworks", 24, 28);
  const std::string permits = task("Permits", 3, 4);
  const std::string fresh = task("Fresh");
  link(survey, review);
  link(review, ground);
  link(survey, permits);
  link(permits, fresh, "SS", 1);
  const std::string ground_before = *stored(ground);

  // Site survey a week later: days 5 to 7.
  cell(survey, tl, canonical(Json{{"from", day(5)}, {"to", day(7)}}));
  // With Site survey on days 5 to 7, Design review on day 10 still starts after it and stays put.
  // Permits moves to day 8, and Fresh, linked SS with lag 1, moves to day 9: two writes.
  const Json r = schedule(true, survey);
  EXPECT_EQ(r["written_back"], 2);
  EXPECT_EQ(from_of(permits), day(8));
  EXPECT_EQ(from_of(fresh), day(9));
  EXPECT_EQ(stored(review), R"({"from":)" + std::to_string(day(10)) + R"(,"slack":4,"to":)" +
                                std::to_string(day(11)) + "}");
  EXPECT_EQ(stored(ground), ground_before);
  // The answer lists what the cascade reached, the moved item first.
  ASSERT_EQ(r["tasks"].size(), 5u);
  // Earlier is not reached, so five of the six tasks are listed.
  EXPECT_EQ(r["tasks"][0]["id"], survey);

  // Three weeks later the review must move, by what its link needs, and keeps its stored slack.
  cell(survey, tl, canonical(Json{{"from", day(19)}, {"to", day(21)}}));
  // Site survey now ends on day 21, so Design review needs day 22, kept two days long to day 23.
  // Groundworks on day 24 still fits. Permits moves to day 22 with Fresh after it: three writes.
  EXPECT_EQ(schedule(true, survey)["written_back"], 3);
  EXPECT_EQ(stored(review), R"({"critical":false,"from":)" + std::to_string(day(22)) +
                                R"(,"slack":4,"to":)" + std::to_string(day(23)) + "}");
  EXPECT_EQ(from_of(ground), day(24));
  EXPECT_EQ(from_of(permits), day(22));

  // Back where it was: nothing follows it earlier, nothing is written.
  cell(survey, tl, canonical(Json{{"from", day(0)}, {"to", day(2)}}));
  // Design review stays on day 22 although Site survey is back on day 0.
  EXPECT_EQ(schedule(true, survey)["written_back"], 0);
  EXPECT_EQ(from_of(review), day(22));
}

TEST_F(Dependencies, WriteBackNeedsATimelineColumnOfThisBoard) {
  const std::string a = task("A", 0, 0), bb = task("B", 0, 0);
  link(a, bb);
  const std::string text_col = column(b, "Notes", "text");
  const std::string other_tl = column(board("Other"), "Timeline", "timeline");
  const int64_t cells = rows("cells");
  for (const std::string& col : {text_col, other_tl, std::string("nothing")}) {
    // A text column, a timeline of another board and an unknown id are each refused for
    // write-back, with no cell written. A read-only run still succeeds with each of them.
    EXPECT_EQ(err("compute_schedule", args(true, std::nullopt, col)), msg::kNotTimelineColumn);
    EXPECT_EQ(rows("cells"), cells);
    EXPECT_TRUE(call("compute_schedule", args(false, std::nullopt, col)).ok());
  }
}

TEST_F(Dependencies, AFailedWriteFailsTheCommandAndWritesNothing) {
  const std::string a = task("A", 0, 1);
  const std::string first = task("First", 0, 0), second = task("Second", 0, 0);
  link(a, first);
  link(a, second);
  const std::string before = *stored(first);
  // The trigger aborts the update of Second's cell, which is part of the same write-back as
  // First's.
  sql("CREATE TRIGGER no_second BEFORE UPDATE ON cells WHEN NEW.item_id='" + second +
      "' BEGIN SELECT RAISE(ABORT, 'cell is locked'); END");
  EXPECT_EQ(err("compute_schedule", args(true)), "cell is locked");
  // First would have moved to day 2, yet its cell and its search row are as before, so the whole
  // write-back was undone.
  EXPECT_EQ(stored(first), before);
  EXPECT_TRUE(has_search_row(first));
  EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE item_id=?1 AND blob LIKE '%slack%'", first),
            0);
}

TEST_F(Dependencies, DaysAreLocalCalendarDaysAcrossADaylightSavingChange) {
  ZoneGuard london("Europe/London");
  // Local midnights in the London zone, built from civil dates.
  auto midnight = [](int m, int d) { return local_midnight_ms(days_from_civil({2026, m, d})); };
  // 28 to 30 March 2026: the clocks go forward on the 29th, so the span is 2 days less an hour.
  const std::string a = item(b, {.name = "A"});
  cell(a, tl, canonical(Json{{"from", midnight(3, 28)}, {"to", midnight(3, 30)}}));
  const std::string bb = item(b, {.name = "B"});
  cell(bb, tl, canonical(Json{{"from", midnight(4, 10)}, {"to", midnight(4, 11)}}));
  link(a, bb);

  // B is pulled back to start the day after A ends, 31 March. It keeps its two calendar days, to 1
  // April, which is also the project finish.
  const Json r = schedule(true);
  EXPECT_EQ(r["written_back"], 1);
  EXPECT_EQ(row(r, a)["start"], midnight(3, 28));
  EXPECT_EQ(row(r, a)["end"], midnight(3, 30));  // three days, as entered
  EXPECT_EQ(r["project_finish"], midnight(4, 1));
  const Json b_cell = parse_or_null(*stored(bb));
  EXPECT_EQ(b_cell["from"], midnight(3, 31));
  EXPECT_EQ(b_cell["to"], midnight(4, 1));
  EXPECT_EQ(stored(a), canonical(Json{{"from", midnight(3, 28)}, {"to", midnight(3, 30)}}));
}

// from and to sit at the ends of the int64 range, the lags sit at the same ends, and the links
// form a loop A, B, C. The command must still answer, reporting all three tasks in cycles.
TEST_F(Dependencies, ExtremeStoredValuesDoNotOverflow) {
  const std::string a = item(b, {.name = "A"});
  cell(a, tl, canonical(Json{{"from", kI64Max}, {"to", kI64Min}}));
  const std::string bb = item(b, {.name = "B"});
  cell(bb, tl, canonical(Json{{"from", kI64Min}, {"to", kI64Max}}));
  const std::string c = task("C", 0, 0);
  link(a, bb, "FF", kI64Max);
  link(bb, c, "SF", kI64Min);
  link(c, a, "SS", kI64Max);
  const Json r = schedule(true);
  EXPECT_EQ(r["tasks"].size(), 3u);
  EXPECT_EQ(r["cycles"].size(), 3u);
}

}  // namespace
}  // namespace velora::testing
