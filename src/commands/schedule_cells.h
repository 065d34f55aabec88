#pragma once
// What the schedule command and its cascade share: local calendar days, the stored timeline
// cells they read, and the write of computed dates into a cell.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/clock.h"
#include "core/db.h"
#include "core/local_time.h"
#include "scheduler/saturating.h"
#include "scheduler/schedule.h"
#include "scheduler/timeline_cell.h"

namespace velora {

// Calendar days and their local midnights. The scheduler counts whole days, so it is handed
// each local date as that day's number of whole 86,400,000 ms steps from 1970, and its
// answers are turned back into the local midnights of those dates: a task across a
// daylight-saving change keeps its length.
class LocalDays {
 public:
  // Beyond about 270 million years the zone rules say nothing; such times count as UTC.
  static constexpr int64_t kZoneDays = 100'000'000'000;

  static int64_t day_of(int64_t ms) {
    if (ms > -kZoneDays * kDayMs && ms < kZoneDays * kDayMs) return local_day_of(ms);
    return floor_div(ms, kDayMs);
  }
  static int64_t to_scheduler(int64_t ms) { return sat_mul(day_of(ms), kDayMs); }

  int64_t from_scheduler(int64_t t) {
    const int64_t day = floor_div(t, kDayMs);
    if (day <= -kZoneDays || day >= kZoneDays) return t;
    auto [it, fresh] = midnights_.try_emplace(day, 0);
    if (fresh) it->second = local_midnight_ms(day);
    return it->second;
  }
  // Every date of the rows back to local midnights.
  void to_local(ScheduleResult& r);

 private:
  // Dates on a board cluster on few days; each midnight is worked out once.
  std::unordered_map<int64_t, int64_t> midnights_;
};

// An item's timeline cell as stored (no text when it has none).
struct StoredCell {
  std::optional<std::string> text;
  TimelineDates dates;
};

StoredCell stored_cell(std::optional<std::string> text);

// The scheduler's task for an item with that cell.
ScheduleTask task_of(std::string id, const StoredCell& cell);

// The statement that writes a timeline cell: bind item, column and value.
inline constexpr std::string_view kUpsertCell =
    "INSERT INTO cells(item_id,column_id,value) VALUES (?1,?2,?3) "
    "ON CONFLICT(item_id,column_id) DO UPDATE SET value=excluded.value";

// Writes the row's dates into the cell unless it is pinned or already holds them; the cell's
// other keys are kept, its `slack` replaced only when `with_slack`. Answers whether it wrote.
bool write_dates(Stmt& upsert, const std::string& column_id, const StoredCell& cell,
                 const ScheduledTask& row, bool with_slack);

}  // namespace velora
