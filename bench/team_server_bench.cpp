// The team server over one kept-alive connection: 2,000 authenticated GET /api/auth/me, the
// request every page load and every session check makes; and a full read of a 10,000-item
// board beside the same board read through velora-serve. Medians and 99th percentiles in ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "loopback_client.h"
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

// GET /api/boards/{b} of the control API's 10,000-item board, ten times to the reply's last
// byte, in pairs with get_board of the very same board (the database copied into a data
// folder) through velora-serve.
void BM_TeamServerBoard(benchmark::State& state) {
  testing::TempDir dir;
  const auto data = dir.path() / "team";
  std::string board, token;
  {
    testing::TeamServerProcess server(data);
    const auto users = server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).body;
    const auto seeded = server.call("POST", "/__test/seed-board", Json{{"items", 10'000}});
    board = seeded.body.value("id", "");
    token = server
                .call("POST", "/api/auth/login",
                      Json{{"email", "owner@example.test"},
                           {"password", users["users"][0]["password"]}})
                .body.value("token", "");
    if (board.empty() || token.empty()) {
      state.SkipWithError("no board or session");
      return;
    }
  }  // stopped cleanly: the database is whole in its one file
  std::filesystem::create_directories(dir.path() / "serve");
  std::filesystem::copy_file(data / "team.db", dir.path() / "serve" / "velora.db");
  testing::TeamServerProcess server(data);
  ServeRun serve(dir.path() / "serve");
  // One client for both, reading each reply into a buffer it keeps.
  KeptAliveClient local(serve.port(), serve.token());
  KeptAliveClient team(server.port(), "");
  const std::string auth = "Authorization: Bearer " + token + "\r\n";
  const std::string path = "/api/boards/" + board;
  const std::string args = dump(Json{{"boardId", board}});
  std::vector<double> team_ms, serve_ms;
  size_t bytes = 0;
  try {
    team.get(path, auth);  // both warm their page cache first
    local.ipc("get_board", args);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      auto t0 = Clock::now();
      bytes = team.get(path, auth).size();
      team_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      t0 = Clock::now();
      local.ipc("get_board", args);
      serve_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  state.counters["team_median_ms"] = quantile(team_ms, 0.5);
  state.counters["serve_median_ms"] = quantile(serve_ms, 0.5);
  state.counters["ratio"] = quantile(team_ms, 0.5) / quantile(serve_ms, 0.5);
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_TeamServerBoard)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
