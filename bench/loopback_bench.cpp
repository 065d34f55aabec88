// The loopback host against the dispatcher in process, in the same run: set_cell and get_board
// over one kept-alive connection to velora-serve on the generated board's folder, each call
// paired with the same command in process; and velora-serve's peak memory over repeated
// get_board calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "board_generator.h"
#include "core/ids.h"
#include "core/json.h"
#include "dispatch/command.h"
#include "loopback_client.h"
#include "run_error.h"

namespace velora::bench {
namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Medians and 99th percentiles of both series, divided by `scale`.
void report(benchmark::State& state, const std::vector<double>& in_process,
            const std::vector<double>& serve, double scale) {
  state.counters["inproc_median"] = quantile(in_process, 0.5) / scale;
  state.counters["inproc_p99"] = quantile(in_process, 0.99) / scale;
  state.counters["serve_median"] = quantile(serve, 0.5) / scale;
  state.counters["serve_p99"] = quantile(serve, 0.99) / scale;
}

// A copy of the board's data folder for velora-serve, so that the two sides do not share a
// database file (each would find the other's writes and drop its page cache every time).
struct FolderCopy {
  explicit FolderCopy(BenchBoard& b)
      : dir(std::filesystem::temp_directory_path() / ("velora-bench-copy-" + new_id())) {
    auto db = b.app->ctx.lock_db();
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(b.dir / "velora.db", dir / "velora.db");
  }
  ~FolderCopy() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

// 500 edits in pairs: one through the dispatcher, one over the connection, on different items.
void BM_LoopbackSetCell(benchmark::State& state) {
  BenchBoard& b = bench_board(10'000);
  FolderCopy copy(b);
  ServeRun serve(copy.dir);
  KeptAliveClient client(serve.port(), serve.token());
  const auto& items = b.board.item_ids;
  std::vector<double> in_process, over_http;
  size_t n = 0;
  for (auto _ : state) {
    for (int k = 0; k < 500; ++k, ++n) {
      const Json args = {{"itemId", items[n * 7919 % items.size()]},
                         {"columnId", b.board.column_ids[0]},
                         {"value", "Edited note " + std::to_string(n)}};
      auto t0 = Clock::now();
      CommandResult r = invoke(command_table(), b.app->ctx, "set_cell", args);
      benchmark::DoNotOptimize(r.value_text());
      in_process.push_back(us_since(t0));
      if (!r.ok()) stop_run(r.error());

      const Json over = {{"itemId", items[(n * 7919 + 1) % items.size()]},
                         {"columnId", b.board.column_ids[0]},
                         {"value", "Served note " + std::to_string(n)}};
      const std::string body = dump(over);
      t0 = Clock::now();
      const std::string& reply = client.ipc("set_cell", body);
      over_http.push_back(us_since(t0));
      if (reply.rfind("{\"ok\":true", 0) != 0) stop_run(reply);
    }
  }
  report(state, in_process, over_http, 1.0);
  state.counters["extra_median_us"] = quantile(over_http, 0.5) - quantile(in_process, 0.5);
  state.counters["extra_p99_us"] = quantile(over_http, 0.99) - quantile(in_process, 0.99);
  state.counters["connections"] = client.connects();
}
BENCHMARK(BM_LoopbackSetCell)->Iterations(1)->Unit(benchmark::kMillisecond);

// get_board of the 10,000-item board, ten pairs; the loopback time runs to the reply's last byte.
void BM_LoopbackGetBoard(benchmark::State& state) {
  BenchBoard& b = bench_board(10'000);
  FolderCopy copy(b);
  ServeRun serve(copy.dir);
  KeptAliveClient client(serve.port(), serve.token());
  const Json args = {{"boardId", b.board.board_id}};
  const std::string body = dump(args);
  std::vector<double> in_process, over_http;
  client.ipc("get_board", body);  // both warm the page cache first
  benchmark::DoNotOptimize(invoke(command_table(), b.app->ctx, "get_board", args));
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      auto t0 = Clock::now();
      CommandResult r = invoke(command_table(), b.app->ctx, "get_board", args);
      benchmark::DoNotOptimize(r.value_text());
      in_process.push_back(us_since(t0));
      if (!r.ok()) stop_run(r.error());
      t0 = Clock::now();
      const std::string& reply = client.ipc("get_board", body);
      over_http.push_back(us_since(t0));
      if (reply.size() < r.value_text().size()) stop_run("short reply");
    }
  }
  report(state, in_process, over_http, 1000.0);
  state.counters["ratio"] = quantile(over_http, 0.5) / quantile(in_process, 0.5);
  state.counters["connections"] = client.connects();
}
BENCHMARK(BM_LoopbackGetBoard)->Iterations(1)->Unit(benchmark::kMillisecond);

// velora-serve's peak resident memory after one get_board and after `calls` of them (MB).
void BM_ServePeakMemory(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const int calls = static_cast<int>(state.range(1));
  BenchBoard& b = bench_board(items);
  const std::string body = dump(Json{{"boardId", b.board.board_id}});
  for (auto _ : state) {
    ServeRun serve(b.dir);
    KeptAliveClient client(serve.port(), serve.token());
    const double idle = static_cast<double>(serve.peak_bytes());
    auto t0 = Clock::now();
    const size_t bytes = client.ipc("get_board", body).size();
    state.counters["first_call_ms"] = us_since(t0) / 1000.0;
    const double one = static_cast<double>(serve.peak_bytes());
    for (int k = 1; k < calls; ++k) client.ipc("get_board", body);
    const double many = static_cast<double>(serve.peak_bytes());
    state.counters["idle_peak_MB"] = idle / 1e6;
    state.counters["peak_after_1_MB"] = one / 1e6;
    state.counters["peak_after_n_MB"] = many / 1e6;
    state.counters["rss_after_n_MB"] = static_cast<double>(serve.resident_bytes()) / 1e6;
    state.counters["ratio"] = many / one;
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
  }
}
BENCHMARK(BM_ServePeakMemory)
    ->Args({10'000, 100})
    ->Args({100'000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
