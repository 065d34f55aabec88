/*
 * Builds seeded task graphs for the schedule benchmarks and can store one as links between
 * existing items. generate_graph draws every task and link from one Mersenne Twister seeded by
 * seed and shape, so equal arguments repeat the same graph. Each link runs from a lower to a
 * higher creation index, which rules out cycles, and only then are both lists shuffled.
 * add_random_links maps such a graph onto the caller's ids by position.
 */
#include "graph_generator.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string_view>
#include <unordered_map>

#include "core/ids.h"

namespace velora::bench {

namespace {

constexpr int64_t kDay = 86'400'000;
// 20,000 days after the epoch, in milliseconds; every start falls within 365 days of it.
constexpr int64_t kBase = 20'000 * kDay;

// Two draws formatted as 36 characters in the 8-4-4-4-12 hex layout, with the version-4 digit and
// the variant bits fixed.
std::string id_from(std::mt19937_64& rng) {
  const uint64_t a = rng(), b = rng();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                static_cast<unsigned>(0x8000 | (b >> 48 & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return buf;
}

}  // namespace

const char* shape_name(GraphShape shape) {
  switch (shape) {
    case GraphShape::Chain:
      return "chain";
    case GraphShape::Star:
      return "star";
    case GraphShape::Random:
      return "random";
  }
  return "?";
}

Graph generate_graph(GraphShape shape, int tasks, int links, uint64_t seed) {
  // Mixing in the shape keeps the shapes' streams apart: seed 1 gives 7919 for Chain and 7920 for
  // Star.
  std::mt19937_64 rng(seed * 7919 + static_cast<uint64_t>(shape));
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  Graph g;
  g.tasks.reserve(tasks);
  for (int i = 0; i < tasks; ++i) {
    ScheduleTask t;
    t.id = id_from(rng);
    t.start = kBase + pick(0, 365) * kDay;
    t.end = *t.start + pick(0, 9) * kDay;
    t.pinned = pick(0, 49) == 0;
    g.tasks.push_back(std::move(t));
  }
  static const char* kTypes[] = {"FS", "FS", "FS", "SS", "FF", "SF"};
  auto add = [&](int p, int s) {
    // Caps the list at links, so Chain and Star give fewer than links only when they run out of
    // pairs.
    if (static_cast<int>(g.deps.size()) >= links) return;
    g.deps.push_back({g.tasks[p].id, g.tasks[s].id, kTypes[pick(0, 5)], pick(-2, 3)});
  };
  g.deps.reserve(links);
  switch (shape) {
    case GraphShape::Chain:
      for (int i = 0; i + 1 < tasks; ++i) {
        add(i, i + 1);
        if (i + 2 < tasks) add(i, i + 2);
      }
      break;
    case GraphShape::Star:
      for (int i = 1; i + 1 < tasks; ++i) {
        add(0, i);
        add(i, tasks - 1);
      }
      break;
    case GraphShape::Random:
      // Without tasks > 1 no pair with a != b exists and the loop would never end; equal draws are
      // retried, and a pair can repeat.
      while (static_cast<int>(g.deps.size()) < links && tasks > 1) {
        const auto a = static_cast<int>(pick(0, tasks - 1));
        const auto b = static_cast<int>(pick(0, tasks - 1));
        if (a != b) add(std::min(a, b), std::max(a, b));
      }
      break;
  }
  // Tasks and links are handed over in no particular order.
  std::shuffle(g.tasks.begin(), g.tasks.end(), rng);
  std::shuffle(g.deps.begin(), g.deps.end(), rng);
  return g;
}

void add_random_links(Conn& c, const std::vector<std::string>& ids) {
  const int n = static_cast<int>(ids.size());
  const Graph g = generate_graph(GraphShape::Random, n, n * 2);
  std::unordered_map<std::string_view, size_t> slot;
  // Positions after the shuffle; each generated task stands for the caller's id at the same index.
  for (size_t i = 0; i < g.tasks.size(); ++i) slot.emplace(g.tasks[i].id, i);
  Tx tx(c);
  for (const ScheduleDep& d : g.deps) {
    c.execute("INSERT OR IGNORE INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,?4,?5)",
              new_id(), ids[slot[d.pred]], ids[slot[d.succ]], d.type, d.lag);
  }
  tx.commit();
}

}  // namespace velora::bench
