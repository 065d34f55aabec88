#pragma once
// Repeat rules of note reminders: the next time a repeating reminder falls due.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velora::records {

enum class Repeat { Daily, Weekdays, Weekly, Monthly, Yearly };

// The rule named by one of the exact lower-case words; nullopt for any other text.
std::optional<Repeat> parse_repeat(std::string_view word);

// Instants of 0001-01-01 to 9999-12-31 (UTC); a reminder outside them has no next time.
inline constexpr int64_t kFirstReminderMs = -62'135'596'800'000;
inline constexpr int64_t kLastReminderMs = 253'402'300'799'999;
// Steps tried before a reminder counts as stale for good.
inline constexpr int kMaxRepeatSteps = 5000;

// The first occurrence after `at` that is strictly later than `now`, stepping by `rule`;
// nullopt when `rule` names no rule, `at` is out of range or 5,000 steps do not get past
// `now`. Daily and weekly steps keep the UTC time of day; weekdays skip local Saturdays and
// Sundays; monthly and yearly steps keep the local date and time of day, clamping the day to
// the month's length (later steps keep the clamped day). A local time that a daylight-saving
// change skips resolves to the first valid instant after it, one that it repeats to the
// earlier of its two instants.
std::optional<int64_t> next_reminder(int64_t at, std::string_view rule, int64_t now);

}  // namespace velora::records
