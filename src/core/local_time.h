#pragma once
// The local time zone: calendar days and wall-clock times against instants. Reads the process's
// zone (TZ) through the C library, so it follows the user's settings without a database of its own.
#include <cstdint>
#include <vector>

namespace velora {

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
  bool operator==(const CivilDate&) const = default;
};

struct LocalDateTime {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(const CivilDate& d);
CivilDate civil_from_days(int64_t days);
// 0 = Sunday .. 6 = Saturday.
int weekday_of_day(int64_t days);

// The local zone's offset from UTC at an instant, in milliseconds (east positive).
int64_t utc_offset_ms(int64_t instant_ms);

// The local wall-clock time of an instant.
LocalDateTime local_of(int64_t instant_ms);
// The day number of the local date of an instant.
int64_t local_day_of(int64_t instant_ms);

// Every instant whose local wall-clock time is `t`: none in a gap, two in an overlap (earlier
// first), otherwise one.
std::vector<int64_t> instants_of_local(const LocalDateTime& t);

// The instant of a local wall-clock time; in a gap, the first valid instant after it; in an
// overlap, the earlier instant.
int64_t resolve_local(const LocalDateTime& t);

// The first instant of a local day (its midnight, or the first valid instant after a gap).
int64_t local_midnight_ms(int64_t day);

}  // namespace velora
