/*
 * Turns the policy JSON into a BackupSchedule and works out the next due time from it, with no
 * clock or database involved. schedule_of reads each key leniently and keeps the struct's defaults
 * for anything missing or mistyped. next_backup_after does its daily arithmetic in the
 * administrator's local day: it shifts the moment by the offset, walks the chosen weekdays, and
 * shifts the found time back to UTC.
 */
#include "team_server/backup_schedule.h"

#include "team_server/server_clock.h"

namespace velora::team {

namespace {

constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kHourMs = 60 * kMinuteMs;

// Rounds toward negative infinity, where C++ division truncates toward zero: floor_div(-1,
// 86400000) is -1, so a moment just before the epoch falls on day -1 rather than day 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// 1 = Monday ... 7 = Sunday; day 0 (1970-01-01) was a Thursday.
int iso_weekday(int64_t day) { return static_cast<int>(((day % 7) + 7 + 3) % 7) + 1; }

// A number is read as a double and truncated, so 2.9 becomes 2; a string such as "2", or null,
// takes the fallback.
int64_t integer_or(const Json& p, const char* key, int64_t fallback) {
  const auto it = p.find(key);
  return it != p.end() && it->is_number() ? static_cast<int64_t>(it->get<double>()) : fallback;
}

}  // namespace

BackupSchedule schedule_of(const Json& policy) {
  BackupSchedule s;
  if (!policy.is_object()) return s;
  const auto enabled = policy.find("backup_enabled");
  s.enabled = enabled != policy.end() && enabled->is_boolean() && enabled->get<bool>();
  const auto mode = policy.find("backup_mode");
  if (mode != policy.end() && mode->is_string() && mode->get<std::string>() == "interval") {
    s.mode = "interval";
  }
  s.hour = static_cast<int>(integer_or(policy, "backup_hour", s.hour));
  s.minute = static_cast<int>(integer_or(policy, "backup_minute", s.minute));
  s.tz_offset_min = static_cast<int>(integer_or(policy, "backup_tz_offset_min", 0));
  const auto days = policy.find("backup_days");
  if (days != policy.end() && days->is_string()) s.days = days->get<std::string>();
  s.interval_hours = integer_or(policy, "backup_interval_hours", 0);
  s.retention_days = integer_or(policy, "backup_retention_days", 0);
  s.keep_min = integer_or(policy, "backup_keep_min", 0);
  return s;
}

std::optional<int64_t> next_backup_after(const BackupSchedule& s, int64_t after_ms,
                                         std::optional<int64_t> base_ms) {
  if (!s.enabled) return std::nullopt;
  if (s.mode == "interval") {
    if (s.interval_hours <= 0) return std::nullopt;
    // With no earlier backup, the answer is after_ms itself, so the first run is due at once.
    // Otherwise it is base plus the interval, which may already lie in the past: a base of 0 and
    // 24 hours gives 86,400,000.
    return base_ms ? *base_ms + s.interval_hours * kHourMs : after_ms;
  }
  const int64_t offset_ms = static_cast<int64_t>(s.tz_offset_min) * kMinuteMs;
  // The local day number: an offset of +120 minutes adds 7,200,000 ms before dividing.
  const int64_t today = floor_div(after_ms + offset_ms, kDayMs);
  // A week and a day: today's time may have passed, and today may be the only day chosen.
  for (int64_t day = today; day <= today + 7; ++day) {
    // Days match by character, so "135" means Monday, Wednesday and Friday. An empty string never
    // matches, so the loop ends in nullopt.
    if (s.days.find(static_cast<char>('0' + iso_weekday(day))) == std::string::npos) continue;
    // Example: day 1 (a Friday) at 02:00 with an offset of +60 gives 86,400,000 + 7,200,000 -
    // 3,600,000 = 90,000,000.
    const int64_t at = day * kDayMs + s.hour * kHourMs + s.minute * kMinuteMs - offset_ms;
    // The comparison is strict, so asking exactly at a due time answers the next occurrence, not
    // the same one.
    if (at > after_ms) return at;
  }
  return std::nullopt;
}

}  // namespace velora::team
