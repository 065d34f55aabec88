// The team server over one kept-alive connection: 2,000 authenticated GET /api/auth/me, the
// request every page load and every session check makes. Medians and 99th percentiles in ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/temp_app.h"
#include "team_server/team_server_process.h"

namespace velora::bench {
namespace {

using Clock = std::chrono::steady_clock;

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void BM_TeamServerMe(benchmark::State& state) {
  testing::TempDir dir;
  testing::TeamServerProcess server(dir.path() / "team");
  const auto users = server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).body;
  const auto login = server.call(
      "POST", "/api/auth/login",
      Json{{"email", "editor@example.test"}, {"password", users["users"][2]["password"]}});
  const std::string token = login.body.value("token", "");
  if (token.empty()) {
    state.SkipWithError("no session");
    return;
  }
  httplib::Client c("127.0.0.1", server.port());
  c.set_keep_alive(true);
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    for (int i = 0; i < 2000; ++i) {
      const auto t0 = Clock::now();
      auto r = c.Get("/api/auth/me", auth);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (!r || r->status != 200) {
        state.SkipWithError("request failed");
        return;
      }
    }
  }
  state.counters["median_ms"] = quantile(ms, 0.5);
  state.counters["p99_ms"] = quantile(ms, 0.99);
}
BENCHMARK(BM_TeamServerMe)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
