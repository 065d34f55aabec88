#pragma once
// Deterministic dependency graphs for the schedule benchmarks: the same seed and size give the
// same tasks and links in every run and every program.
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace velora::bench
