// Guessing through the routes: every password, code and sign-up is counted for the client's
// address across sign-ins, and answered 429 with Retry-After once it must wait.
#include <functional>

#include "team_fixture.h"

namespace velora::testing {
namespace {

using TeamGuessing = TeamServerTest;

const char* kSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::string retry_after(const Reply& r) {
  const auto it = r.headers.find("Retry-After");
  return it == r.headers.end() ? std::string() : it->second;
}

TEST_F(TeamGuessing, EveryGuessIsCountedAcrossSignInsAndAnsweredWithRetryAfter) {
  const std::string key = *team::base32_decode(kSecret);
  std::string session;  // the authenticator user's, for the settings that take a code
  std::string editor;   // the editor's password, made anew at each reset
  int n = 0;            // tells sign-ups apart
  auto sign_in_code = [&](const std::string& code) {
    const Reply r = login("t@example.test", "a long password");
    return call("POST", "/api/auth/mfa/verify",
                Json{{"challenge", r.body.value("challenge", "")}, {"code", code}});
  };
  auto reset = [&](const std::string& code) {
    return call("POST", "/api/auth/password/reset",
                Json{{"email", "editor@example.test"},
                     {"code", code},
                     {"new_password", "a new long password"}});
  };
  const struct {
    const char* name;
    std::function<Reply()> wrong;
    int wrong_status;
    std::function<Reply()> right;
  } cases[] = {
      {"password", [&] { return login("editor@example.test", "not the password"); }, 401,
       [&] { return login("editor@example.test", editor); }},
      // Each wrong code on a sign-in of its own: a new sign-in gives no new tries.
      {"sign-in code", [&] { return sign_in_code("000000"); }, 401,
       [&] { return sign_in_code(team::totp_at(key, server_now_s())); }},
      {"turning two factors off",
       [&] {
         return call("POST", "/api/auth/mfa/disable", Json{{"code", "000000"}}, session);
       },
       400, nullptr},
      {"new recovery codes",
       [&] {
         return call("POST", "/api/auth/mfa/recovery", Json{{"code", "000000"}}, session);
       },
       400,
       [&] {
         return call("POST", "/api/auth/mfa/recovery",
                     Json{{"code", team::totp_at(key, server_now_s())}}, session);
       }},
      {"reset code", [&] { return reset("000000"); }, 400,
       [&] {
         call("POST", "/api/auth/password/forgot", Json{{"email", "editor@example.test"}});
         return reset(mailed_code("editor@example.test"));
       }},
      {"sign-up",
       [&] {
         return call("POST", "/api/join/signup",
                     Json{{"name", "N"},
                          {"email", "n" + std::to_string(++n) + "@example.test"},
                          {"password", "twelve chars ok"}});
       },
       200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply fixture = call("POST", "/__test/reset", Json{{"fixture", "team"}});
    for (const auto& u : fixture.body["users"]) {
      if (u["role"] == "editor") editor = u["password"];
    }
    call("POST", "/__test/team", Json{{"signup_mode", "open"}});
    // A stopped clock: the waits read the same however long each request takes.
    call("POST", "/__test/clock", Json{{"now_ms", server_now_s() * 1000}});
    call("POST", "/__test/users",
         Json{{"users",
               {{{"email", "t@example.test"},
                 {"password", "a long password"},
                 {"mfa_secret", kSecret}}}}});
    session = sign_in_code(team::totp_at(key, server_now_s())).body.value("token", "");
    ASSERT_FALSE(session.empty());
    call("POST", "/__test/clock", Json{{"advance_ms", 30'000}});  // a fresh authenticator step

    for (int k = 0; k < 10; ++k) ASSERT_EQ(c.wrong().status, c.wrong_status) << k;
    Reply r = c.wrong();
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body["error"], "Too many tries. Try again in 1 minute.");
    EXPECT_EQ(retry_after(r), "60");
    // Still waiting: even the right answer is not looked at.
    if (c.right) {
      EXPECT_EQ(c.right().status, 429);
    }
    call("POST", "/__test/clock", Json{{"advance_ms", 60'000}});
    if (c.right) {
      EXPECT_EQ(c.right().status, 200);
    }
    // The next miss waits twice as long.
    EXPECT_EQ(c.wrong().status, c.wrong_status);
    r = c.wrong();
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(retry_after(r), "120");
  }
}

// The limits hold on a server started as it is in use, without the control API.
TEST(TeamGuessingWithoutHooks, WrongPasswordsAreLimited) {
  TempDir dir;
  TeamServerProcess server(dir.path() / "team", false);
  const Json body{{"email", "someone@example.test"}, {"password", "not it at all"}};
  for (int k = 0; k < 10; ++k) ASSERT_EQ(server.call("POST", "/api/auth/login", body).status, 401);
  const Reply r = server.call("POST", "/api/auth/login", body);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(retry_after(r), "60");
}

}  // namespace
}  // namespace velora::testing
