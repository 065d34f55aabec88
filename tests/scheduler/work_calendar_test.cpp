/*
 * Tests WorkCalendar's snapping, adding and counting of working days through one table of cases,
 * then its mode and day helpers, then clamping at the int64 limits. A calendar is built from
 * weekday numbers, with Monday as 0, and from holiday timestamps. With no valid weekday list and
 * no holidays it runs in every-day mode, where adding days is plain arithmetic.
 */
#include "scheduler/work_calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velora {
namespace {

constexpr int64_t kDay = WorkCalendar::kDay;
constexpr int64_t kHour = 3'600'000;
// 1970-01-05 was a Monday.
constexpr int64_t kMon = 4 * kDay;
constexpr int64_t kFri = kMon + 4 * kDay;
constexpr int64_t kSat = kMon + 5 * kDay;
constexpr int64_t kSun = kMon + 6 * kDay;
const std::vector<uint8_t> kWeekdaysOnly = {0, 1, 2, 3, 4};

enum class Op { Snap, Add, Count };

struct Case {
  std::string name;
  std::vector<uint8_t> weekdays;
  std::vector<int64_t> holidays;
  Op op;
  int64_t a;
  int64_t b;  // n for Add, the range's end for Count
  int64_t want;
};

TEST(WorkCalendar, WorkedExamples) {
  // Every Monday in the 3,660 days from kMon is a holiday.
  std::vector<int64_t> mondays;
  // With Monday as the only working weekday and every Monday a holiday, no working day exists, so
  // a snap stops kSnapLimit days on.
  for (int64_t d = 0; d < WorkCalendar::kSnapLimit; d += 7) mondays.push_back(kMon + d * kDay);

  // The time sits five hours into day 1000, so the cases show that the time of day survives.
  const int64_t t = 1'000 * kDay + 5 * kHour;
  // Adding 5 every-day days adds 5 × 86,400,000 = 432,000,000 ms. Every-day counts follow elapsed
  // time: under a day back counts 1, exactly a day back 0, and three days back −2. That is whole
  // days truncated toward zero, plus one. A holiday blocks its whole day whatever its time. Any
  // holiday, even one long past, leaves every-day mode, so 300,000 steps stop at kWalkLimit.
  const Case cases[] = {
      {"every day: add is plain", {}, {}, Op::Add, t, 5, t + 432'000'000},
      {"every day: snap keeps t", {}, {}, Op::Snap, t, 0, t},
      {"every day: one day", {}, {}, Op::Count, t, t, 1},
      {"every day: under a day back", {}, {}, Op::Count, t, t - kDay + 1, 1},
      {"every day: exactly a day back", {}, {}, Op::Count, t, t - kDay, 0},
      {"every day: further back", {}, {}, Op::Count, t, t - 3 * kDay, -2},
      {"every day: add never snaps", {}, {}, Op::Add, kSat, 0, kSat},
      {"invalid weekdays mean all", {7, 9}, {}, Op::Add, kSat, 1, kSun},
      {"weekend snaps to Monday",
       kWeekdaysOnly,
       {},
       Op::Snap,
       kSat + 15 * kHour,
       0,
       kMon + 7 * kDay + 15 * kHour},
      {"Friday plus one", kWeekdaysOnly, {}, Op::Add, kFri, 1, kMon + 7 * kDay},
      {"Saturday plus zero", kWeekdaysOnly, {}, Op::Add, kSat, 0, kMon + 7 * kDay},
      {"Saturday minus one", kWeekdaysOnly, {}, Op::Add, kSat, -1, kFri},
      {"Saturday to Sunday", kWeekdaysOnly, {}, Op::Count, kSat, kSun, 1},
      {"Monday to Friday", kWeekdaysOnly, {}, Op::Count, kMon, kFri, 5},
      {"Friday back to Monday", kWeekdaysOnly, {}, Op::Count, kFri, kMon, -5},
      {"holiday snaps a day on",
       {},
       {kMon + 2 * kDay},
       Op::Snap,
       kMon + 2 * kDay + 10 * kHour,
       0,
       kMon + 3 * kDay + 10 * kHour},
      {"week with a holiday", {}, {kMon + 2 * kDay}, Op::Count, kMon, kSun, 6},
      {"holiday at 23:59 blocks its day",
       {},
       {kMon + 23 * kHour + 59 * 60'000},
       Op::Snap,
       kMon,
       0,
       kMon + kDay},
      {"holiday at 23:59 spares the next",
       {},
       {kMon + 23 * kHour + 59 * 60'000},
       Op::Snap,
       kMon + kDay,
       0,
       kMon + kDay},
      {"no working day in reach",
       {0},
       mondays,
       Op::Snap,
       kMon,
       0,
       kMon + WorkCalendar::kSnapLimit * kDay},
      {"long walk stops at the cap",
       {},
       {-500 * kDay},
       Op::Add,
       t,
       300'000,
       t + WorkCalendar::kWalkLimit * kDay},
      {"long count stops at the cap",
       {},
       {-500 * kDay},
       Op::Count,
       t,
       t + 300'000 * kDay,
       WorkCalendar::kWalkLimit},
      {"before 1970 floors", {2}, {}, Op::Snap, -1, 0, -1},
  };
  for (const Case& c : cases) {
    const WorkCalendar cal(c.weekdays, c.holidays);
    int64_t got = 0;
    switch (c.op) {
      case Op::Snap:
        got = cal.snap_to_workday(c.a);
        break;
      case Op::Add:
        got = cal.add_workdays(c.a, c.b);
        break;
      case Op::Count:
        got = cal.count_workdays(c.a, c.b);
        break;
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(WorkCalendar, ModeAndDayRules) {
  EXPECT_TRUE(WorkCalendar().every_day());
  // Weekdays 7 and 9 are out of range and mean every day, while a holiday or a real weekday list
  // leaves every-day mode.
  EXPECT_TRUE(WorkCalendar(std::vector<uint8_t>{7, 9}, {}).every_day());
  EXPECT_FALSE(WorkCalendar({}, std::vector<int64_t>{kMon}).every_day());
  EXPECT_FALSE(WorkCalendar(kWeekdaysOnly, {}).every_day());
  // One millisecond before 1970 is a Wednesday whose day starts a whole day earlier.
  EXPECT_EQ(WorkCalendar::weekday(-1), 2);
  // day_index floors, so −1 ms falls in day −1.
  EXPECT_EQ(WorkCalendar::day_index(-1) * kDay, -kDay);
  EXPECT_EQ(WorkCalendar::weekday(0), 3);
}

// Results clamp at kI64Max and kI64Min instead of wrapping. Near the maximum, a 30-day span on the
// weekday calendar must still count 20 to 31 working days.
TEST(WorkCalendar, ExtremesSaturate) {
  const WorkCalendar every;
  EXPECT_EQ(every.add_workdays(kI64Max - kDay, kI64Max), kI64Max);
  EXPECT_EQ(every.add_workdays(kI64Min + kDay, kI64Min), kI64Min);
  EXPECT_EQ(every.count_workdays(kI64Min, kI64Max), kI64Max / kDay + 1);
  EXPECT_EQ(every.count_workdays(kI64Max, kI64Min), kI64Min / kDay + 1);

  const WorkCalendar weekdays(kWeekdaysOnly, {});
  EXPECT_EQ(weekdays.snap_to_workday(kI64Max), kI64Max);
  EXPECT_EQ(weekdays.add_workdays(kI64Min, kI64Min), weekdays.snap_to_workday(kI64Min));
  EXPECT_EQ(weekdays.add_workdays(kI64Max - 3 * kDay, kI64Max), kI64Max);
  EXPECT_EQ(weekdays.add_workdays(kI64Min + 3 * kDay, -kI64Max), kI64Min);
  const int64_t n = weekdays.count_workdays(kI64Max - 30 * kDay, kI64Max);
  EXPECT_GE(n, 20);
  EXPECT_LE(n, 31);
}

}  // namespace
}  // namespace velora
