// The schedule computation against a topological longest path built on the Boost Graph
// Library over the same generated graphs, and the whole schedule command on a board.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board_generator.h"
#include "core/ids.h"
#include "core/search_index.h"
#include "graph_generator.h"
#include "run_error.h"
#include "scheduler/schedule.h"
#include "smoke.h"

namespace velora::bench {
namespace {

constexpr int64_t kDay = 86'400'000;
constexpr int64_t kToday = 20'500 * kDay;

const Graph& graph(int shape, int tasks) {
  static std::unordered_map<int64_t, std::unique_ptr<Graph>> cache;
  auto& g = cache[static_cast<int64_t>(shape) * 10'000'000 + tasks];
  if (!g) {
    g = std::make_unique<Graph>(
        generate_graph(static_cast<GraphShape>(shape), sized(tasks), sized(tasks) * 2));
  }
  return *g;
}

void label(benchmark::State& state) {
  const auto shape = static_cast<GraphShape>(state.range(0));
  state.SetLabel(shape_name(shape));
  state.SetItemsProcessed(state.iterations() * state.range(1) * 3);  // tasks plus links
}

void BM_ScheduleLibrary(benchmark::State& state) {
  const Graph& g = graph(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    ScheduleResult r = run_scheduler(g.tasks, g.deps, {}, {}, kToday);
    benchmark::DoNotOptimize(r);
  }
  label(state);
}

// The same passes on the graph library: ids mapped to vertices, its topological sort, then
// early dates forward over in-edges and late dates back over out-edges, with the same four
// link rules on whole days.
enum class Kind : uint8_t { FS, SS, FF, SF };
struct EdgeProp {
  Kind kind;
  int64_t lag;
};
using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS,
                                         boost::no_property, EdgeProp>;
using Vertex = boost::graph_traits<BoostGraph>::vertex_descriptor;

struct BoostSchedule {
  std::vector<int64_t> es, ef, ls, lf, slack;
};

BoostSchedule boost_schedule(const Graph& in) {
  const size_t n = in.tasks.size();
  std::unordered_map<std::string_view, Vertex> index;
  index.reserve(n);
  for (size_t i = 0; i < n; ++i) index.emplace(in.tasks[i].id, i);
  BoostGraph g(n);
  for (const ScheduleDep& d : in.deps) {
    auto p = index.find(d.pred), s = index.find(d.succ);
    if (p == index.end() || s == index.end()) continue;
    const Kind k = d.type == "SS"   ? Kind::SS
                   : d.type == "FF" ? Kind::FF
                   : d.type == "SF" ? Kind::SF
                                    : Kind::FS;
    boost::add_edge(p->second, s->second, EdgeProp{k, d.lag}, g);
  }
  std::vector<Vertex> reversed;
  reversed.reserve(n);
  boost::topological_sort(g, std::back_inserter(reversed));

  BoostSchedule r{std::vector<int64_t>(n), std::vector<int64_t>(n), std::vector<int64_t>(n),
                  std::vector<int64_t>(n), std::vector<int64_t>(n)};
  std::vector<int64_t> dur(n);
  int64_t d0 = INT64_MAX;
  for (size_t i = 0; i < n; ++i) {
    const ScheduleTask& t = in.tasks[i];
    dur[i] = std::max<int64_t>(1, (*t.end - *t.start) / kDay + 1);
    d0 = std::min(d0, *t.start);
  }
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
    const Vertex v = *it;
    const ScheduleTask& t = in.tasks[v];
    int64_t es = t.pinned ? *t.start : d0;
    for (auto [e, end] = boost::in_edges(v, g); e != end; ++e) {
      const EdgeProp& l = g[*e];
      const Vertex p = boost::source(*e, g);
      int64_t bound = 0;
      switch (l.kind) {
        case Kind::SS:
          bound = r.es[p] + l.lag * kDay;
          break;
        case Kind::FF:
          bound = r.ef[p] + (l.lag + 1 - dur[v]) * kDay;
          break;
        case Kind::SF:
          bound = r.es[p] + (l.lag + 1 - dur[v]) * kDay;
          break;
        case Kind::FS:
          bound = r.ef[p] + (l.lag + 1) * kDay;
          break;
      }
      es = std::max(es, bound);
    }
    r.es[v] = es;
    r.ef[v] = es + (dur[v] - 1) * kDay;
  }
  const int64_t finish = *std::max_element(r.ef.begin(), r.ef.end());
  for (const Vertex v : reversed) {
    int64_t lf = finish;
    for (auto [e, end] = boost::out_edges(v, g); e != end; ++e) {
      const EdgeProp& l = g[*e];
      const Vertex s = boost::target(*e, g);
      int64_t bound = 0;
      switch (l.kind) {
        case Kind::SS:
          bound = r.ls[s] + (dur[v] - 1 - l.lag) * kDay;
          break;
        case Kind::FF:
          bound = r.lf[s] - l.lag * kDay;
          break;
        case Kind::SF:
          bound = r.lf[s] + (dur[v] - 1 - l.lag) * kDay;
          break;
        case Kind::FS:
          bound = r.ls[s] - (l.lag + 1) * kDay;
          break;
      }
      lf = std::min(lf, bound);
    }
    r.lf[v] = lf;
    r.ls[v] = lf - (dur[v] - 1) * kDay;
    r.slack[v] = (r.ls[v] - r.es[v]) / kDay;
  }
  return r;
}

void BM_ScheduleBoost(benchmark::State& state) {
  const Graph& g = graph(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Both sides must agree before their times mean anything.
  const ScheduleResult mine = run_scheduler(g.tasks, g.deps, {}, {}, kToday);
  const BoostSchedule theirs = boost_schedule(g);
  for (size_t i = 0; i < g.tasks.size(); ++i) {
    if (mine.tasks[i].early_start != theirs.es[i] || mine.tasks[i].late_finish != theirs.lf[i] ||
        mine.tasks[i].slack_days != theirs.slack[i]) {
      stop_run("the two schedules differ");
      return;
    }
  }
  for (auto _ : state) {
    BoostSchedule r = boost_schedule(g);
    benchmark::DoNotOptimize(r);
  }
  label(state);
}

void graph_args(benchmark::internal::Benchmark* b) {
  for (int shape = 0; shape < 3; ++shape) {
    for (int tasks : {10'000, 100'000}) b->Args({shape, tasks});
  }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ScheduleLibrary)->Apply(graph_args);
BENCHMARK(BM_ScheduleBoost)->Apply(graph_args);

// A board of its own (links change what other board benchmarks read) with twice as many
// random links between its items as it has items; 10,000 items unless said.
BenchBoard& linked_board(int items = 10'000) {
  static std::map<int, std::unique_ptr<BenchBoard>> boards;
  auto& board = boards[items];
  if (!board) {
    board = std::make_unique<BenchBoard>(items);
    auto db = board->app->ctx.lock_db();
    add_random_links(*db, board->board.item_ids);
  }
  return *board;
}

std::string timeline_column(BenchBoard& b) {
  auto db = b.app->ctx.lock_db();
  Stmt st = db->prepare("SELECT id FROM columns_ WHERE board_id=?1 AND type='timeline'");
  st.bind(1, b.board.board_id);
  st.step();
  return st.text(0);
}

// Without write-back, and with it: each timed run then follows a change of every link's lag
// by one day, so the linked items move and their cells are written again.
void BM_ComputeSchedule(benchmark::State& state) {
  BenchBoard& b = linked_board(static_cast<int>(state.range(1)));
  const bool write = state.range(0) != 0;
  const Json args = {
      {"boardId", b.board.board_id}, {"timelineColumn", timeline_column(b)}, {"writeBack", write}};
  int64_t lag_shift = 0;
  std::optional<CommandResult> last;
  for (auto _ : state) {
    if (write) {
      state.PauseTiming();
      auto db = b.app->ctx.lock_db();
      lag_shift = lag_shift == 0 ? 1 : -1;
      db->execute("UPDATE deps SET lag = lag + ?1", lag_shift);
      state.ResumeTiming();
    }
    CommandResult r = invoke(command_table(), b.app->ctx, "compute_schedule", args);
    if (!r.ok()) stop_run(r.error());
    const std::string& text = r.value_text();
    benchmark::DoNotOptimize(text);
    last = std::move(r);
  }
  if (last) state.counters["written"] = last->value()["written_back"].get<double>();
}
BENCHMARK(BM_ComputeSchedule)
    ->Args({0, 10'000})
    ->Args({1, 10'000})
    ->Args({0, 100'000})
    ->Args({1, 100'000})
    ->ArgNames({"write", "items"})
    ->Unit(benchmark::kMillisecond);

// The first item (in board order) that about a hundred items follow through the links.
std::string dragged_item(BenchBoard& b) {
  std::unordered_map<std::string, std::vector<std::string>> next;
  {
    auto db = b.app->ctx.lock_db();
    Stmt st = db->prepare("SELECT pred_id, succ_id FROM deps");
    while (st.step()) next[st.text(0)].push_back(st.text(1));
  }
  for (const std::string& id : b.board.item_ids) {
    std::unordered_map<std::string_view, bool> seen{{id, true}};
    std::vector<std::string_view> stack{id};
    while (!stack.empty() && seen.size() <= 200) {
      const std::string_view at = stack.back();
      stack.pop_back();
      auto it = next.find(std::string(at));
      if (it == next.end()) continue;
      for (const std::string& s : it->second) {
        if (seen.emplace(s, true).second) stack.push_back(s);
      }
    }
    if (seen.size() >= 80 && seen.size() <= 200) return id;
  }
  return b.board.item_ids.front();
}

// A timeline edit of one item with followers, as the board store sends it: write-back limited
// to what follows that item. Each timed run follows a move of the item by a month.
void BM_ComputeScheduleCascade(benchmark::State& state) {
  BenchBoard& b = linked_board();
  const std::string column = timeline_column(b);
  const std::string item = dragged_item(b);
  const Json args = {{"boardId", b.board.board_id},
                     {"timelineColumn", column},
                     {"writeBack", true},
                     {"cascadeFrom", item}};
  int64_t shift = 0;
  std::optional<CommandResult> last;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto db = b.app->ctx.lock_db();
      shift = shift == 0 ? 30 * kDay : -shift;
      db->execute(
          "UPDATE cells SET value=json_set(value,'$.from',json_extract(value,'$.from')+?3,"
          "'$.to',json_extract(value,'$.to')+?3) WHERE item_id=?1 AND column_id=?2",
          item, column, shift);
    }
    state.ResumeTiming();
    CommandResult r = invoke(command_table(), b.app->ctx, "compute_schedule", args);
    if (!r.ok()) stop_run(r.error());
    benchmark::DoNotOptimize(r.value_text());
    last = std::move(r);
  }
  if (last) state.counters["written"] = last->value()["written_back"].get<double>();
}
BENCHMARK(BM_ComputeScheduleCascade)->Unit(benchmark::kMillisecond);

// A board of N items whose links run in blocks of a hundred: each item to the next two in its
// block, so the first of a block has 99 followers and the board about two links an item.
BenchBoard& block_board(int items) {
  static std::map<int, std::unique_ptr<BenchBoard>> boards;
  auto& board = boards[items];
  if (!board) {
    board = std::make_unique<BenchBoard>(items);
    const auto& ids = board->board.item_ids;
    auto db = board->app->ctx.lock_db();
    Tx tx(*db);
    for (size_t i = 0; i < ids.size(); ++i) {
      const size_t at = i % 100;
      if (at < 99 && i + 1 < ids.size()) {
        db->execute("INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,'FS',0)",
                    new_id(), ids[i], ids[i + 1]);
      }
      if (at < 98 && i + 2 < ids.size()) {
        db->execute("INSERT INTO deps(id,pred_id,succ_id,type,lag) VALUES (?1,?2,?3,'SS',1)",
                    new_id(), ids[i], ids[i + 2]);
      }
    }
    tx.commit();
  }
  return *board;
}

// A date change of an item with 99 followers on a board of N items, as the board store sends
// it after the edit. The item moves a week later before each timed run (untimed), and its
// followers, packed behind it by a first cascade, all move with it.
void BM_CascadeFollowers(benchmark::State& state) {
  BenchBoard& b = block_board(static_cast<int>(state.range(0)));
  const std::string column = timeline_column(b);
  const std::string item = b.board.item_ids[b.board.item_ids.size() / 200 * 100];
  const Json args = {{"boardId", b.board.board_id},
                     {"timelineColumn", column},
                     {"writeBack", true},
                     {"cascadeFrom", item}};
  auto move = [&](int64_t by) {
    auto db = b.app->ctx.lock_db();
    db->execute(
        "UPDATE cells SET value=json_set(value,'$.from',json_extract(value,'$.from')+?3,"
        "'$.to',json_extract(value,'$.to')+?3) WHERE item_id=?1 AND column_id=?2",
        item, column, by);
  };
  move(400 * kDay);
  invoke(command_table(), b.app->ctx, "compute_schedule", args);
  std::optional<CommandResult> last;
  for (auto _ : state) {
    state.PauseTiming();
    move(7 * kDay);
    state.ResumeTiming();
    CommandResult r = invoke(command_table(), b.app->ctx, "compute_schedule", args);
    if (!r.ok()) stop_run(r.error());
    benchmark::DoNotOptimize(r.value_text());
    last = std::move(r);
  }
  if (last) state.counters["written"] = last->value()["written_back"].get<double>();
}
BENCHMARK(BM_CascadeFollowers)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// The floor of a whole-board write-back: only the search rows of as many items as it writes
// refreshed, inside a transaction that is rolled back untimed (so no commit is counted).
void BM_RefreshSearchRows(benchmark::State& state) {
  BenchBoard& b = linked_board();
  const size_t count = std::min(static_cast<size_t>(state.range(0)), b.board.item_ids.size());
  const std::vector<std::string_view> ids(b.board.item_ids.begin(),
                                          b.board.item_ids.begin() + static_cast<long>(count));
  auto db = b.app->ctx.lock_db();
  for (auto _ : state) {
    db->exec("BEGIN");
    refresh_search_rows(*db, ids);
    state.PauseTiming();
    db->exec("ROLLBACK");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RefreshSearchRows)->Arg(7'204)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
