// A write sent again with the same Idempotency-Key gets the first answer and is applied once,
// across restarts, and only to the person who sent it while still signed in.
#include <signal.h>

#include "team_fixture.h"

namespace velora::testing {
namespace {

class Idempotency : public TeamServerTest {
 protected:
  static size_t note_count(const std::string& token) {
    return call("GET", "/api/notes", nullptr, token).body["notes"].size();
  }
};

TEST_F(Idempotency, RepeatedKeyAnswersTheFirstAnswerWithoutApplyingAgain) {
  const std::string token = token_of("editor");
  const httplib::Headers key = {{"Idempotency-Key", "k-1"}};
  const Json note{{"title", "Once"}};
  const Reply first = server().call("POST", "/api/notes", note, token, key);
  ASSERT_EQ(first.status, 200);
  const Reply again = server().call("POST", "/api/notes", note, token, key);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(note_count(token), 1u);

  // Another key, or no key at all, is a new write.
  server().call("POST", "/api/notes", note, token, {{"Idempotency-Key", "k-2"}});
  server().call("POST", "/api/notes", note, token);
  EXPECT_EQ(note_count(token), 3u);

  // The same key from another person is that person's own.
  const std::string other = token_of("admin");
  server().call("POST", "/api/notes", note, other, key);
  EXPECT_EQ(note_count(other), 1u);

  // The same person signed in on another session is the same sender: the write is not doubled.
  const std::string second = token_of("editor");
  const Reply from_second = server().call("POST", "/api/notes", note, second, key);
  EXPECT_EQ(from_second.body, first.body);
  EXPECT_EQ(note_count(token), 3u);
}

TEST_F(Idempotency, KeptAnswerNeedsALiveSessionOfTheSamePerson) {
  const std::string token = token_of("editor");
  const httplib::Headers key = {{"Idempotency-Key", "k-dead"}};
  ASSERT_EQ(server().call("POST", "/api/notes", Json{{"title", "A"}}, token, key).status, 200);
  ASSERT_EQ(call("POST", "/api/auth/logout", Json::object(), token).status, 200);
  const Reply dead = server().call("POST", "/api/notes", Json{{"title", "A"}}, token, key);
  EXPECT_EQ(dead.status, 401) << dump(dead.body);
  EXPECT_FALSE(dead.body.contains("id"));
  // A made-up token with the used key gets no answer either.
  const Reply forged = server().call("POST", "/api/notes", Json{{"title", "A"}}, "forged", key);
  EXPECT_EQ(forged.status, 401);
}

TEST_F(Idempotency, AnswerLostAfterTheWriteIsNotDoubledByTheRetry) {
  const std::string token = token_of("editor");
  ASSERT_EQ(call("POST", "/__test/faults",
                 Json{{"rules", {{{"path", "/api/notes"}, {"drop", "after"}, {"times", 1}}}}})
                .status,
            200);
  const httplib::Headers key = {{"Idempotency-Key", "lost-1"}};
  EXPECT_EQ(server().call("POST", "/api/notes", Json{{"title", "Lost"}}, token, key).status, 0);
  const Reply retry = server().call("POST", "/api/notes", Json{{"title", "Lost"}}, token, key);
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(note_count(token), 1u);
  call("DELETE", "/__test/faults");
}

TEST_F(Idempotency, RefusedBeforeHandlingRunsAgain) {
  const std::string token = token_of("editor");
  ASSERT_EQ(call("POST", "/__test/faults",
                 Json{{"rules", {{{"path", "/api/notes"}, {"status", 503}, {"times", 1}}}}})
                .status,
            200);
  const httplib::Headers key = {{"Idempotency-Key", "busy-1"}};
  EXPECT_EQ(server().call("POST", "/api/notes", Json{{"title", "B"}}, token, key).status, 503);
  EXPECT_EQ(server().call("POST", "/api/notes", Json{{"title", "B"}}, token, key).status, 200);
  EXPECT_EQ(note_count(token), 1u);
  call("DELETE", "/__test/faults");
}

// The answer of a write is lost, the server restarts (stopped cleanly, or killed), and the
// client sends the write again with its key: one write is stored and the first answer (the
// same id) comes back.
TEST(IdempotencyRestart, ResendAfterARestartGetsTheFirstAnswer) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig == SIGTERM ? "clean stop" : "kill -9");
    TempDir dir;
    const auto data = dir.path() / "team";
    std::string token, board;
    const httplib::Headers key = {{"Idempotency-Key", "lost-before-restart"}};
    const Json made{{"name", "Made offline"}};
    {
      TeamServerProcess server(data);
      const Reply reset = server.call("POST", "/__test/reset", Json{{"fixture", "team"}});
      ASSERT_EQ(reset.status, 200);
      std::string password;
      for (const auto& u : reset.body["users"]) {
        if (u["role"] == "owner") password = u["password"];
      }
      token = server
                  .call("POST", "/api/auth/login",
                        Json{{"email", "owner@example.test"}, {"password", password}})
                  .body.value("token", "");
      ASSERT_FALSE(token.empty());
      const Reply seeded = server.call("POST", "/__test/seed-board", Json{{"items", 1}});
      ASSERT_EQ(seeded.status, 200);
      board = seeded.body["id"];
      ASSERT_EQ(server
                    .call("POST", "/__test/faults",
                          Json{{"rules",
                                {{{"path", "/api/boards/" + board + "/items"},
                                  {"drop", "after"},
                                  {"times", 1}}}}})
                    .status,
                200);
      EXPECT_EQ(server.call("POST", "/api/boards/" + board + "/items", made, token, key).status, 0);
      server.stop(sig);
    }
    TeamServerProcess server(data);
    const Reply resent = server.call("POST", "/api/boards/" + board + "/items", made, token, key);
    ASSERT_EQ(resent.status, 200) << dump(resent.body);
    const Reply b = server.call("GET", "/api/boards/" + board, nullptr, token);
    std::vector<std::string> ids;
    for (const auto& item : b.body["items"]) {
      if (item["name"] == "Made offline") ids.push_back(item["id"]);
    }
    ASSERT_EQ(ids.size(), 1u) << "the write was stored " << ids.size() << " times";
    EXPECT_EQ(resent.body["id"], ids[0]);
    // And again, after one more restart.
    server.stop(sig);
    TeamServerProcess again(data);
    EXPECT_EQ(again.call("POST", "/api/boards/" + board + "/items", made, token, key).body,
              resent.body);
  }
}

}  // namespace
}  // namespace velora::testing
