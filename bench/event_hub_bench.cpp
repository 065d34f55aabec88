// One event published to a board that one stream follows, beside 0 to 1,000 idle streams of
// other channels (other people's windows). CPU time of the whole process per publish, so that
// the work of any stream woken for nothing is counted: it should not grow with the idle ones.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "smoke.h"
#include "team_server/event_hub.h"

namespace velora::bench {
namespace {

// A client that takes every frame and keeps none.
class Discard : public http::StreamWriter {
 public:
  bool write(std::string_view chunk) override {
    bytes.fetch_add(chunk.size(), std::memory_order_relaxed);
    return true;
  }
  std::atomic<size_t> bytes{0};
};

void BM_EventHubPublish(benchmark::State& state) {
  const auto idle = static_cast<size_t>(state.range(0));
  team::EventHub hub;
  std::vector<Discard> outs(idle + 1);
  std::vector<std::thread> streams;
  streams.reserve(idle + 1);
  streams.emplace_back([&] { hub.serve("board:b1", outs[0], {"s-reader", "u-reader"}); });
  for (size_t i = 1; i <= idle; ++i) {
    streams.emplace_back([&hub, &outs, i] {
      const std::string n = std::to_string(i);
      hub.serve("user:u" + n, outs[i], {"s" + n, "u" + n});
    });
  }
  while (hub.open_streams() < idle + 1) std::this_thread::yield();
  const Json data{{"board_id", "b1"}, {"entity", "cell"}, {"seq", 1}, {"version", 1}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(hub.publish("board:b1", "change", data));
  }
  hub.close_all();
  for (std::thread& t : streams) t.join();
  state.counters["idle_streams"] = static_cast<double>(idle);
  state.counters["wakeups_per_publish"] =
      static_cast<double>(hub.wakeups()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EventHubPublish)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Arg(sized(1000))
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(min_time(1.0))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velora::bench
