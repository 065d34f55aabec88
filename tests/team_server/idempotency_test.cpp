// A write sent again with the same Idempotency-Key gets the first answer and is applied once.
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

  // The same key from another session is that session's own.
  const std::string other = token_of("admin");
  server().call("POST", "/api/notes", note, other, key);
  EXPECT_EQ(note_count(other), 1u);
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

}  // namespace
}  // namespace velora::testing
