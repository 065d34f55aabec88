// Many people editing one board at once, each as fast as the server answers: every person signs
// in on their own kept-alive connection and sets cells of their own items, one edit a request.
// Reports the answered writes a second, their latency, the server's CPU per write, and checks
// that the board's number rose once for each answered write.
#include <cstdio>

#include "../process_cpu.h"
#include "load_support.h"
#include "support/temp_app.h"

namespace velora::load {

// Returns 0 only when every request got a 200 and the board's seq rose by exactly the number of
// answered writes; any refused or unanswered write, a mismatch, or a failed set-up gives 1.
int run_board_load(int people, int seconds) {
  testing::TempDir dir;
  TeamServerProcess server(dir.path() / "team");
  const auto users = server.call("POST", "/__test/reset", Json{{"fixture", "team"}}).body;
  const std::string owner_token =
      server
          .call("POST", "/api/auth/login",
                Json{{"email", "owner@example.test"}, {"password", users["users"][0]["password"]}})
          .body.value("token", "");
  constexpr int kItemsEach = 10;
  // Person p owns items p*10 to p*10+9, so no two threads ever edit the same item; 8 people seed
  // 80 items.
  const SeededBoard board = seed_board(server, people * kItemsEach, "Shared plan", owner_token);
  std::vector<Person> team = make_people(server, people, "editor");
  if (board.items.size() != static_cast<size_t>(people * kItemsEach) ||
      team.size() != static_cast<size_t>(people) || !sign_in_all(server, team, 8)) {
    std::fprintf(stderr, "board_load: set-up failed\n");
    return 1;
  }
  // A missing seq reads as 0, and the same default applies after the run, so the two values are
  // compared on one basis.
  const int64_t seq_before = server.call("GET", "/api/boards/" + board.id, nullptr, owner_token)
                                 .body.value("seq", int64_t{0});

  // Text, number and status cells in turn.
  const std::string path = "/api/boards/" + board.id + "/cells";
  // Indexed by k = n % 3 below: k 0 takes column 4, k 1 column 3, k 2 column 0.
  const std::string columns[] = {board.columns[4], board.columns[3], board.columns[0]};
  std::atomic<long> answered{0}, refused{0}, failed{0};
  Samples latency;
  // Threads connect first and then spin on go; end is written before go is raised, so a thread
  // reads end only after it has seen go.
  std::atomic<bool> go{false};
  Clock::time_point start, end;
  std::vector<std::thread> threads;
  for (int p = 0; p < people; ++p) {
    threads.emplace_back([&, p] {
      auto c = kept_alive(server.port());
      const httplib::Headers auth = {
          {"Authorization", "Bearer " + team[static_cast<size_t>(p)].token}};
      std::vector<double> mine;
      while (!go) std::this_thread::yield();
      for (long n = 0; Clock::now() < end; ++n) {
        // For p = 2 and n = 13 this is item 23, and k = 1 sets the number 13.
        const auto& item = board.items[static_cast<size_t>(p * kItemsEach + n % kItemsEach)];
        const int k = static_cast<int>(n % 3);
        const Json value = k == 0 ? Json("Note " + std::to_string(n) + " from " + std::to_string(p))
                           : k == 1 ? Json(n % 1000)
                                    : Json(n % 2 ? "Done" : "Working on it");
        const Json body{
            {"edits", {{{"item_id", item}, {"column_id", columns[k]}, {"value", value}}}}};
        const auto t0 = Clock::now();
        auto r = c.Post(path, auth, dump(body), "application/json");
        const auto t1 = Clock::now();
        // An absent response counts as failed, any status other than 200 as refused, and only a
        // 200 is timed.
        if (!r) {
          ++failed;
        } else if (r->status != 200) {
          ++refused;
        } else {
          ++answered;
          mine.push_back(ms_between(t0, t1));
        }
      }
      // Each thread fills its own vector and merges it once, so the shared Samples is touched once
      // per thread and not on every write.
      latency.add_all(mine);
    });
  }
  const double cpu_before = bench::process_cpu_ms(server.pid());
  start = Clock::now();
  end = start + std::chrono::seconds(seconds);
  go = true;
  for (auto& t : threads) t.join();
  // Measured until after the joins, so the rate includes requests that were still in flight at
  // end.
  const double wall_s = ms_between(start, Clock::now()) / 1000.0;
  const double cpu = bench::process_cpu_ms(server.pid()) - cpu_before;
  const int64_t seq_after = server.call("GET", "/api/boards/" + board.id, nullptr, owner_token)
                                .body.value("seq", int64_t{0});
  const long writes = answered.load();
  std::printf(
      "board_load: %d people, one board, %d s: %ld answered writes (%.0f a second), %ld refused, "
      "%ld without an answer\n  write latency %s\n  server CPU %.0f ms, %.0f us a write; board "
      "number rose by %lld\n",
      people, seconds, writes, static_cast<double>(writes) / wall_s, refused.load(), failed.load(),
      latency.summary().c_str(), cpu, writes ? cpu * 1000.0 / static_cast<double>(writes) : 0.0,
      static_cast<long long>(seq_after - seq_before));
  // The board's seq must rise by exactly one for each answered single-edit request.
  const bool whole = seq_after - seq_before == writes;
  if (!whole) std::printf("  the board's number does not match the answered writes\n");
  return refused == 0 && failed == 0 && whole ? 0 : 1;
}

}  // namespace velora::load
