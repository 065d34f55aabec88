// kill -9 at random moments under sign-ins and account writes: every answered write survives
// and the database stays sound. VELORA_CRASH_CYCLES sets the number of cycles (the long run
// in scripts/team-server-crash.sh uses 50).
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "core/db.h"
#include "support/temp_app.h"
#include "team_server_process.h"

namespace velora::testing {
namespace {

struct Worker {
  std::string email;
  std::string password;
  std::vector<std::string> tokens;  // sessions whose sign-in was answered
  int answered_bio = -1;            // the last bio write answered
  int sent_bio = -1;                // the last one sent
};

void load(const TeamServerProcess& server, Worker& w, std::atomic<bool>& stop, int round) {
  std::string token = w.tokens.empty() ? "" : w.tokens.back();
  for (int i = 0; !stop; ++i) {
    if (token.empty() || i % 4 == 0) {
      const Reply r = server.call("POST", "/api/auth/login",
                                  Json{{"email", w.email}, {"password", w.password}});
      if (r.status != 200) return;
      token = r.body["token"];
      w.tokens.push_back(token);
      continue;
    }
    const int n = round * 100000 + i;
    w.sent_bio = n;
    const Reply r = server.call("PATCH", "/api/account", Json{{"bio", std::to_string(n)}}, token);
    if (r.status != 200) return;
    w.answered_bio = n;
  }
}

TEST(TeamServerCrash, AnsweredWritesSurviveKillNine) {
  const char* env = std::getenv("VELORA_CRASH_CYCLES");
  const int cycles = env ? std::atoi(env) : 8;
  TempDir dir;
  const auto data = dir.path() / "team";
  std::vector<Worker> workers(4);
  {
    TeamServerProcess server(data);
    Json users = Json::array();
    for (size_t i = 0; i < workers.size(); ++i) {
      workers[i].email = "w" + std::to_string(i) + "@example.test";
      workers[i].password = "worker password " + std::to_string(i);
      users.push_back(Json{{"email", workers[i].email}, {"password", workers[i].password}});
    }
    ASSERT_EQ(server.call("POST", "/__test/reset", Json{{"fixture", "empty"}}).status, 200);
    ASSERT_EQ(server.call("POST", "/__test/users", Json{{"users", users}}).status, 200);
  }
  std::mt19937 rng(std::random_device{}());
  for (int cycle = 0; cycle < cycles; ++cycle) {
    TeamServerProcess server(data);
    // Everything answered before is still there.
    for (auto& w : workers) {
      for (const auto& t : w.tokens) {
        ASSERT_EQ(server.call("GET", "/api/auth/me", nullptr, t).status, 200)
            << "cycle " << cycle << ": a session answered before the kill is gone";
      }
      if (w.answered_bio >= 0) {
        const Reply me = server.call("GET", "/api/auth/me", nullptr, w.tokens.back());
        const int bio = std::stoi(me.body["bio"].get<std::string>());
        EXPECT_TRUE(bio == w.answered_bio || bio == w.sent_bio)
            << "cycle " << cycle << ": bio " << bio << ", answered " << w.answered_bio;
      }
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (auto& w : workers) {
      threads.emplace_back([&server, &w, &stop, cycle] { load(server, w, stop, cycle); });
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution(50, 600)(rng)));
    server.stop(SIGKILL);
    stop = true;
    for (auto& t : threads) t.join();

    auto conn = open_configured((data / "team.db").string());
    Stmt st = conn->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(st.step());
    ASSERT_EQ(st.text(0), "ok") << "cycle " << cycle;
  }
  size_t sessions = 0;
  for (const auto& w : workers) sessions += w.tokens.size();
  EXPECT_GT(sessions, workers.size());
}

}  // namespace
}  // namespace velora::testing
