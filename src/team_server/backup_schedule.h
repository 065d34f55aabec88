#pragma once
// When the server's next scheduled backup is due, from the company policy. Pure: no clock and
// no database, so it is tested by tables.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace velora::team {

struct BackupSchedule {
  bool enabled = false;
  std::string mode = "daily";  // daily or interval
  int hour = 2;
  int minute = 0;
  int tz_offset_min = 0;         // the administrator's clock, minutes east of UTC
  std::string days = "1234567";  // 1 = Monday ... 7 = Sunday
  int64_t interval_hours = 0;
  int64_t retention_days = 0;  // 0 keeps every backup
  int64_t keep_min = 0;
};

// The schedule as the policy holds it; absent or mistyped keys take their defaults.
BackupSchedule schedule_of(const Json& policy);

// Daily: the first chosen day and time strictly after `after_ms`. Interval: `base_ms` (the
// last backup) plus the interval, or `after_ms` itself when there has been none. nullopt when
// off, or when nothing can ever be due (no days, an interval of 0).
std::optional<int64_t> next_backup_after(const BackupSchedule& s, int64_t after_ms,
                                         std::optional<int64_t> base_ms);

}  // namespace velora::team
