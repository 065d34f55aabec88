/*
 * The constructor builds a seven-day mask and a set of holiday day indices, and sets every_day_
 * only when no holiday exists and all weekdays work. Otherwise snapping, walking and counting step
 * one saturated UTC day at a time through is_workday, capped by kSnapLimit or kWalkLimit.
 */
#include "scheduler/work_calendar.h"

#include <utility>

namespace velora {

WorkCalendar::WorkCalendar(std::span<const uint8_t> working_weekdays,
                           std::span<const int64_t> holiday_dates) {
  bool any = false;
  for (uint8_t d : working_weekdays) {
    if (d < 7) {
      working_[d] = true;
      any = true;
    }
  }
  if (!any) {
    for (bool& w : working_) w = true;
  }
  holidays_.reserve(holiday_dates.size());
  for (int64_t h : holiday_dates) holidays_.insert(day_index(h));
  every_day_ = holidays_.empty();
  for (bool w : working_) every_day_ = every_day_ && w;
}

bool WorkCalendar::is_workday(int64_t t) const {
  return working_[weekday(t)] && !holidays_.contains(day_index(t));
}

int64_t WorkCalendar::snap_to_workday(int64_t t) const {
  if (every_day_) return t;
  for (int64_t k = 0; k < kSnapLimit; ++k) {
    const int64_t c = sat_add(t, k * kDay);
    if (is_workday(c)) return c;
  }
  // When nothing works within the limit, the result is t moved by the whole limit, which need not
  // be a working day.
  return sat_add(t, kSnapLimit * kDay);
}

int64_t WorkCalendar::walk(int64_t t, int64_t n) const {
  int64_t c = snap_to_workday(t);
  // Negating kI64Min would overflow, so it returns just the snapped start.
  if (n == 0 || n == kI64Min) return c;
  const int64_t step = n > 0 ? kDay : -kDay;
  int64_t remaining = n > 0 ? n : -n;
  // From a Friday with Monday to Friday working and n = 2: Saturday and Sunday pass, Monday leaves
  // 1, and Tuesday is returned.
  for (int64_t steps = 1;; ++steps) {
    c = sat_add(c, step);
    if (is_workday(c)) {
      if (remaining == 1) return c;
      --remaining;
      if (steps >= kWalkLimit) return c;
    } else if (steps >= kWalkLimit + 1) {
      return c;
    }
  }
}

int64_t WorkCalendar::count_walk(int64_t a, int64_t b) const {
  int64_t sign = 1;
  if (b < a) {
    std::swap(a, b);
    sign = -1;
  }
  int64_t c = snap_to_workday(a);
  // The snapped start counts as one, even when snapping carried it past b.
  int64_t count = 1;
  if (c <= b) {
    while (count < kWalkLimit) {
      const int64_t next = walk(c, 1);
      // At the 64-bit limit the walk cannot move on; the day it stands on is counted.
      if (next > b || next == c) break;
      c = next;
      ++count;
    }
  }
  return sign * count;
}

}  // namespace velora
