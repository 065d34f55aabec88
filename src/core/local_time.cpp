#include "core/local_time.h"

#include <time.h>

#include <algorithm>
#include <limits>

#include "core/clock.h"

namespace velora {

namespace {

constexpr int64_t kHourMs = 3'600'000;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Wall-clock fields read as if they were UTC.
int64_t naive_ms(const LocalDateTime& t) {
  return days_from_civil(t.date) * kDayMs + t.hour * kHourMs + t.minute * 60'000LL +
         t.second * 1000LL + t.millisecond;
}

}  // namespace

// Howard Hinnant's civil-date algorithms.
int64_t days_from_civil(const CivilDate& d) {
  const int64_t y = d.year - (d.month <= 2);
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (d.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

int weekday_of_day(int64_t days) {
  const int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
  return static_cast<int>(w < 0 ? w + 7 : w);
}

int64_t utc_offset_ms(int64_t instant_ms) {
  // time_t covers far more than any stored date; clamp to keep localtime_r defined.
  constexpr int64_t kLimitS = 253'402'300'799;  // 9999-12-31T23:59:59Z
  int64_t s = floor_div(instant_ms, 1000);
  s = std::clamp<int64_t>(s, -kLimitS, kLimitS);
  const time_t tt = static_cast<time_t>(s);
  tm local{};
  if (localtime_r(&tt, &local) == nullptr) return 0;
  return static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

LocalDateTime local_of(int64_t instant_ms) {
  const int64_t wall = instant_ms + utc_offset_ms(instant_ms);
  const int64_t day = floor_div(wall, kDayMs);
  int64_t rest = wall - day * kDayMs;
  LocalDateTime t{civil_from_days(day)};
  t.hour = static_cast<int>(rest / kHourMs);
  rest %= kHourMs;
  t.minute = static_cast<int>(rest / 60'000);
  rest %= 60'000;
  t.second = static_cast<int>(rest / 1000);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

int64_t local_day_of(int64_t instant_ms) {
  return floor_div(instant_ms + utc_offset_ms(instant_ms), kDayMs);
}

std::vector<int64_t> instants_of_local(const LocalDateTime& t) {
  const int64_t naive = naive_ms(t);
  // Every offset in force within a day either side is a candidate; a zone changes at most a
  // few hours around any wall-clock time.
  std::vector<int64_t> out;
  for (int64_t probe : {naive - kDayMs, naive, naive + kDayMs}) {
    const int64_t off = utc_offset_ms(probe);
    const int64_t candidate = naive - off;
    if (utc_offset_ms(candidate) == off &&
        std::find(out.begin(), out.end(), candidate) == out.end()) {
      out.push_back(candidate);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

int64_t resolve_local(const LocalDateTime& t) {
  const auto found = instants_of_local(t);
  if (!found.empty()) return found.front();
  // In a gap: the wall clock jumped past `t`, so the change itself is the first valid instant.
  const int64_t naive = naive_ms(t);
  int64_t lo = naive - utc_offset_ms(naive - kDayMs);  // before the change (offset still old)
  int64_t hi = naive - utc_offset_ms(naive + kDayMs);  // after it
  if (lo > hi) std::swap(lo, hi);
  const int64_t before = utc_offset_ms(lo);
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    (utc_offset_ms(mid) == before ? lo : hi) = mid;
  }
  return hi;
}

int64_t local_midnight_ms(int64_t day) {
  return resolve_local(LocalDateTime{civil_from_days(day)});
}

}  // namespace velora
