// The team server's CPU per board write as the change log grows: the same one-cell edits on a
// small board with 1,000, 10,000 and 100,000 rows of other boards' history in the log (written
// into the database while the server was stopped), timed as the server process's own CPU time
// (user + system, from /proc) over 3,000 edits sent on one kept-alive connection.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "core/db.h"
#include "process_cpu.h"
#include "support/temp_app.h"
#include "team_server/team_server_process.h"

namespace velora::bench {
namespace {

void BM_TeamWriteHistory(benchmark::State& state) {
  const int64_t history = state.range(0);
  constexpr int kWrites = 3000;
  testing::TempDir dir;
  const auto data = dir.path() / "team";
  std::string board, item, column, token;
  {
    testing::TeamServerProcess server(data);
    const auto users = server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).body;
    const auto seeded = server.call("POST", "/__test/seed-board", Json{{"items", 100}});
    board = seeded.body.value("id", "");
    column = seeded.body["columns"][1];
    token = server
                .call("POST", "/api/auth/login",
                      Json{{"email", "owner@example.test"},
                           {"password", users["users"][0]["password"]}})
                .body.value("token", "");
    item = server.call("GET", "/api/boards/" + board, nullptr, token).body["items"][0]["id"];
  }
  {
    // Other boards' history, 20,000 rows a board (under the log's per-board bound), stamped
    // now (inside the kept window).
    auto c = open_configured((data / "team.db").string());
    c->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO team_board_changes (board_id, seq, kind, data, user_id, at) SELECT "
        "'history-' || (i / 20000), i % 20000 + 1, 'cell', "
        "'00000000-0000-4000-8000-' || printf('%012d', i) || char(9) || 'column', NULL, "
        "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) FROM n",
        history);
  }
  testing::TeamServerProcess server(data);
  httplib::Client c("127.0.0.1", server.port());
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  const std::string path = "/api/boards/" + board + "/cells";
  const auto edit = [&](int n) {
    const Json body{
        {"edits",
         {{{"item_id", item}, {"column_id", column}, {"value", "v" + std::to_string(n)}}}}};
    auto r = c.Post(path, auth, dump(body), "application/json");
    return r && r->status == 200;
  };
  for (int i = 0; i < 300; ++i) {
    if (!edit(-i)) {
      state.SkipWithError("edit failed");
      return;
    }
  }
  double per_write = 0;
  for (auto _ : state) {
    const double before = process_cpu_ms(server.pid());
    for (int i = 0; i < kWrites; ++i) {
      if (!edit(i)) {
        state.SkipWithError("edit failed");
        return;
      }
    }
    per_write = (process_cpu_ms(server.pid()) - before) / kWrites;
  }
  state.counters["server_cpu_us_per_write"] = per_write * 1000.0;
}
BENCHMARK(BM_TeamWriteHistory)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
