/*
 * Finds the next occurrence of a repeating reminder after a given time. parse_repeat maps a rule
 * word to a Repeat value. next_reminder steps forward from the original instant: it adds fixed
 * milliseconds for the daily, weekly and weekday rules, and advances a wall-clock date for the
 * monthly and yearly rules. It stops when a result passes now, leaves the reminder range, or after
 * kMaxRepeatSteps steps.
 */
#include "records/repeat_rule.h"

#include <array>
#include <utility>

#include "core/clock.h"
#include "core/local_time.h"

namespace velora::records {

namespace {

constexpr int64_t kWeekMs = 7 * kDayMs;

bool in_range(int64_t ms) { return ms >= kFirstReminderMs && ms <= kLastReminderMs; }

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int64_t y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[static_cast<size_t>(m - 1)];
}

// Moves the wall-clock date on by `months`, the day clamped to the target month.
void add_months(LocalDateTime& t, int months) {
  // Counts months from year 0; for example, 2023-11 plus 3 gives 2023*12 + 10 + 3 = 24289, which
  // is year 2024, month 2.
  const int64_t index = t.date.year * 12 + (t.date.month - 1) + months;
  t.date.year = index / 12;
  t.date.month = static_cast<int>(index % 12) + 1;
  const int last = days_in_month(t.date.year, t.date.month);
  // A day past the month's end is clamped, so January 31 plus one month in 2024 becomes February
  // 29.
  if (t.date.day > last) t.date.day = last;
}

bool weekend(int64_t instant) {
  const int wd = weekday_of_day(local_day_of(instant));
  return wd == 0 || wd == 6;
}

}  // namespace

std::optional<Repeat> parse_repeat(std::string_view word) {
  static constexpr std::pair<std::string_view, Repeat> kWords[] = {
      {"daily", Repeat::Daily},     {"weekdays", Repeat::Weekdays}, {"weekly", Repeat::Weekly},
      {"monthly", Repeat::Monthly}, {"yearly", Repeat::Yearly},
  };
  for (const auto& [w, r] : kWords) {
    if (w == word) return r;
  }
  return std::nullopt;
}

std::optional<int64_t> next_reminder(int64_t at, std::string_view rule, int64_t now) {
  const auto r = parse_repeat(rule);
  if (!r || !in_range(at)) return std::nullopt;
  int64_t cur = at;
  // Calendar steps work on the wall clock, so a time moved out of a gap or a clamped day does
  // not carry into the steps after it.
  LocalDateTime wall = local_of(at);
  for (int steps = 0; steps < kMaxRepeatSteps; ++steps) {
    switch (*r) {
      case Repeat::Daily:
        cur += kDayMs;
        break;
      case Repeat::Weekly:
        cur += kWeekMs;
        break;
      case Repeat::Weekdays:
        cur += kDayMs;
        while (in_range(cur) && weekend(cur)) cur += kDayMs;
        break;
      case Repeat::Monthly:
      case Repeat::Yearly:
        add_months(wall, *r == Repeat::Monthly ? 1 : 12);
        // Years past 9999 end the search as nullopt before resolve_local sees them.
        if (wall.date.year > 9999) return std::nullopt;
        cur = resolve_local(wall);
        break;
    }
    if (!in_range(cur)) return std::nullopt;
    // Only an occurrence strictly after now is returned; one equal to now is stepped past.
    if (cur > now) return cur;
  }
  // No occurrence after now within kMaxRepeatSteps steps gives nullopt.
  return std::nullopt;
}

}  // namespace velora::records
