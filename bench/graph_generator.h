#pragma once
// Deterministic dependency graphs for the schedule benchmarks: the same seed and size give the
// same tasks and links in every run and every program.
#include <cstdint>
#include <string>
#include <vector>

#include "core/db.h"
#include "scheduler/schedule.h"

namespace velora::bench {

enum class GraphShape {
  Chain,   // each task linked to the next two: one long critical path
  Star,    // one hub before every task and one sink after every task
  Random,  // links between random earlier and later tasks, given in random order
};

struct Graph {
  std::vector<ScheduleTask> tasks;
  std::vector<ScheduleDep> deps;
};

const char* shape_name(GraphShape shape);

// `tasks` tasks with 36-character ids and dates over a year, and `links` links of the four
// types with small lags; never a cycle.
Graph generate_graph(GraphShape shape, int tasks, int links, uint64_t seed = 1);

// Twice as many random links between the items `ids` as there are items, in one transaction.
void add_random_links(Conn& c, const std::vector<std::string>& ids);

}  // namespace velora::bench
