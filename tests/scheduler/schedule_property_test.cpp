// The schedule against an oracle written here from the rules alone: cycle members found by
// reachability, early and late dates by relaxing every link until nothing moves. No
// topological order is used, so a fault in the library's ordering shows as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/clock.h"
#include "scheduler/schedule.h"

namespace velora {
namespace {

// One random scheduling input. has_outside_ends records whether any link end was renamed to an id
// that names no task, because such links can make slack negative and the last check then skips the
// graph.
struct Graph {
  std::vector<ScheduleTask> tasks;
  std::vector<ScheduleDep> deps;
  bool has_outside_ends = false;
};

// Builds 1 to 25 tasks named "t0" onward. About four in five get a start between day 100 and day
// 120, and three in four of those also get an end. About one in seven gets an explicit 1 to 6 day
// duration, and one in six is pinned. It then adds 0 to 2n links with lags of -3 to 5 days.
Graph random_graph(std::mt19937& rng, bool allow_cycles, bool allow_outside) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Graph g;
  const int n = pick(1, 25);
  for (int i = 0; i < n; ++i) {
    ScheduleTask t{"t" + std::to_string(i), std::nullopt, std::nullopt, 0, pick(0, 5) == 0};
    if (pick(0, 4) != 0) {
      t.start = (100 + pick(0, 20)) * kDayMs;
      // An end up to two days before its start is allowed; the oracle then clamps the length to
      // one day.
      if (pick(0, 3) != 0) t.end = *t.start + pick(-2, 8) * kDayMs;
    }
    if (pick(0, 6) == 0) t.duration = pick(1, 6);
    g.tasks.push_back(t);
  }
  // "fs" and "X" are not upper-case kind names, so the oracle reads both as FS.
  const char* types[] = {"FS", "SS", "FF", "SF", "fs", "X"};
  const int m = pick(0, 2 * n);
  for (int k = 0; k < m; ++k) {
    int a = pick(0, n - 1), b = pick(0, n - 1);
    // Without cycles every link runs from a lower to a higher index.
    if (!allow_cycles && a >= b) {
      // Dropping self-links and swapping the rest makes every link run from a lower to a higher
      // index, so no cycle can form.
      if (a == b) continue;
      std::swap(a, b);
    }
    std::string pred = "t" + std::to_string(a), succ = "t" + std::to_string(b);
    if (allow_outside && pick(0, 7) == 0) {
      (pick(0, 1) ? pred : succ) = "gone" + std::to_string(k);
      g.has_outside_ends = true;
    }
    g.deps.push_back({pred, succ, types[pick(0, 5)], pick(-3, 5)});
  }
  return g;
}

enum class Kind { FS, SS, FF, SF };
// Only the exact texts "SS", "FF" and "SF" choose those kinds; any other text, an empty one
// included, is finish-to-start.
Kind kind_of(const std::string& t) {
  if (t == "SS") return Kind::SS;
  if (t == "FF") return Kind::FF;
  if (t == "SF") return Kind::SF;
  return Kind::FS;
}

struct Expected {
  std::vector<int64_t> es, ef, ls, lf;
  std::vector<bool> cycle;
};

// Every-day calendar: adding days is plain arithmetic.
Expected oracle(const Graph& g, int64_t today) {
  const size_t n = g.tasks.size();
  // Returns the first task with the id, so a repeated id resolves to its first task, or -1 when no
  // task has it.
  auto index = [&](const std::string& id) -> int {
    for (size_t i = 0; i < n; ++i) {
      if (g.tasks[i].id == id) return static_cast<int>(i);
    }
    return -1;
  };
  // reach[i][j]: a path of links from i to j.
  std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
  for (const ScheduleDep& d : g.deps) {
    const int p = index(d.pred), s = index(d.succ);
    if (p >= 0 && s >= 0) reach[p][s] = true;
  }
  // Floyd–Warshall closure: after pass k, reach[i][j] holds whenever a path from i to j uses only
  // intermediates up to k.
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        if (reach[i][k] && reach[k][j]) reach[i][j] = true;
  Expected e{std::vector<int64_t>(n), std::vector<int64_t>(n), std::vector<int64_t>(n),
             std::vector<int64_t>(n), std::vector<bool>(n, false)};
  // j is marked when it lies on a cycle or a node on a cycle reaches it; with links A→A and A→C,
  // both A and C are marked.
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < n; ++i)
      if (reach[i][i] && (i == j || reach[i][j])) e.cycle[j] = true;

  std::vector<int64_t> dur(n);
  int64_t d0 = today;
  bool any_start = false;
  for (size_t i = 0; i < n; ++i) {
    const ScheduleTask& t = g.tasks[i];
    // An explicit duration of at least 1 wins. Otherwise two dates give an inclusive day count
    // floored at 1: day 100 to day 102 gives 3, and an end on day 98 gives -1, so 1.
    dur[i] = t.duration >= 1    ? t.duration
             : t.start && t.end ? std::max<int64_t>(1, (*t.end - *t.start) / kDayMs + 1)
                                : 1;
    if (t.start) d0 = any_start ? std::min(d0, *t.start) : *t.start, any_start = true;
  }
  for (size_t i = 0; i < n; ++i) {
    const ScheduleTask& t = g.tasks[i];
    // Only a cycle member or pinned task with a start begins there; a pinned start is still raised
    // by the pass below.
    e.es[i] = (e.cycle[i] || t.pinned) && t.start ? *t.start : d0;
  }
  // Relaxes every link n+1 times in the given order, so bounds travel one more link each round
  // without a topological order. Links into cycle members are skipped, so the rest form no cycle
  // and the dates settle.
  for (size_t round = 0; round <= n; ++round) {
    for (const ScheduleDep& d : g.deps) {
      const int p = index(d.pred), s = index(d.succ);
      if (s < 0 || e.cycle[s]) continue;
      // An unknown predecessor acts as a one-day task on d0.
      const int64_t p_es = p >= 0 ? e.es[p] : d0;
      const int64_t p_ef = p >= 0 ? p_es + (dur[p] - 1) * kDayMs : d0;
      int64_t bound = 0;
      // FS: a predecessor finishing on day 2 with lag 0 gives day 3. FF and SF bound the
      // successor's finish, then step back by its length less one day. With a day-1 finish, FF lag
      // 0 and length 4, the bound is day -2.
      switch (kind_of(d.type)) {
        case Kind::SS:
          bound = p_es + d.lag * kDayMs;
          break;
        case Kind::FF:
          bound = p_ef + (d.lag + 1 - dur[s]) * kDayMs;
          break;
        case Kind::SF:
          bound = p_es + (d.lag + 1 - dur[s]) * kDayMs;
          break;
        case Kind::FS:
          bound = p_ef + (d.lag + 1) * kDayMs;
          break;
      }
      e.es[s] = std::max(e.es[s], bound);
    }
  }
  int64_t finish = d0;
  for (size_t i = 0; i < n; ++i) {
    e.ef[i] = e.es[i] + (dur[i] - 1) * kDayMs;
    finish = i == 0 ? e.ef[i] : std::max(finish, e.ef[i]);
  }
  for (size_t i = 0; i < n; ++i) e.lf[i] = e.cycle[i] ? e.ef[i] : finish;
  for (size_t round = 0; round <= n; ++round) {
    for (const ScheduleDep& d : g.deps) {
      const int p = index(d.pred), s = index(d.succ);
      if (p < 0 || e.cycle[p]) continue;
      // An unknown or cycle successor reads as a one-day task ending on the finish. So a
      // predecessor finishing on the finish with FS lag 2 gets a late finish three days earlier,
      // which is negative slack.
      const bool known = s >= 0 && !e.cycle[s];
      const int64_t s_lf = known ? e.lf[s] : finish;
      const int64_t s_ls = known ? s_lf - (dur[s] - 1) * kDayMs : finish;
      int64_t bound = 0;
      // These mirror the forward bounds. SS and SF constrain the predecessor's late start, so its
      // length less one day is added back.
      switch (kind_of(d.type)) {
        case Kind::SS:
          bound = s_ls + (dur[p] - 1 - d.lag) * kDayMs;
          break;
        case Kind::FF:
          bound = s_lf - d.lag * kDayMs;
          break;
        case Kind::SF:
          bound = s_lf + (dur[p] - 1 - d.lag) * kDayMs;
          break;
        case Kind::FS:
          bound = s_ls - (d.lag + 1) * kDayMs;
          break;
      }
      e.lf[p] = std::min(e.lf[p], bound);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    // A cycle member's late start equals its early start, giving zero slack.
    e.ls[i] = e.cycle[i] ? e.es[i] : e.lf[i] - (dur[i] - 1) * kDayMs;
  }
  return e;
}

// The graph's links by task position ("t3" is the fourth task); an end outside the tasks names
// none.
std::vector<TaskLink> by_position(const Graph& g) {
  auto at = [](const std::string& id) {
    // Outside ids in these graphs start with 'g', so they become kNoTask.
    return id[0] == 't' ? static_cast<uint32_t>(std::stoul(id.substr(1))) : kNoTask;
  };
  std::vector<TaskLink> out;
  for (const ScheduleDep& d : g.deps) {
    out.push_back({at(d.pred), at(d.succ), link_kind(d.type), d.lag});
  }
  return out;
}

// Compares rows by position. Slack is whole days truncated toward zero, and a task is critical
// only outside a cycle with no late start after its early start.
void check(const Graph& g, const ScheduleResult& r, int64_t today, const std::string& at) {
  const Expected e = oracle(g, today);
  ASSERT_EQ(r.tasks.size(), g.tasks.size()) << at;
  std::vector<std::string> cycles;
  for (size_t i = 0; i < g.tasks.size(); ++i) {
    const ScheduledTask& t = r.tasks[i];
    const std::string where = at + " " + t.id;
    EXPECT_EQ(t.early_start, e.es[i]) << where;
    EXPECT_EQ(t.early_finish, e.ef[i]) << where;
    EXPECT_EQ(t.late_start, e.ls[i]) << where;
    EXPECT_EQ(t.late_finish, e.lf[i]) << where;
    EXPECT_EQ(t.slack_days, (e.ls[i] - e.es[i]) / kDayMs) << where;
    EXPECT_EQ(t.critical, !e.cycle[i] && e.ls[i] <= e.es[i]) << where;
    if (e.cycle[i]) cycles.push_back(t.id);
  }
  EXPECT_EQ(r.cycles, cycles) << at;
}

TEST(ScheduleProperty, MatchesTheOracleWhateverTheLinkOrder) {
  std::mt19937 rng(20261214);
  const int64_t today = 300 * kDayMs;
  for (int round = 0; round < 400; ++round) {
    // Rounds go in fours: acyclic, then cyclic, first with known ends and then with outside ends.
    const bool cycles = round % 2 == 1;
    const bool outside = round % 4 >= 2;
    Graph g = random_graph(rng, cycles, outside);
    const std::string at = "graph " + std::to_string(round);
    const ScheduleResult first = run_scheduler(g.tasks, g.deps, {}, {}, today);
    check(g, first, today, at);
    check(g, run_scheduler_indexed(g.tasks, by_position(g), {}, {}, today), today,
          at + " by position");

    // The same links in a new order must give the same rows.
    std::shuffle(g.deps.begin(), g.deps.end(), rng);
    const ScheduleResult again = run_scheduler(g.tasks, g.deps, {}, {}, today);
    check(g, again, today, at + " shuffled");

    // With neither cycles nor links to missing items, no task is late.
    if (first.cycles.empty() && !g.has_outside_ends) {
      for (const ScheduledTask& t : first.tasks) EXPECT_GE(t.slack_days, 0) << at << " " << t.id;
    }
  }
}

}  // namespace
}  // namespace velora
