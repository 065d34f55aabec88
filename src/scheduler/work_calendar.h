#pragma once
// Working-day arithmetic on times in milliseconds since 1970 UTC. Days are whole UTC days of
// 86,400,000 ms; the calendar knows no time zone. Every result saturates at the 64-bit limits.
#include <cstdint>
#include <span>
#include <unordered_set>

#include "scheduler/saturating.h"

namespace velora {

class WorkCalendar {
 public:
  static constexpr int64_t kDay = 86'400'000;
  // Walks stop here rather than run on when no working day is in reach.
  static constexpr int64_t kSnapLimit = 3'660;
  static constexpr int64_t kWalkLimit = 200'000;

  // Weekdays are 0 = Monday .. 6 = Sunday; values of 7 or more are ignored, and no valid
  // value at all means every weekday works. A holiday blocks the whole UTC day it falls in.
  WorkCalendar(std::span<const uint8_t> working_weekdays, std::span<const int64_t> holiday_dates);
  // Every day works: plain day arithmetic.
  WorkCalendar() : WorkCalendar({}, {}) {}

  bool every_day() const { return every_day_; }
  bool is_workday(int64_t t) const;

  // The first working day at or after t, at t's time of day.
  int64_t snap_to_workday(int64_t t) const;
  // t moved by n working days.
  int64_t add_workdays(int64_t t, int64_t n) const {
    if (every_day_) return sat_add(t, sat_mul(n, kDay));
    return walk(t, n);
  }
  // Working days from a to b, both ends included; negative when b lies before a.
  int64_t count_workdays(int64_t a, int64_t b) const {
    if (every_day_) return sat_sub(b, a) / kDay + 1;
    return count_walk(a, b);
  }

  static int64_t day_index(int64_t t) { return floor_div(t, kDay); }
  // 0 = Monday .. 6 = Sunday; 1970-01-01 was a Thursday.
  static int weekday(int64_t t) {
    const int64_t w = (day_index(t) + 3) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
  }

 private:
  int64_t walk(int64_t t, int64_t n) const;
  int64_t count_walk(int64_t a, int64_t b) const;

  bool working_[7] = {};
  std::unordered_set<int64_t> holidays_;  // day indices
  bool every_day_ = true;
};

}  // namespace velora
