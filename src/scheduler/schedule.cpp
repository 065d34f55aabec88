#include "scheduler/schedule.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "core/clock.h"
#include "scheduler/work_calendar.h"

namespace velora {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

enum class Kind : uint8_t { FS, SS, FF, SF };

// Exactly the four two-letter codes, case-sensitive; any other text links finish to start.
Kind kind_of(std::string_view t) {
  if (t.size() == 2) {
    if (t == "SS") return Kind::SS;
    if (t == "FF") return Kind::FF;
    if (t == "SF") return Kind::SF;
  }
  return Kind::FS;
}

// Ids to task indices: open addressing over views of the callers' strings, which outlive it.
// Large inputs lie all over the heap, so ids are handled in bulk: each step starts loading the
// text and the slot that later steps will need, and the lookups overlap their cache misses.
class IdIndex {
 public:
  explicit IdIndex(size_t n) {
    size_t cap = 16;
    while (cap < n * 2) cap <<= 1;
    mask_ = cap - 1;
    slots_.assign(cap, Slot{});
  }

  // For each of `count` ids (id_at(k)), the index already held, or else `next(k)` stored.
  template <class IdAt, class Next>
  void insert_all(size_t count, IdAt id_at, Next next, uint32_t* out) {
    const std::vector<size_t> h = hashes(count, id_at);
    for (size_t k = 0; k < count; ++k) {
      ahead(count, k, h, id_at);
      out[k] = insert(id_at(k), h[k], next);
    }
  }
  // For each id, its index or kNone.
  template <class IdAt>
  void find_all(size_t count, IdAt id_at, uint32_t* out) const {
    const std::vector<size_t> h = hashes(count, id_at);
    for (size_t k = 0; k < count; ++k) {
      ahead(count, k, h, id_at);
      out[k] = find(id_at(k), h[k]);
    }
  }

 private:
  struct Slot {
    std::string_view key;
    size_t hash = 0;
    uint32_t value = kNone;
  };
  static constexpr size_t kAhead = 16;

  template <class IdAt>
  static std::vector<size_t> hashes(size_t count, IdAt id_at) {
    std::vector<size_t> h(count);
    for (size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) __builtin_prefetch(id_at(k + kAhead).data());
      h[k] = std::hash<std::string_view>{}(id_at(k));
    }
    return h;
  }
  // The slot of a later id, and the stored text of a nearer one whose slot has arrived.
  template <class IdAt>
  void ahead(size_t count, size_t k, const std::vector<size_t>& h, IdAt id_at) const {
    if (k + kAhead < count) __builtin_prefetch(&slots_[h[k + kAhead] & mask_]);
    if (k + kAhead / 2 < count) {
      const Slot& s = slots_[h[k + kAhead / 2] & mask_];
      if (s.value != kNone) __builtin_prefetch(s.key.data());
      __builtin_prefetch(id_at(k + kAhead / 2).data());
    }
  }
  template <class Next>
  uint32_t insert(std::string_view id, size_t h, Next next) {
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.value == kNone) {
        s = {id, h, next()};
        return s.value;
      }
      if (s.hash == h && s.key == id) return s.value;
    }
  }
  uint32_t find(std::string_view id, size_t h) const {
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.hash == h && s.key == id) return s.value;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

struct Link {
  uint32_t pred;  // kNone when the id is not a task
  uint32_t succ;
  Kind kind;
  int64_t lag;
};

// Links grouped by one end, each group in link order.
struct Adjacency {
  std::vector<uint32_t> begin;  // n + 1 offsets
  std::vector<uint32_t> links;  // indices into the link list

  Adjacency(size_t n, const std::vector<Link>& all, uint32_t Link::*end) : begin(n + 1, 0) {
    for (const Link& l : all) {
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
  if (t.duration >= 1) return t.duration;
  if (t.start && t.end) {
    const int64_t c = cal.count_workdays(*t.start, *t.end);
    return c >= 2 ? c : 1;
  }
  return 1;
}

}  // namespace

ScheduleResult run_scheduler(std::span<const ScheduleTask> input, std::span<const ScheduleDep> deps,
                             std::span<const uint8_t> working_weekdays,
                             std::span<const int64_t> holiday_dates, std::optional<int64_t> today,
                             std::optional<int64_t> board_first_start) {
  const WorkCalendar cal(working_weekdays, holiday_dates);

  // Tasks by index; a repeated id keeps its first task.
  IdIndex index(input.size());
  std::vector<const ScheduleTask*> tasks;
  tasks.reserve(input.size());
  {
    std::vector<uint32_t> slot(input.size());
    uint32_t fresh = 0;
    index.insert_all(
        input.size(), [&](size_t k) -> std::string_view { return input[k].id; },
        [&] { return fresh++; }, slot.data());
    // An id met for the first time took the next index, in input order.
    for (size_t k = 0; k < input.size(); ++k) {
      if (slot[k] == tasks.size()) tasks.push_back(&input[k]);
    }
  }
  const auto n = static_cast<uint32_t>(tasks.size());

  std::vector<Link> links;
  links.reserve(deps.size());
  {
    std::vector<uint32_t> ends(deps.size() * 2);
    index.find_all(
        ends.size(),
        [&](size_t k) -> std::string_view { return k % 2 ? deps[k / 2].succ : deps[k / 2].pred; },
        ends.data());
    for (size_t k = 0; k < deps.size(); ++k) {
      const uint32_t p = ends[2 * k], s = ends[2 * k + 1];
      if (p == kNone && s == kNone) continue;  // touches no task
      links.push_back({p, s, kind_of(deps[k].type), deps[k].lag});
    }
  }
  const Adjacency outgoing(n, links, &Link::pred);
  const Adjacency incoming(n, links, &Link::succ);

  // Kahn's order; the order list is its own first-in-first-out queue.
  std::vector<uint32_t> indegree(n, 0);
  for (const Link& l : links) {
    if (l.pred != kNone && l.succ != kNone) ++indegree[l.succ];
  }
  std::vector<uint32_t> order;
  order.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (indegree[i] == 0) order.push_back(i);
  }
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
    dur[i] = duration_of(*tasks[i], cal);
    if (tasks[i]->start) first_start = std::min(first_start.value_or(kI64Max), *tasks[i]->start);
  }
  int64_t day0 = 0;
  if (first_start) {
    day0 = cal.snap_to_workday(*first_start);
  } else {
    const int64_t now = today.value_or(now_ms());
    day0 = cal.snap_to_workday(sat_mul(floor_div(now, WorkCalendar::kDay), WorkCalendar::kDay));
  }

  std::vector<int64_t> es(n), ef(n), ls(n), lf(n);
  for (uint32_t u : order) {
    const ScheduleTask& t = *tasks[u];
    const int64_t d = dur[u];
    int64_t start = cal.snap_to_workday(t.pinned && t.start ? *t.start : day0);
    for (uint32_t k : incoming.of(u)) {
      const Link& l = links[k];
      const int64_t p_es = l.pred == kNone ? day0 : es[l.pred];
      const int64_t p_ef = l.pred == kNone ? day0 : ef[l.pred];
      int64_t bound = 0;
      switch (l.kind) {
        case Kind::SS:
          bound = cal.add_workdays(p_es, l.lag);
          break;
        case Kind::FF:
          bound = cal.add_workdays(cal.add_workdays(p_ef, l.lag), 1 - d);
          break;
        case Kind::SF:
          bound = cal.add_workdays(cal.add_workdays(p_es, l.lag), 1 - d);
          break;
        case Kind::FS:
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
    es[i] = cal.snap_to_workday(tasks[i]->start ? *tasks[i]->start : day0);
    ef[i] = cal.add_workdays(es[i], dur[i] - 1);
  }

  ScheduleResult r;
  r.project_start = day0;
  r.project_finish = day0;
  if (n > 0) {
    r.project_start = *std::min_element(es.begin(), es.end());
    r.project_finish = *std::max_element(ef.begin(), ef.end());
  }
  const int64_t finish = r.project_finish;

  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const uint32_t u = *it;
    const int64_t d = dur[u];
    int64_t late = finish;
    for (uint32_t k : outgoing.of(u)) {
      const Link& l = links[k];
      // A successor outside the order (no task, or on a cycle) has no late dates yet.
      const bool known = l.succ != kNone && !in_cycle(l.succ);
      const int64_t s_ls = known ? ls[l.succ] : finish;
      const int64_t s_lf = known ? lf[l.succ] : finish;
      const int64_t back = sat_neg(l.lag);
      int64_t bound = 0;
      switch (l.kind) {
        case Kind::SS:
          bound = cal.add_workdays(cal.add_workdays(s_ls, back), d - 1);
          break;
        case Kind::FF:
          bound = cal.add_workdays(s_lf, back);
          break;
        case Kind::SF:
          bound = cal.add_workdays(cal.add_workdays(s_lf, back), d - 1);
          break;
        case Kind::FS:
          bound = cal.add_workdays(s_ls, sat_sub(back, 1));
          break;
      }
      late = std::min(late, bound);
    }
    lf[u] = late;
    ls[u] = cal.add_workdays(late, 1 - d);
  }

  r.tasks.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (in_cycle(i)) {
      lf[i] = ef[i];
      ls[i] = es[i];
      r.cycles.push_back(tasks[i]->id);
    }
    if (i + 16 < n) __builtin_prefetch(tasks[i + 16]->id.data());
    ScheduledTask row;
    row.id = tasks[i]->id;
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

}  // namespace velora
