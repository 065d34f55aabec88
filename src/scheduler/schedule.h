#pragma once
// The critical-path computation: early and late dates, slack and the critical mark of every
// task, over links of four kinds with lags, on a working-day calendar. Pure: it reads no
// database and, unless no task has a start and no day is given, no clock.
//
// Runs in time proportional to tasks plus links, with ids interned to indices and no
// recursion, so chains of any length are safe.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

struct ScheduleTask {
  std::string id;
  std::optional<int64_t> start;  // ms
  std::optional<int64_t> end;    // ms, inclusive
  int64_t duration = 0;          // working days; below 1 means taken from start and end
  bool pinned = false;           // the task's own start is its lower bound
};

struct ScheduleDep {
  std::string pred;
  std::string succ;
  std::string type;  // "FS", "SS", "FF" or "SF"; anything else counts as "FS"
  int64_t lag = 0;   // working days; negative overlaps
};

// A link between tasks given by their positions in the task list, for callers that have
// interned the ids themselves. An end that is no task is kNoTask.
enum class LinkKind : uint8_t { FS, SS, FF, SF };
inline constexpr uint32_t kNoTask = UINT32_MAX;
struct TaskLink {
  uint32_t pred = kNoTask;
  uint32_t succ = kNoTask;
  LinkKind kind = LinkKind::FS;
  int64_t lag = 0;
};

// Exactly the four two-letter codes, case-sensitive; any other text links finish to start.
LinkKind link_kind(std::string_view type);

struct ScheduledTask {
  std::string id;
  int64_t start = 0;  // same as early_start
  int64_t end = 0;    // same as early_finish
  int64_t early_start = 0;
  int64_t early_finish = 0;
  int64_t late_start = 0;
  int64_t late_finish = 0;
  int64_t slack_days = 0;
  bool critical = false;
};

struct ScheduleResult {
  std::vector<ScheduledTask> tasks;  // in task order
  std::vector<std::string> cycles;   // tasks on or behind a circular dependency, in task order
  int64_t project_start = 0;
  int64_t project_finish = 0;
  uint64_t written_back = 0;
};

// Tasks are taken in the order given; a repeated id is ignored (the first wins). Links may
// name ids that are not tasks: such an end counts as starting and finishing on the default
// start going forward and as the project finish going back. `today` stands for the current
// time when no task has a start (default: the clock). `first_start` is the smallest start of
// the whole board when the tasks given are only part of it: the default start is then taken
// from it as well.
ScheduleResult run_scheduler(std::span<const ScheduleTask> tasks, std::span<const ScheduleDep> deps,
                             std::span<const uint8_t> working_weekdays = {},
                             std::span<const int64_t> holiday_dates = {},
                             std::optional<int64_t> today = std::nullopt,
                             std::optional<int64_t> first_start = std::nullopt);

// The same on tasks whose ids are all different and links that name them by position: exactly
// the answer of run_scheduler for those tasks and the links with those ids.
ScheduleResult run_scheduler_indexed(std::span<const ScheduleTask> tasks,
                                     std::span<const TaskLink> links,
                                     std::span<const uint8_t> working_weekdays = {},
                                     std::span<const int64_t> holiday_dates = {},
                                     std::optional<int64_t> today = std::nullopt,
                                     std::optional<int64_t> first_start = std::nullopt);

}  // namespace velora
