// 32 clients signing in and reading from the team server for 60 s (or the seconds given),
// each on its own kept-alive connection: every tenth request a fresh sign-in, the others
// reads of the account and its sessions. Any failed request is an error; prints the counts
// and the latencies, and exits 1 on any error.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "support/temp_app.h"
#include "team_server/team_server_process.h"

using velora::Json;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  constexpr int kClients = 32;
  velora::testing::TempDir dir;
  velora::testing::TeamServerProcess server(dir.path() / "team");
  // The users sign up through the open sign-up, so their passwords carry the real scrypt cost.
  server.call("POST", "/__test/reset", Json{{"fixture", "empty"}});
  server.call("POST", "/__test/team", Json{{"signup_mode", "open"}});
  Json users = Json::array();
  for (int i = 0; i < kClients; ++i) {
    Json u{{"name", "Load " + std::to_string(i)},
           {"email", "load" + std::to_string(i) + "@example.test"},
           {"password", "load password " + std::to_string(i)}};
    if (server.call("POST", "/api/join/signup", u).status != 200) {
      std::fprintf(stderr, "sign-up failed\n");
      return 1;
    }
    users.push_back(u);
  }

  std::atomic<long> requests{0}, errors{0}, sign_ins{0};
  std::mutex mu;
  std::vector<double> latencies;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", server.port());
      c.set_keep_alive(true);
      c.set_read_timeout(30, 0);
      const std::string body = velora::dump(users[static_cast<size_t>(i)]);
      std::string token;
      std::vector<double> mine;
      for (long n = 0; Clock::now() < end; ++n) {
        const auto t0 = Clock::now();
        bool ok = false;
        if (token.empty() || n % 10 == 0) {
          auto r = c.Post("/api/auth/login", body, "application/json");
          ok = r && r->status == 200;
          if (ok) token = velora::parse_or_null(r->body).value("token", "");
          ++sign_ins;
        } else {
          const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
          auto r = c.Get(n % 2 ? "/api/auth/me" : "/api/account/sessions", auth);
          ok = r && r->status == 200;
        }
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++requests;
        if (!ok) ++errors;
      }
      std::lock_guard lk(mu);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : clients) t.join();
  std::sort(latencies.begin(), latencies.end());
  auto q = [&](double f) {
    return latencies.empty() ? 0.0
                             : latencies[std::min(
                                   latencies.size() - 1,
                                   static_cast<size_t>(f * static_cast<double>(latencies.size())))];
  };
  std::printf(
      "team_server_load: %d clients, %d s: %ld requests (%ld sign-ins), %ld errors; "
      "median %.2f ms, p99 %.2f ms, max %.2f ms\n",
      kClients, seconds, requests.load(), sign_ins.load(), errors.load(), q(0.5), q(0.99),
      latencies.empty() ? 0.0 : latencies.back());
  return errors.load() == 0 ? 0 : 1;
}
