/*
 * Computes critical-path dates. Both entry points turn their input into links between dense task
 * indices, dropping links that touch no task, and then run one shared pass. Links are grouped by
 * predecessor and by successor in offset arrays, and Kahn's order drives a forward pass for early
 * dates and a reverse pass for late dates; all date steps go through the WorkCalendar. Tasks that
 * Kahn's order never reaches are on or behind a cycle. They are placed at their own start or the
 * default day, take their early dates as late dates, are never critical and are listed in cycles.
 */
#include "scheduler/schedule.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "core/clock.h"
#include "scheduler/id_index.h"
#include "scheduler/work_calendar.h"

namespace velora {

namespace {

constexpr uint32_t kNone = kNoTask;

// Links grouped by one end, each group in link order.
struct Adjacency {
  std::vector<uint32_t> begin;  // n + 1 offsets
  std::vector<uint32_t> links;  // indices into the link list

  // A counting sort keyed on one end, which keeps each group in link order. Links whose end is
  // kNone are left out, and any other end must be below n. For example, ends 2, 0, 2 with n = 3
  // count to 0,1,0,2, which sum to 0,1,1,3, so links becomes 1,0,2.
  Adjacency(size_t n, std::span<const TaskLink> all, uint32_t TaskLink::*end) : begin(n + 1, 0) {
    for (const TaskLink& l : all) {
      if (l.*end != kNone) ++begin[l.*end + 1];
    }
    for (size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
    links.resize(begin[n]);
    std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
    for (uint32_t k = 0; k < all.size(); ++k) {
      if (all[k].*end != kNone) links[fill[all[k].*end]++] = k;
    }
  }
  std::span<const uint32_t> of(uint32_t node) const {
    return {links.data() + begin[node], links.data() + begin[node + 1]};
  }
};

int64_t duration_of(const ScheduleTask& t, const WorkCalendar& cal) {
  // An explicit duration wins; otherwise the working days from start to end are used, and any
  // result below 2 becomes 1.
  if (t.duration >= 1) return t.duration;
  if (t.start && t.end) {
    const int64_t c = cal.count_workdays(*t.start, *t.end);
    return c >= 2 ? c : 1;
  }
  return 1;
}

// The passes over tasks in position order (task(i)) and links by position.
template <class TaskAt>
ScheduleResult schedule(uint32_t n, TaskAt task, std::span<const TaskLink> links,
                        const WorkCalendar& cal, std::optional<int64_t> today,
                        std::optional<int64_t> board_first_start) {
  const Adjacency outgoing(n, links, &TaskLink::pred);
  const Adjacency incoming(n, links, &TaskLink::succ);

  // Kahn's order; the order list is its own first-in-first-out queue.
  std::vector<uint32_t> indegree(n, 0);
  for (const TaskLink& l : links) {
    // Only links with both ends count, so a link from a non-task never holds a task out of the
    // order.
    if (l.pred != kNone && l.succ != kNone) ++indegree[l.succ];
  }
  std::vector<uint32_t> order;
  order.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (indegree[i] == 0) order.push_back(i);
  }
  // The order vector grows while it is read, and head chases its end.
  for (size_t head = 0; head < order.size(); ++head) {
    for (uint32_t k : outgoing.of(order[head])) {
      const uint32_t s = links[k].succ;
      if (s != kNone && --indegree[s] == 0) order.push_back(s);
    }
  }
  // Left out of the order exactly when some in-degree never reached zero.
  auto in_cycle = [&](uint32_t i) { return indegree[i] != 0; };

  std::vector<int64_t> dur(n);
  std::optional<int64_t> first_start = board_first_start;
  for (uint32_t i = 0; i < n; ++i) {
    dur[i] = duration_of(task(i), cal);
    // The default start is the smallest of the board's first start and every task start.
    if (task(i).start) first_start = std::min(first_start.value_or(kI64Max), *task(i).start);
  }
  int64_t day0 = 0;
  if (first_start) {
    day0 = cal.snap_to_workday(*first_start);
  } else {
    const int64_t now = today.value_or(now_ms());
    // With no start anywhere, the current instant is floored to a whole day (floor_div also rounds
    // negative times down) and then snapped to a workday.
    day0 = cal.snap_to_workday(sat_mul(floor_div(now, WorkCalendar::kDay), WorkCalendar::kDay));
  }

  std::vector<int64_t> es(n), ef(n), ls(n), lf(n);
  for (uint32_t u : order) {
    const ScheduleTask& t = task(u);
    const int64_t d = dur[u];
    // A pinned task with a start is bounded below by that start, and any other task by the default
    // day. Links can only push a start later.
    int64_t start = cal.snap_to_workday(t.pinned && t.start ? *t.start : day0);
    for (uint32_t k : incoming.of(u)) {
      const TaskLink& l = links[k];
      // A missing predecessor counts as starting and finishing on the default day.
      const int64_t p_es = l.pred == kNone ? day0 : es[l.pred];
      const int64_t p_ef = l.pred == kNone ? day0 : ef[l.pred];
      int64_t bound = 0;
      switch (l.kind) {
        case LinkKind::SS:
          bound = cal.add_workdays(p_es, l.lag);
          break;
        case LinkKind::FF:
          // The finish is at least the predecessor's finish plus lag, and the start lies d - 1
          // workdays earlier. For example, d = 3 steps back 2 workdays.
          bound = cal.add_workdays(cal.add_workdays(p_ef, l.lag), 1 - d);
          break;
        case LinkKind::SF:
          bound = cal.add_workdays(cal.add_workdays(p_es, l.lag), 1 - d);
          break;
        case LinkKind::FS:
          // Starts the workday after the predecessor finishes, plus lag.
          bound = cal.add_workdays(p_ef, sat_add(l.lag, 1));
          break;
      }
      start = std::max(start, bound);
    }
    es[u] = start;
    ef[u] = cal.add_workdays(start, d - 1);
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (!in_cycle(i)) continue;
    // Cycle tasks were never in the order and still hold zeros, so they get their own start or the
    // default day.
    es[i] = cal.snap_to_workday(task(i).start ? *task(i).start : day0);
    ef[i] = cal.add_workdays(es[i], dur[i] - 1);
  }

  ScheduleResult r;
  r.project_start = day0;
  r.project_finish = day0;
  // With no tasks, both project dates stay on the default day.
  if (n > 0) {
    r.project_start = *std::min_element(es.begin(), es.end());
    r.project_finish = *std::max_element(ef.begin(), ef.end());
  }
  const int64_t finish = r.project_finish;

  // Reverse order sees every ordered successor before its predecessors, so their late dates are
  // already set.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const uint32_t u = *it;
    const int64_t d = dur[u];
    // A task with no outgoing link finishes late on the project finish.
    int64_t late = finish;
    for (uint32_t k : outgoing.of(u)) {
      const TaskLink& l = links[k];
      // A successor outside the order (no task, or on a cycle) has no late dates yet.
      const bool known = l.succ != kNone && !in_cycle(l.succ);
      const int64_t s_ls = known ? ls[l.succ] : finish;
      const int64_t s_lf = known ? lf[l.succ] : finish;
      // The lag is negated to step backward; sat_neg keeps INT64_MIN from overflowing.
      const int64_t back = sat_neg(l.lag);
      int64_t bound = 0;
      switch (l.kind) {
        case LinkKind::SS:
          bound = cal.add_workdays(cal.add_workdays(s_ls, back), d - 1);
          break;
        case LinkKind::FF:
          bound = cal.add_workdays(s_lf, back);
          break;
        case LinkKind::SF:
          bound = cal.add_workdays(cal.add_workdays(s_lf, back), d - 1);
          break;
        case LinkKind::FS:
          // FS: the task must finish one workday before the successor's late start less the lag.
          bound = cal.add_workdays(s_ls, sat_sub(back, 1));
          break;
      }
      late = std::min(late, bound);
    }
    lf[u] = late;
    // The late start lies d - 1 workdays before the late finish.
    ls[u] = cal.add_workdays(late, 1 - d);
  }

  r.tasks.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (in_cycle(i)) {
      // Cycle tasks got no late dates in the reverse pass, so their early dates stand in.
      lf[i] = ef[i];
      ls[i] = es[i];
      r.cycles.push_back(task(i).id);
    }
    ScheduledTask row;
    row.id = task(i).id;
    row.start = row.early_start = es[i];
    row.end = row.early_finish = ef[i];
    row.late_start = ls[i];
    row.late_finish = lf[i];
    row.slack_days =
        ls[i] < es[i] ? 1 - cal.count_workdays(ls[i], es[i]) : cal.count_workdays(es[i], ls[i]) - 1;
    row.critical = row.slack_days <= 0 && !in_cycle(i);
    r.tasks.push_back(std::move(row));
  }
  return r;
}

}  // namespace

LinkKind link_kind(std::string_view t) {
  // Only exact upper-case codes match; FS is also the fallback for any other text.
  if (t.size() == 2) {
    if (t == "SS") return LinkKind::SS;
    if (t == "FF") return LinkKind::FF;
    if (t == "SF") return LinkKind::SF;
  }
  return LinkKind::FS;
}

ScheduleResult run_scheduler(std::span<const ScheduleTask> input, std::span<const ScheduleDep> deps,
                             std::span<const uint8_t> working_weekdays,
                             std::span<const int64_t> holiday_dates, std::optional<int64_t> today,
                             std::optional<int64_t> board_first_start) {
  // Tasks by index; a repeated id keeps its first task.
  IdIndex index(input.size());
  std::vector<const ScheduleTask*> tasks;
  tasks.reserve(input.size());
  // A new id takes the index equal to tasks.size() at that moment, so only its first task is
  // pushed. A repeated id returns its earlier, smaller index and is skipped.
  index.insert_all(
      input.size(), [&](size_t k) -> std::string_view { return input[k].id; },
      [&](size_t k, uint32_t i) {
        // An id met for the first time took the next index, in input order.
        if (i == tasks.size()) tasks.push_back(&input[k]);
      });
  std::vector<TaskLink> links(deps.size());
  // One bulk lookup covers both ends: even k is the predecessor of dep k/2 and odd k its
  // successor. Unknown ids come back as IdIndex::kNone, which equals kNoTask.
  index.find_all(
      deps.size() * 2,
      [&](size_t k) -> std::string_view { return k % 2 ? deps[k / 2].succ : deps[k / 2].pred; },
      [&](size_t k, uint32_t i) { (k % 2 ? links[k / 2].succ : links[k / 2].pred) = i; });
  size_t kept = 0;
  for (size_t k = 0; k < deps.size(); ++k) {
    if (links[k].pred == kNone && links[k].succ == kNone) continue;  // touches no task
    // Compacts in place; kept never passes k, so no unread entry is overwritten.
    links[kept++] = {links[k].pred, links[k].succ, link_kind(deps[k].type), deps[k].lag};
  }
  links.resize(kept);
  return schedule(
      static_cast<uint32_t>(tasks.size()),
      [&](uint32_t i) -> const ScheduleTask& { return *tasks[i]; }, links,
      WorkCalendar(working_weekdays, holiday_dates), today, board_first_start);
}

ScheduleResult run_scheduler_indexed(std::span<const ScheduleTask> tasks,
                                     std::span<const TaskLink> links,
                                     std::span<const uint8_t> working_weekdays,
                                     std::span<const int64_t> holiday_dates,
                                     std::optional<int64_t> today,
                                     std::optional<int64_t> board_first_start) {
  const auto n = static_cast<uint32_t>(tasks.size());
  std::vector<TaskLink> kept;
  kept.reserve(links.size());
  for (const TaskLink& l : links) {
    // An index past the tasks names no task either.
    const uint32_t p = l.pred < n ? l.pred : kNone, s = l.succ < n ? l.succ : kNone;
    // Links whose ends both name no task are dropped, as run_scheduler drops them.
    if (p != kNone || s != kNone) kept.push_back({p, s, l.kind, l.lag});
  }
  return schedule(
      n, [&](uint32_t i) -> const ScheduleTask& { return tasks[i]; }, kept,
      WorkCalendar(working_weekdays, holiday_dates), today, board_first_start);
}

}  // namespace velora
