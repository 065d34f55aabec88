// When the next scheduled server backup is due.
#include "team_server/backup_schedule.h"

#include <gtest/gtest.h>

namespace velora::team {
namespace {

// All times below are in milliseconds: a minute is 60,000.
constexpr int64_t kMin = 60'000;
constexpr int64_t kHour = 60 * kMin;
constexpr int64_t kDay = 24 * kHour;
// Wednesday 7 January 2026, 00:00 UTC.
constexpr int64_t kWed = 1'767'744'000'000;

// In the west-of-UTC case, offset -300 is UTC-5, so kWed is Tuesday 19:00 local. The next Tuesday
// 23:30 local is then Wednesday 04:30 UTC. In the weekday case, offset +120 makes kWed+20h
// Wednesday 22:00 local. The next local Thursday 00:00 is therefore Wednesday 22:00 UTC. As the
// cases use them, day "3" is Wednesday and "7" is Sunday.
TEST(BackupSchedule, NextRunFollowsDaysTimeAndTheAdministratorsClock) {
  struct Case {
    const char* name;
    Json policy;
    int64_t after;
    std::optional<int64_t> base;
    std::optional<int64_t> want;
  };
  // The base policy: enabled and daily, with no hour, minute, days or offset, so the defaults
  // apply.
  const Json daily{{"backup_enabled", true}, {"backup_mode", "daily"}};
  // Copies the daily policy and overwrites or adds each key from `extra`.
  const auto with = [&](Json extra) {
    Json p = daily;
    for (const auto& [k, v] : extra.items()) p[k] = v;
    return p;
  };
  // `base` is the time of the last backup. Only the interval cases set it: 6 hours after kWed-1h
  // gives kWed+5h.
  const std::vector<Case> cases = {
      {"defaults: 02:00 every day, later today", daily, kWed + kHour, {}, kWed + 2 * kHour},
      {"time passed: tomorrow", daily, kWed + 10 * kHour, {}, kWed + kDay + 2 * kHour},
      {"exactly at the time: the next one", daily, kWed + 2 * kHour, {}, kWed + kDay + 2 * kHour},
      {"an hour east of UTC runs an hour earlier",
       with({{"backup_tz_offset_min", 60}}),
       kWed,
       {},
       kWed + kHour},
      {"west of UTC: Tuesday 23:30 local is Wednesday in UTC",
       with({{"backup_hour", 23}, {"backup_minute", 30}, {"backup_tz_offset_min", -300}}),
       kWed,
       {},
       kWed + 4 * kHour + 30 * kMin},
      {"Sundays only, from a Wednesday",
       with({{"backup_days", "7"}}),
       kWed,
       {},
       kWed + 4 * kDay + 2 * kHour},
      {"only today, its time passed: a week on",
       with({{"backup_days", "3"}}),
       kWed + 3 * kHour,
       {},
       kWed + 7 * kDay + 2 * kHour},
      {"the local weekday decides, not UTC's",
       with({{"backup_days", "4"}, {"backup_hour", 0}, {"backup_tz_offset_min", 120}}),
       kWed + 20 * kHour,
       {},
       kWed + kDay - 2 * kHour},
      {"off", Json{{"backup_enabled", false}}, kWed, {}, std::nullopt},
      {"no days", with({{"backup_days", ""}}), kWed, {}, std::nullopt},
      {"interval from the last backup",
       Json{{"backup_enabled", true}, {"backup_mode", "interval"}, {"backup_interval_hours", 6}},
       kWed, kWed - kHour, kWed + 5 * kHour},
      {"interval without a backup yet: now",
       Json{{"backup_enabled", true}, {"backup_mode", "interval"}, {"backup_interval_hours", 6}},
       kWed,
       {},
       kWed},
      {"interval of 0",
       Json{{"backup_enabled", true}, {"backup_mode", "interval"}},
       kWed,
       {},
       std::nullopt},
  };
  // SCOPED_TRACE prefixes each failure with the case name, so a failing expectation points at its
  // row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(next_backup_after(schedule_of(c.policy), c.after, c.base), c.want);
  }
}

}  // namespace
}  // namespace velora::team
