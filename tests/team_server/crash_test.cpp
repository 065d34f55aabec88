// kill -9 at random moments under sign-ins and account writes: every answered write survives
// and the database stays sound. VELORA_CRASH_CYCLES sets the number of cycles (the long run
// in scripts/team-server-crash.sh uses 50).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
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
  int sent_bio = -1;                // the last one sent (values only grow)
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
        // Any write sent after the last answered one may have been stored before a kill,
        // not only the very last (a later cycle's send can die before it is stored).
        const int bio = std::stoi(me.body["bio"].get<std::string>());
        EXPECT_TRUE(bio >= w.answered_bio && bio <= w.sent_bio)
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

// The same under board writes: each worker sets its own cell and adds items; after every
// kill the last answered (or the one in flight) value is the cell's, and every item whose
// creation was answered is on the board.
struct BoardWorker {
  std::string token;
  std::string item;               // the worker's own row
  int answered = 0, sent = 0;     // cell values
  std::vector<std::string> made;  // items whose creation was answered
};

void board_load(const TeamServerProcess& server, const std::string& board,
                const std::string& column, BoardWorker& w, std::atomic<bool>& stop) {
  for (int i = 0; !stop; ++i) {
    if (i % 5 == 4) {
      const Reply r = server.call("POST", "/api/boards/" + board + "/items",
                                  Json{{"name", "made " + std::to_string(i)}}, w.token);
      if (r.status != 200) return;
      w.made.push_back(r.body["id"]);
      continue;
    }
    w.sent = w.answered + 1;
    const Reply r = server.call(
        "POST", "/api/boards/" + board + "/cells",
        Json{{"edits", {{{"item_id", w.item}, {"column_id", column}, {"value", w.sent}}}}},
        w.token);
    if (r.status != 200) return;
    w.answered = w.sent;
  }
}

// An empty team with one worker account; the worker's session token.
std::string start_worker(const TeamServerProcess& server) {
  EXPECT_EQ(server.call("POST", "/__test/reset", Json{{"fixture", "empty"}}).status, 200);
  const Json users = {{"users", {{{"email", "w@example.test"}, {"password", "worker password"}}}}};
  EXPECT_EQ(server.call("POST", "/__test/users", users).status, 200);
  return server
      .call("POST", "/api/auth/login",
            Json{{"email", "w@example.test"}, {"password", "worker password"}})
      .body.value("token", "");
}

TEST(TeamServerCrash, AnsweredBoardWritesSurviveKillNine) {
  const char* env = std::getenv("VELORA_CRASH_CYCLES");
  const int cycles = env ? std::atoi(env) : 8;
  TempDir dir;
  const auto data = dir.path() / "team";
  std::vector<BoardWorker> workers(4);
  std::string board, column;
  {
    TeamServerProcess server(data);
    const std::string token = start_worker(server);
    const Reply seeded =
        server.call("POST", "/__test/seed-board",
                    Json{{"items", static_cast<int>(workers.size())}, {"owner", "w@example.test"}});
    ASSERT_EQ(seeded.status, 200);
    board = seeded.body["id"];
    column = seeded.body["columns"][4];  // seeded with text; the workers write 1, 2, 3, ...
    const Json b = server.call("GET", "/api/boards/" + board, nullptr, token).body;
    for (size_t i = 0; i < workers.size(); ++i) {
      workers[i].token = token;
      workers[i].item = b["items"][i]["id"];
    }
  }
  std::mt19937 rng(std::random_device{}());
  for (int cycle = 0; cycle < cycles; ++cycle) {
    TeamServerProcess server(data);
    const Reply b = server.call("GET", "/api/boards/" + board, nullptr, workers[0].token);
    ASSERT_EQ(b.status, 200) << "cycle " << cycle;
    for (auto& w : workers) {
      for (const auto& id : w.made) {
        bool found = false;
        for (const auto& item : b.body["items"]) found = found || item["id"] == id;
        EXPECT_TRUE(found) << "cycle " << cycle << ": an answered new item is gone";
      }
      Json value;
      for (const auto& c : b.body["cells"]) {
        if (c["item_id"] == w.item && c["column_id"] == column) value = c["value"];
      }
      if (w.answered == 0 && !value.is_number()) continue;
      ASSERT_TRUE(value.is_number()) << dump(value);
      EXPECT_TRUE(value == w.answered || value == w.sent)
          << "cycle " << cycle << ": cell " << value << ", answered " << w.answered;
      // A write that committed unanswered is the base of the next, so no value repeats.
      w.answered = value.get<int>();
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (auto& w : workers) {
      threads.emplace_back(
          [&server, &board, &column, &w, &stop] { board_load(server, board, column, w, stop); });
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
    // Every cell value that stands was logged with it, in the same transaction.
    for (const auto& w : workers) {
      Stmt n = conn->prepare(
          "SELECT COUNT(*) FROM team_board_changes WHERE board_id = ?1 AND kind = 'cell' AND "
          "data = ?2");
      n.bind_all(board, w.item + "\t" + column);
      ASSERT_TRUE(n.step());
      Stmt v = conn->prepare("SELECT value FROM cells WHERE item_id = ?1 AND column_id = ?2");
      v.bind_all(w.item, column);
      ASSERT_TRUE(v.step());
      // The seeded value, then one row for each of the edits 1, 2, ... that committed.
      const Json value = parse_or_null(v.text(0));
      EXPECT_EQ(n.i64(0), value.is_number() ? value.get<int64_t>() + 1 : 1) << "cycle " << cycle;
    }
  }
  int answered = 0;
  for (const auto& w : workers) answered += w.answered;
  EXPECT_GT(answered, 0);
}

// Items made with an Idempotency-Key, as the app sends them: a write whose answer the kill
// took is sent again with its key after the restart, as the app's offline queue does. Every
// write is then on the board exactly once: none lost, none stored twice.
struct KeyedWorker {
  std::string token;
  std::string prefix;
  std::map<std::string, std::string> answered;  // name (and key) → the id answered
  std::vector<std::string> unanswered;          // names sent whose answer never came
};

void keyed_load(const TeamServerProcess& server, const std::string& board, KeyedWorker& w,
                std::atomic<bool>& stop, int cycle) {
  for (int i = 0; !stop; ++i) {
    const std::string name = w.prefix + std::to_string(cycle) + "-" + std::to_string(i);
    const Reply r = server.call("POST", "/api/boards/" + board + "/items", Json{{"name", name}},
                                w.token, {{"Idempotency-Key", name}});
    if (r.status != 200) {
      w.unanswered.push_back(name);
      return;
    }
    w.answered[name] = r.body["id"];
  }
}

TEST(TeamServerCrash, ResentWritesAreStoredOnceAcrossKillNine) {
  const char* env = std::getenv("VELORA_CRASH_CYCLES");
  const int cycles = env ? std::atoi(env) : 8;
  TempDir dir;
  const auto data = dir.path() / "team";
  std::vector<KeyedWorker> workers(4);
  std::string board;
  {
    TeamServerProcess server(data);
    const std::string token = start_worker(server);
    const Reply seeded =
        server.call("POST", "/__test/seed-board", Json{{"items", 1}, {"owner", "w@example.test"}});
    ASSERT_EQ(seeded.status, 200);
    board = seeded.body["id"];
    for (size_t i = 0; i < workers.size(); ++i) {
      workers[i].token = token;
      workers[i].prefix = "w" + std::to_string(i) + "-";
    }
  }
  std::mt19937 rng(std::random_device{}());
  int64_t lost = 0, doubled = 0, answered = 0, resent = 0;
  for (int cycle = 0; cycle <= cycles; ++cycle) {
    TeamServerProcess server(data);
    // The writes whose answers the kill took, sent again with their keys.
    for (auto& w : workers) {
      for (const auto& name : w.unanswered) {
        const Reply r = server.call("POST", "/api/boards/" + board + "/items", Json{{"name", name}},
                                    w.token, {{"Idempotency-Key", name}});
        ASSERT_EQ(r.status, 200) << dump(r.body);
        w.answered[name] = r.body["id"];
        ++resent;
      }
      w.unanswered.clear();
    }
    const Reply b = server.call("GET", "/api/boards/" + board, nullptr, workers[0].token);
    ASSERT_EQ(b.status, 200);
    std::map<std::string, std::vector<std::string>> stored;
    for (const auto& item : b.body["items"]) stored[item["name"]].push_back(item["id"]);
    lost = doubled = answered = 0;
    for (const auto& w : workers) {
      for (const auto& [name, id] : w.answered) {
        ++answered;
        const auto& ids = stored[name];
        if (ids.empty()) ++lost;
        if (ids.size() > 1) ++doubled;
        if (ids.size() == 1) {
          EXPECT_EQ(ids[0], id) << name << ": another id was answered";
        }
      }
    }
    if (cycle == cycles) break;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (auto& w : workers) {
      threads.emplace_back(
          [&server, &board, &w, &stop, cycle] { keyed_load(server, board, w, stop, cycle); });
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution(50, 600)(rng)));
    server.stop(SIGKILL);
    stop = true;
    for (auto& t : threads) t.join();
  }
  // The long run's script shows this line.
  std::printf(
      "kill test: %lld writes answered (%lld of them resent after a kill), %lld lost, "
      "%lld stored twice\n",
      static_cast<long long>(answered), static_cast<long long>(resent),
      static_cast<long long>(lost), static_cast<long long>(doubled));
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(doubled, 0);
  EXPECT_GT(answered, 0);
}

// The same under document writes: three workers each revise one board document of their own
// kind and a fourth the scrum document. After every kill each document holds the revision last
// answered, or the one in flight, with the content that revision was sent with.
struct DocWorker {
  std::string path;
  const char* rev_key;  // the board documents name their base "base_rev", the scrum one "rev"
  int64_t answered = 0, sent = 0;
};

Json doc_body(const DocWorker& w, int64_t base) {
  const Json content{{"n", base + 1}};
  return Json{{w.rev_key, base},
              {"doc", w.path.find("/scrum/") == std::string::npos ? Json(dump(content)) : content}};
}

void doc_load(const TeamServerProcess& server, const std::string& token, DocWorker& w,
              std::atomic<bool>& stop) {
  while (!stop) {
    w.sent = w.answered + 1;
    const Reply r = server.call("PUT", w.path, doc_body(w, w.answered), token);
    if (r.status != 200) return;
    w.answered = r.body["rev"].get<int64_t>();
  }
}

TEST(TeamServerCrash, AnsweredDocumentWritesSurviveKillNine) {
  const char* env = std::getenv("VELORA_CRASH_CYCLES");
  const int cycles = env ? std::atoi(env) : 8;
  TempDir dir;
  const auto data = dir.path() / "team";
  std::string token;
  std::vector<DocWorker> workers;
  {
    TeamServerProcess server(data);
    token = start_worker(server);
    const Reply seeded =
        server.call("POST", "/__test/seed-board", Json{{"items", 1}, {"owner", "w@example.test"}});
    ASSERT_EQ(seeded.status, 200);
    const std::string board = seeded.body["id"];
    for (const char* kind : {"tracking", "display", "docs"}) {
      workers.push_back(DocWorker{"/api/boards/" + board + "/docs/" + kind, "base_rev"});
    }
    workers.push_back(DocWorker{"/api/scrum/" + board, "rev"});
  }
  std::mt19937 rng(std::random_device{}());
  for (int cycle = 0; cycle < cycles; ++cycle) {
    TeamServerProcess server(data);
    for (auto& w : workers) {
      SCOPED_TRACE(w.path);
      const Reply r = server.call("GET", w.path, nullptr, token);
      ASSERT_EQ(r.status, 200) << "cycle " << cycle;
      const int64_t rev = r.body["rev"];
      EXPECT_TRUE(rev == w.answered || rev == w.sent)
          << "cycle " << cycle << ": revision " << rev << ", answered " << w.answered;
      if (rev > 0) {
        const Json& doc = r.body["doc"];
        const Json content = doc.is_string() ? parse_or_null(doc.get<std::string>()) : doc;
        EXPECT_EQ(content, (Json{{"n", rev}})) << "cycle " << cycle;
      }
      // A write that committed unanswered is the base of the next.
      w.answered = rev;
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (auto& w : workers) {
      threads.emplace_back([&server, &token, &w, &stop] { doc_load(server, token, w, stop); });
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
  int64_t answered = 0;
  for (const auto& w : workers) answered += w.answered;
  EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace velora::testing
