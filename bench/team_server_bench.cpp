// The team server over one kept-alive connection: 2,000 authenticated GET /api/auth/me, the
// request every page load and every session check makes; and a full read of a 10,000-item
// board with a column of every type beside the same board read through velora-serve. Medians
// and 99th percentiles in ms, and each server's CPU time a read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "board_generator.h"
#include "core/db.h"
#include "loopback_client.h"
#include "process_cpu.h"
#include "smoke.h"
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

// GET /api/boards/{b} of a 10,000-item board with a column of every type (the benchmarks'
// generated board, written into the team server's database while it is stopped), ten times to
// the reply's last byte, in pairs with get_board of the very same board (the database copied
// into a data folder) through velora-serve. Wall time and each server's own CPU time a read.
void BM_TeamServerBoard(benchmark::State& state) {
  testing::TempDir dir;
  const auto data = dir.path() / "team";
  std::string board, token;
  {
    testing::TeamServerProcess server(data);
    const auto users = server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).body;
    // An empty board gives the team's rows (workspace, visibility, owner) to copy.
    const auto seeded = server.call("POST", "/__test/seed-board", Json{{"items", 0}});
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
  {
    auto c = open_configured((data / "team.db").string());
    const GeneratedBoard g = generate_board(*c, sized(10'000));
    c->execute(
        "INSERT INTO team_boards (board_id, workspace_id, visibility, created_by, seq, version) "
        "SELECT ?1, workspace_id, visibility, created_by, seq, version FROM team_boards WHERE "
        "board_id = ?2",
        g.board_id, board);
    c->execute(
        "INSERT INTO team_board_members (board_id, user_id, role) SELECT ?1, user_id, role FROM "
        "team_board_members WHERE board_id = ?2",
        g.board_id, board);
    board = g.board_id;
  }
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
  double team_cpu = 0, serve_cpu = 0;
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
      double cpu0 = process_cpu_ms(server.pid());
      auto t0 = Clock::now();
      bytes = team.get(path, auth).size();
      team_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      team_cpu += process_cpu_ms(server.pid()) - cpu0;
      cpu0 = process_cpu_ms(serve.pid());
      t0 = Clock::now();
      local.ipc("get_board", args);
      serve_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      serve_cpu += process_cpu_ms(serve.pid()) - cpu0;
    }
  }
  const auto reads = static_cast<double>(team_ms.size());
  state.counters["team_median_ms"] = quantile(team_ms, 0.5);
  state.counters["serve_median_ms"] = quantile(serve_ms, 0.5);
  state.counters["ratio"] = quantile(team_ms, 0.5) / quantile(serve_ms, 0.5);
  // The servers' own CPU, to the clock's tick (10 ms): the mean over the reads.
  state.counters["team_cpu_ms"] = team_cpu / reads;
  state.counters["serve_cpu_ms"] = serve_cpu / reads;
  state.counters["cpu_ratio"] = serve_cpu > 0 ? team_cpu / serve_cpu : 0;
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_TeamServerBoard)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
