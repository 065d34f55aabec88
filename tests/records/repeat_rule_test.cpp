/*
 * Tests next_reminder, which takes a reminder instant, a repeat word and now, and returns the
 * first instant of that rule strictly after now, or nullopt. Each test runs a table of Case rows
 * through check under a time zone that ZoneGuard sets for the test's scope. The London cases show
 * daily and weekly stepping in fixed UTC time, while monthly and yearly keep the local wall time.
 * parse_repeat is checked on its own against exact words.
 */
#include "records/repeat_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/clock.h"
#include "core/local_time.h"
#include "support/zone_guard.h"

namespace velora::records {
namespace {

using testing::ZoneGuard;

// Milliseconds in a minute and in an hour, matching utc's arithmetic with kDayMs.
constexpr int64_t kMin = 60'000;
constexpr int64_t kH = 3'600'000;

// A UTC instant.
int64_t utc(int64_t y, int m, int d, int h = 0, int mi = 0) {
  return days_from_civil({y, m, d}) * kDayMs + h * kH + mi * kMin;
}

// next is nullopt where no later instant is produced.
struct Case {
  const char* what;
  const char* rule;
  int64_t at;
  int64_t now;
  std::optional<int64_t> next;
};

void check(const Case& c) { EXPECT_EQ(next_reminder(c.at, c.rule, c.now), c.next) << c.what; }

TEST(RepeatRule, StepsInUtc) {
  ZoneGuard zone("UTC");
  const int64_t now = utc(2026, 12, 14, 12);  // a Monday
  // Stepping repeats until past now. Daily from 11 December 09:00 passes 12, 13 and 14 December
  // 09:00, all at or before now, and lands on the 15th. Monthly from 31 January clamps to 28
  // February and carries on from the 28th. Daily from 1970 is given up as too many steps, while
  // weekly, about a seventh as many, gets through.
  const Case cases[] = {
      {"daily three days old: next 09:00 after now", "daily", utc(2026, 12, 11, 9), now,
       utc(2026, 12, 15, 9)},
      {"daily due a minute ago: same time tomorrow", "daily", now - kMin, now, now - kMin + kDayMs},
      {"weekly keeps the weekday", "weekly", utc(2026, 12, 7, 8), now, utc(2026, 12, 21, 8)},
      {"weekdays from a Friday: Monday", "weekdays", utc(2026, 12, 11, 9), utc(2026, 12, 11, 10),
       utc(2026, 12, 14, 9)},
      {"weekdays from a Saturday: Monday", "weekdays", utc(2026, 12, 12, 9), utc(2026, 12, 12, 10),
       utc(2026, 12, 14, 9)},
      {"weekdays from a Monday: Tuesday", "weekdays", utc(2026, 12, 14, 9), utc(2026, 12, 14, 10),
       utc(2026, 12, 15, 9)},
      {"monthly from 31 January: last day of February", "monthly", utc(2026, 1, 31, 10),
       utc(2026, 1, 31, 11), utc(2026, 2, 28, 10)},
      {"monthly from that 28 February: 28 March", "monthly", utc(2026, 2, 28, 10),
       utc(2026, 2, 28, 11), utc(2026, 3, 28, 10)},
      {"monthly steps within one poll keep the clamped day", "monthly", utc(2026, 1, 31, 10),
       utc(2026, 3, 1), utc(2026, 3, 28, 10)},
      {"monthly in a leap year", "monthly", utc(2024, 1, 30, 7), utc(2024, 1, 30, 8),
       utc(2024, 2, 29, 7)},
      {"yearly from 29 February", "yearly", utc(2024, 2, 29, 9), utc(2024, 3, 1),
       utc(2025, 2, 28, 9)},
      {"yearly across the year end", "yearly", utc(2025, 12, 31, 23, 59), utc(2026, 1, 1),
       utc(2026, 12, 31, 23, 59)},
      {"the next time must be later than now, not equal", "daily", utc(2026, 12, 13, 12), now,
       utc(2026, 12, 15, 12)},
      {"daily from 1970 needs more than 5,000 steps", "daily", 0, now, std::nullopt},
      {"weekly from 1970 is within 5,000 steps", "weekly", utc(1970, 1, 1, 9), now,
       utc(2026, 12, 17, 9)},
      {"no rule", "", now - kMin, now, std::nullopt},
      {"rule words are exact", "Daily", now - kMin, now, std::nullopt},
      {"an unknown word", "never", now - kMin, now, std::nullopt},
      {"out of range before year 1", "daily", kFirstReminderMs - 1, kFirstReminderMs - 1,
       std::nullopt},
      {"stepping past year 9999", "yearly", utc(9999, 6, 1), utc(9999, 6, 2), std::nullopt},
      {"far future instants do not overflow", "weekly", INT64_MAX - 1000, INT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

TEST(RepeatRule, LondonAcrossDaylightSaving) {
  // Spring forward moves 01:00 GMT to 02:00 BST, so a monthly 01:30 local on 28 March 2027 does
  // not exist and the reminder lands on 01:00 UTC. In autumn 01:30 local occurs twice, and the
  // earlier, BST, one is taken.
  ZoneGuard zone("Europe/London");
  // 2026: clocks go forward at 01:00 UTC on 29 March and back at 01:00 UTC on 25 October.
  // 2027: forward at 01:00 UTC on 28 March.
  const Case cases[] = {
      {"daily keeps the UTC time: 09:00 GMT becomes 10:00 BST", "daily", utc(2026, 3, 28, 9),
       utc(2026, 3, 28, 10), utc(2026, 3, 29, 9)},
      {"weekly across the autumn change: 09:00 BST becomes 08:00 GMT", "weekly",
       utc(2026, 10, 20, 8), utc(2026, 10, 20, 9), utc(2026, 10, 27, 8)},
      {"weekdays across the spring change: Friday to Monday", "weekdays", utc(2026, 3, 27, 9),
       utc(2026, 3, 27, 10), utc(2026, 3, 30, 9)},
      {"weekdays judge the local date: Thursday 23:30 UTC is Friday 00:30 BST", "weekdays",
       utc(2026, 6, 4, 23, 30), utc(2026, 6, 5), utc(2026, 6, 7, 23, 30)},
      {"monthly keeps the local time: 09:00 GMT to 09:00 BST", "monthly", utc(2026, 3, 15, 9),
       utc(2026, 3, 15, 10), utc(2026, 4, 15, 8)},
      {"monthly into the skipped hour: first valid instant, 02:00 BST", "monthly",
       utc(2027, 2, 28, 1, 30), utc(2027, 2, 28, 2), utc(2027, 3, 28, 1)},
      {"it keeps repeating from there", "monthly", utc(2027, 3, 28, 1), utc(2027, 3, 28, 2),
       utc(2027, 4, 28, 1)},
      {"within one poll the wall time survives the gap", "monthly", utc(2027, 2, 28, 1, 30),
       utc(2027, 4, 1), utc(2027, 4, 28, 0, 30)},
      {"yearly into the skipped hour", "yearly", utc(2025, 3, 29, 1, 30), utc(2025, 3, 30),
       utc(2026, 3, 29, 1)},
      {"monthly into the repeated hour: the earlier, 01:30 BST", "monthly", utc(2026, 9, 25, 0, 30),
       utc(2026, 9, 25, 1), utc(2026, 10, 25, 0, 30)},
      {"and on to 01:30 GMT a month later", "monthly", utc(2026, 10, 25, 0, 30),
       utc(2026, 10, 25, 1), utc(2026, 11, 25, 1, 30)},
  };
  for (const Case& c : cases) check(c);
}

TEST(RepeatRule, Words) {
  // Exactly these five lowercase words are accepted; capitals, a trailing space or a shortened
  // word are refused.
  for (const char* w : {"daily", "weekdays", "weekly", "monthly", "yearly"}) {
    EXPECT_TRUE(parse_repeat(w)) << w;
  }
  for (const char* w : {"", "Daily", "never", "daily ", "month"}) {
    EXPECT_FALSE(parse_repeat(w)) << w;
  }
}

}  // namespace
}  // namespace velora::records
