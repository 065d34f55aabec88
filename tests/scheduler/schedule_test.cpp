/*
 * Checks the scheduler on hand-worked cases written in whole day numbers, then on weekday
 * calendars, given durations, a 100,000-task chain, int64 limits and the JSON keys. Each Case
 * holds tasks, links, one expected Row per task in input order, cycle ids and project bounds.
 * run() schedules it with no weekdays or holidays and a clock five hours into day kToday.
 * expect_rows then scales the day numbers by kDayMs before comparing. Dates are inclusive: days 0
 * to 2 last three days.
 */
#include "scheduler/schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "scheduler/saturating.h"
#include "scheduler/schedule_json.h"

namespace velora {
namespace {

// The five hours run() adds let the undated cases show that the clock's day is taken at midnight.
constexpr int64_t kToday = 20'000;  // day number standing for the clock

// A task from day `from` to day `to`; no dates when from > to is not wanted, use undated().
ScheduleTask task(const std::string& id, int64_t from, int64_t to, bool pinned = false) {
  // Duration 0 leaves the length to the dates.
  return {id, from * kDayMs, to * kDayMs, 0, pinned};
}
// With no dates and duration 0, the task lasts one day from the default start.
ScheduleTask undated(const std::string& id) { return {id, std::nullopt, std::nullopt, 0, false}; }
ScheduleDep link(const std::string& p, const std::string& s, const std::string& type = "FS",
                 int64_t lag = 0) {
  return {p, s, type, lag};
}

// Expected row in day numbers.
struct Row {
  std::string id;
  // Dates are day numbers; slack is whole days of late start after early start.
  int64_t es, ef, ls, lf, slack;
  bool critical;
};

struct Case {
  std::string name;
  std::vector<ScheduleTask> tasks;
  std::vector<ScheduleDep> deps;
  std::vector<Row> rows;
  std::vector<std::string> cycles;
  int64_t start, finish;
};

ScheduleResult run(const std::vector<ScheduleTask>& tasks, const std::vector<ScheduleDep>& deps) {
  return run_scheduler(tasks, deps, {}, {}, kToday * kDayMs + 5 * 3'600'000);
}

void expect_rows(const ScheduleResult& r, const Case& c) {
  ASSERT_EQ(r.tasks.size(), c.rows.size()) << c.name;
  for (size_t i = 0; i < c.rows.size(); ++i) {
    const Row& w = c.rows[i];
    const ScheduledTask& g = r.tasks[i];
    const std::string at = c.name + " / " + w.id;
    EXPECT_EQ(g.id, w.id) << at;
    EXPECT_EQ(g.early_start, w.es * kDayMs) << at;
    EXPECT_EQ(g.early_finish, w.ef * kDayMs) << at;
    // start and end must equal the early dates, so every task is placed at its earliest.
    EXPECT_EQ(g.start, g.early_start) << at;
    EXPECT_EQ(g.end, g.early_finish) << at;
    EXPECT_EQ(g.late_start, w.ls * kDayMs) << at;
    EXPECT_EQ(g.late_finish, w.lf * kDayMs) << at;
    EXPECT_EQ(g.slack_days, w.slack) << at;
    EXPECT_EQ(g.critical, w.critical) << at;
  }
  // Cycle ids come in task order; the result reports nothing written back.
  EXPECT_EQ(r.cycles, c.cycles) << c.name;
  EXPECT_EQ(r.project_start, c.start * kDayMs) << c.name;
  EXPECT_EQ(r.project_finish, c.finish * kDayMs) << c.name;
  EXPECT_EQ(r.written_back, 0u) << c.name;
}

// In the two-task cycle, A keeps its own start, day 2, and the undated B takes the default, day 0.
// C's link into the cycle is ignored going forward. Going backward, the cycle member counts as a
// one-day task ending on the finish, day 3, so C must end by day 2. "repeated id" expects only two
// rows: the later A is dropped, and B follows the first A's finish on day 1 to start on day 2.
TEST(Schedule, WorkedExamples) {
  // With no links, every task starts on the earliest given start, day 0, so B moves there from day
  // 5 and has slack 2 to the day-2 finish. "pinned is only a lower bound": A fills days 0 to 9, so
  // P starts on day 10, not its pinned day 3. In the FF case, B's bound is 1 + 1 − 4 = day −2,
  // below the default 0, which holds. An unknown predecessor acts as a one-day task on day 0, so Y
  // starts on 0 + 2 + 1 = 3, and project_start follows it there.
  const Case cases[] = {
      {"no tasks", {}, {}, {}, {}, kToday, kToday},
      {"one undated task",
       {undated("A")},
       {},
       {{"A", kToday, kToday, kToday, kToday, 0, true}},
       {},
       kToday,
       kToday},
      {"no links: all start on the earliest start",
       {task("A", 0, 2), task("B", 5, 5), task("C", 2, 3)},
       {},
       {{"A", 0, 2, 0, 2, 0, true}, {"B", 0, 0, 2, 2, 2, false}, {"C", 0, 1, 1, 2, 1, false}},
       {},
       0,
       2},
      {"pinned keeps its start",
       {task("P", 5, 6, true), task("Q", 0, 0)},
       {},
       {{"P", 5, 6, 5, 6, 0, true}, {"Q", 0, 0, 6, 6, 6, false}},
       {},
       0,
       6},
      {"pinned is only a lower bound",
       {task("A", 0, 9), task("P", 3, 4, true)},
       {link("A", "P")},
       {{"A", 0, 9, 0, 9, 0, true}, {"P", 10, 11, 10, 11, 0, true}},
       {},
       0,
       11},
      {"chain FS",
       {task("A", 0, 2), task("B", 0, 1)},
       {link("A", "B")},
       {{"A", 0, 2, 0, 2, 0, true}, {"B", 3, 4, 3, 4, 0, true}},
       {},
       0,
       4},
      {"chain FS lag 2",
       {task("A", 0, 2), task("B", 0, 1)},
       {link("A", "B", "FS", 2)},
       {{"A", 0, 2, 0, 2, 0, true}, {"B", 5, 6, 5, 6, 0, true}},
       {},
       0,
       6},
      {"chain FS lag -1",
       {task("A", 0, 2), task("B", 0, 1)},
       {link("A", "B", "FS", -1)},
       {{"A", 0, 2, 0, 2, 0, true}, {"B", 2, 3, 2, 3, 0, true}},
       {},
       0,
       3},
      {"SS lag 1",
       {task("A", 0, 4), task("B", 0, 1)},
       {link("A", "B", "SS", 1)},
       {{"A", 0, 4, 0, 4, 0, true}, {"B", 1, 2, 3, 4, 2, false}},
       {},
       0,
       4},
      {"FF never starts before the default start",
       {task("A", 0, 1), task("B", 0, 3)},
       {link("A", "B", "FF")},
       {{"A", 0, 1, 2, 3, 2, false}, {"B", 0, 3, 0, 3, 0, true}},
       {},
       0,
       3},
      {"SF then FS",
       {task("A", 0, 4), task("B", 0, 0), task("C", 0, 9)},
       {link("A", "B", "SF"), link("B", "C")},
       {{"A", 0, 4, 0, 4, 0, true}, {"B", 0, 0, 0, 0, 0, true}, {"C", 1, 10, 1, 10, 0, true}},
       {},
       0,
       10},
      {"two-task cycle with a task before it",
       {task("A", 2, 3), undated("B"), task("C", 0, 0)},
       {link("A", "B"), link("B", "A"), link("C", "A")},
       {{"A", 2, 3, 2, 3, 0, false}, {"B", 0, 0, 0, 0, 0, false}, {"C", 0, 0, 2, 2, 2, false}},
       {"A", "B"},
       0,
       3},
      {"a task behind a cycle is a cycle member too",
       {task("A", 0, 0), task("B", 0, 0), task("C", 4, 5)},
       {link("A", "A"), link("A", "C")},
       {{"A", 0, 0, 0, 0, 0, false}, {"B", 0, 0, 5, 5, 5, false}, {"C", 4, 5, 4, 5, 0, false}},
       {"A", "C"},
       0,
       5},
      {"successor that is not a task",
       {task("X", 0, 1), task("Z", 0, 4)},
       {link("X", "gone", "FS", 1)},
       {{"X", 0, 1, 1, 2, 1, false}, {"Z", 0, 4, 0, 4, 0, true}},
       {},
       0,
       4},
      {"predecessor that is not a task",
       {task("Y", 0, 0)},
       {link("gone", "Y", "FS", 2)},
       {{"Y", 3, 3, 3, 3, 0, true}},
       {},
       3,
       3},
      {"other type texts link finish to start",
       {task("A", 0, 2), task("B", 0, 0), task("C", 0, 0), task("D", 0, 0)},
       {link("A", "B", "ss"), link("A", "C", "SSS"), link("A", "D", "")},
       {{"A", 0, 2, 0, 2, 0, true},
        {"B", 3, 3, 3, 3, 0, true},
        {"C", 3, 3, 3, 3, 0, true},
        {"D", 3, 3, 3, 3, 0, true}},
       {},
       0,
       3},
      {"end before start lasts one day",
       {task("A", 5, 2)},
       {},
       {{"A", 5, 5, 5, 5, 0, true}},
       {},
       5,
       5},
      {"repeated id: the first wins",
       {task("A", 0, 1), task("A", 0, 9), task("B", 0, 0)},
       {link("A", "B")},
       {{"A", 0, 1, 0, 1, 0, true}, {"B", 2, 2, 2, 2, 0, true}},
       {},
       0,
       2},
  };
  for (const Case& c : cases) expect_rows(run(c.tasks, c.deps), c);
}

// Weekday numbers count Monday as 0, so {0,…,4} works Monday to Friday. A starts Thursday, day 7,
// and its three working days end Monday, day 11. With lag 0, B starts the next working day, 12,
// and ends on 13. A lag of 1 skips one more working day, giving 13 and 14.
TEST(Schedule, WorkingDaysSkipTheWeekend) {
  // Day 7 is Thursday 1970-01-08; 9 and 10 are the weekend after it.
  const std::vector<uint8_t> weekdays = {0, 1, 2, 3, 4};
  struct Case {
    std::string name;
    int64_t lag;
    int64_t b_start, b_finish;
  };
  const Case cases[] = {{"next working day", 0, 12, 13}, {"lag over the gap", 1, 13, 14}};
  for (const Case& c : cases) {
    const std::vector<ScheduleTask> tasks = {{"A", 7 * kDayMs, std::nullopt, 3, false},
                                             {"B", std::nullopt, std::nullopt, 2, false}};
    const std::vector<ScheduleDep> deps = {link("A", "B", "FS", c.lag)};
    // Every date here follows from A's start, so no clock is passed.
    const ScheduleResult r = run_scheduler(tasks, deps, weekdays, {});
    EXPECT_EQ(r.tasks[0].early_finish, 11 * kDayMs) << c.name;  // Thursday, Friday, Monday
    EXPECT_EQ(r.tasks[0].late_start, 7 * kDayMs) << c.name;
    EXPECT_EQ(r.tasks[0].slack_days, 0) << c.name;
    EXPECT_EQ(r.tasks[1].early_start, c.b_start * kDayMs) << c.name;
    EXPECT_EQ(r.tasks[1].early_finish, c.b_finish * kDayMs) << c.name;
    EXPECT_EQ(r.project_finish, c.b_finish * kDayMs) << c.name;
  }
  // A start on a Saturday snaps the default start to the Monday after it.
  const std::vector<ScheduleTask> saturday = {task("S", 9, 9)};
  const ScheduleResult sat = run_scheduler(saturday, {}, weekdays, {});
  // Day 9 is a Saturday; the default start, and with it S, moves to Monday, day 11.
  EXPECT_EQ(sat.tasks[0].early_start, 11 * kDayMs);
}

TEST(Schedule, GivenDurationWinsAndUndatedTasksUseTheClockDay) {
  std::vector<ScheduleTask> tasks = {{"A", std::nullopt, std::nullopt, 4, false}};
  const ScheduleResult r = run(tasks, {});
  // The clock sits five hours into the day, yet the start is that day's midnight. The inclusive
  // four-day finish lands three days later.
  EXPECT_EQ(r.tasks[0].early_start, kToday * kDayMs);  // the clock's day, at midnight
  EXPECT_EQ(r.tasks[0].early_finish, (kToday + 3) * kDayMs);
}

// A chain of one-day FS tasks from day 0, with links listed last to first. The last task must
// start on day kN−1 and every task must be critical. One more link from the last task back to the
// first makes every task a cycle member.
TEST(Schedule, LongChainsRunWithoutRecursion) {
  constexpr int kN = 100'000;
  std::vector<ScheduleTask> tasks;
  std::vector<ScheduleDep> deps;
  for (int i = 0; i < kN; ++i) tasks.push_back(task("t" + std::to_string(i), 0, 0));
  // Links given last to first: the order of links does not matter.
  for (int i = kN - 1; i > 0; --i) {
    deps.push_back(link("t" + std::to_string(i - 1), "t" + std::to_string(i)));
  }
  const ScheduleResult r = run(tasks, deps);
  ASSERT_EQ(r.tasks.size(), static_cast<size_t>(kN));
  EXPECT_TRUE(r.cycles.empty());
  EXPECT_EQ(r.tasks.back().early_start, (kN - 1) * kDayMs);
  EXPECT_EQ(r.tasks.front().late_start, 0);
  for (const ScheduledTask& t : r.tasks) ASSERT_TRUE(t.critical) << t.id;

  // Closing the chain into one ring puts every task in the cycle.
  deps.push_back(link("t" + std::to_string(kN - 1), "t0"));
  EXPECT_EQ(run(tasks, deps).cycles.size(), static_cast<size_t>(kN));
}

TEST(Schedule, ExtremeDatesLagsAndDurationsSaturate) {
  // Dates, lags and durations sit at the int64 limits: A near kI64Max, B spanning the whole range,
  // C lasting kI64Max days, plus extreme lags into and out of an unknown id. Results must clamp
  // rather than wrap, on both the every-day and the weekday calendar.
  const std::vector<ScheduleTask> tasks = {
      {"A", kI64Max - kDayMs, kI64Max, 0, true},
      {"B", kI64Min, kI64Max, 0, false},
      {"C", 0, 0, kI64Max, false},
      {"D", 0, 0, 0, false},
  };
  const std::vector<ScheduleDep> deps = {
      link("A", "D", "FS", kI64Max),    link("B", "D", "SF", kI64Min),
      link("C", "D", "FF", kI64Max),    link("D", "gone", "FS", kI64Min),
      link("gone", "C", "SS", kI64Min),
  };
  for (const std::vector<uint8_t>& weekdays : {std::vector<uint8_t>{}, {0, 1, 2, 3, 4}}) {
    const ScheduleResult r = run_scheduler(tasks, deps, weekdays, {}, 0);
    ASSERT_EQ(r.tasks.size(), 4u);
    EXPECT_EQ(r.tasks[3].early_start, kI64Max);  // pushed past every date by the lag
    EXPECT_EQ(r.project_finish, kI64Max);
    for (const ScheduledTask& t : r.tasks) EXPECT_LE(t.early_start, t.early_finish) << t.id;
  }
}

TEST(Schedule, JsonKeepsTheDeclaredKeyOrder) {
  // The self-link makes B a cycle member. A lasts days 0 to 1, so its end is one day in
  // milliseconds, and it sets the finish and is critical.
  ScheduleResult r = run({task("A", 0, 1), task("B", 0, 0)}, {link("B", "B")});
  // A non-zero count shows that written_back is serialised.
  r.written_back = 3;
  const Json j = Json::parse(schedule_json(r));
  std::vector<std::string> top, row;
  for (const auto& [k, v] : j.items()) top.push_back(k);
  for (const auto& [k, v] : j["tasks"][0].items()) row.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"tasks", "cycles", "project_start", "project_finish",
                                           "written_back"}));
  EXPECT_EQ(row, (std::vector<std::string>{"id", "start", "end", "early_start", "early_finish",
                                           "late_start", "late_finish", "slack_days", "critical"}));
  EXPECT_EQ(j["tasks"][0]["end"], kDayMs);
  EXPECT_EQ(j["tasks"][0]["critical"], true);
  EXPECT_EQ(j["cycles"], Json::array({"B"}));
  EXPECT_EQ(j["written_back"], 3);
}

}  // namespace
}  // namespace velora
