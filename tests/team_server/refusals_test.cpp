// What the server refuses itself, whatever the client checked first.
#include "team_fixture.h"

namespace velora::testing {
namespace {

using TeamRefusals = TeamServerTest;

// The exact message shared by every route that checks a new password, except the forced change.
const char* kRule =
    "Use a password of at least 12 characters. A short phrase of three or four words is stronger "
    "than a short jumble.";

// The default password has 15 characters, enough to pass the length rule.
Json signup(const std::string& email, const std::string& password = "twelve chars ok") {
  return Json{
      {"name", "New Person"}, {"email", email}, {"password", password}, {"remember", false}};
}

TEST_F(TeamRefusals, ElevenCharacterPasswordsOnEveryRoute) {
  // Eleven characters, one short of the minimum.
  const std::string eleven = "abcdefghijk";
  // Sign-up is opened first, so that route gets as far as the password check.
  call("POST", "/__test/team", Json{{"signup_mode", "open"}});
  const std::string token = token_of("editor");
  // Each route gets the same 400 and rule message. The reset case is refused for the password even
  // with its made-up code.
  const struct {
    const char* method;
    const char* path;
    Json body;
    bool with_token;
  } cases[] = {
      {"POST", "/api/join/signup", signup("new@example.test", eleven), false},
      {"POST", "/api/auth/password/reset",
       Json{{"email", "editor@example.test"}, {"code", "123456"}, {"new_password", eleven}}, false},
      {"POST", "/api/account/password",
       Json{{"current_password", password("editor")}, {"new_password", eleven}}, true},
  };
  for (const auto& c : cases) {
    const Reply r = call(c.method, c.path, c.body, c.with_token ? token : "");
    EXPECT_EQ(r.status, 400) << c.path;
    EXPECT_EQ(r.body["error"], kRule) << c.path;
  }
  // Twelve characters, counted as characters: "é" is two bytes but one character.
  EXPECT_EQ(call("POST", "/api/join/signup", signup("ok@example.test", "ééééééééééé")).status, 400);
  // Twelve "é" are 24 bytes and pass, while eleven are 22 bytes and fail, so characters are
  // counted, not bytes.
  EXPECT_EQ(call("POST", "/api/join/signup", signup("ok@example.test", "éééééééééééé")).status,
            200);

  // The set-up of a fresh server, and the forced change of an administrator-set password.
  call("POST", "/__test/reset", Json{{"fixture", "empty"}});
  // A fresh server's set-up checks the admin password with the same rule.
  Reply r = call(
      "POST", "/api/setup",
      Json{{"admin_name", "Owner"}, {"admin_email", "o@example.test"}, {"admin_password", eleven}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], kRule);
  // A user whose password was set by an administrator and must change it at sign-in.
  call("POST", "/__test/users",
       Json{{"users",
             {{{"email", "f@example.test"},
               {"password", "set by the admin"},
               {"must_change_password", true}}}}});
  r = login("f@example.test", "set by the admin");
  ASSERT_EQ(r.body["password_change_required"], true);
  r = call("POST", "/api/auth/password/forced",
           Json{{"challenge", r.body["challenge"]}, {"new_password", eleven}});
  EXPECT_EQ(r.status, 400);
  // The forced change refuses an eleven-character password with a shorter message of its own.
  EXPECT_EQ(r.body["error"], "Use at least 12 characters.");
}

TEST_F(TeamRefusals, SignUpByModeDomainAndBan) {
  const struct {
    Json team;
    std::string email;
    int status;
    std::string error;
  } cases[] = {
      {Json{{"signup_mode", "closed"}}, "a@example.test", 403,
       "This team only allows accounts created by an administrator."},
      {Json{{"signup_mode", "open"}, {"allowed_domains", {"corp.test", "corp2.test"}}},
       "a@example.test", 403,
       "This server only accepts email addresses ending in @corp.test, @corp2.test."},
      {Json{{"signup_mode", "open"}, {"allowed_domains", {"corp.test"}}}, "a@CORP.test", 200, ""},
      {Json{{"signup_mode", "open"},
            {"allowed_domains", Json::array()},
            {"banned_emails", {"bad@example.test"}}},
       "Bad@Example.test", 403, "That email address cannot be used to join this team."},
      {Json{{"signup_mode", "open"}, {"banned_emails", Json::array()}}, "editor@example.test", 409,
       "An account with that email address already exists."},
      {Json{{"signup_mode", "open"}}, "not-an-address", 400, "Enter a valid email address."},
  };
  for (const auto& c : cases) {
    call("POST", "/__test/team", c.team);
    const Reply r = call("POST", "/api/join/signup", signup(c.email));
    EXPECT_EQ(r.status, c.status) << c.email << " " << dump(c.team);
    // An empty error means only the status is checked.
    if (!c.error.empty()) {
      EXPECT_EQ(r.body["error"], c.error) << c.email;
    }
  }
}

TEST_F(TeamRefusals, SignUpPendingUnderApprovalAndOpenGivesASession) {
  call("POST", "/__test/team", Json{{"signup_mode", "approval"}});
  Reply r = call("POST", "/api/join/signup", signup("p@example.test"));
  EXPECT_EQ(r.status, 200);
  // Under approval the account waits: no session comes back, and signing in gives a 403 with its
  // reason.
  EXPECT_EQ(r.body["status"], "pending");
  EXPECT_FALSE(r.body.contains("token"));
  r = login("p@example.test", "twelve chars ok");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "Your account is waiting for an administrator to approve it.");

  call("POST", "/__test/team", Json{{"signup_mode", "open"}});
  r = call("POST", "/api/join/signup", signup("o@example.test"));
  ASSERT_EQ(r.status, 200);
  // Under open sign-up the returned token is a working session for the new account.
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, r.body["token"]).body["email"], "o@example.test");
}

TEST_F(TeamRefusals, TwoFactorsCannotBeTurnedOffWhileRequired) {
  // An editor with an authenticator, so there is something to turn off.
  const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  call("POST", "/__test/users",
       Json{{"users",
             {{{"email", "t@example.test"},
               {"password", "a long password"},
               {"mfa_secret", secret}}}}});
  // The key is decoded from the stored secret so the test can make valid codes.
  const std::string key = *team::base32_decode(secret);
  Reply r = login("t@example.test", "a long password");
  ASSERT_EQ(r.body["mfa_required"], true);
  r = call("POST", "/api/auth/mfa/verify",
           Json{{"challenge", r.body["challenge"]}, {"code", team::totp_at(key, server_now_s())}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  const std::string token = r.body["token"];

  call("POST", "/__test/team", Json{{"mfa_required", true}});
  // With the company requirement on, turning two-factor off is a 409 even with a valid code, and
  // it stays enabled.
  r = call("POST", "/api/auth/mfa/disable", Json{{"code", team::totp_at(key, server_now_s() + 30)}},
           token);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["error"],
            "Your company requires two-factor sign-in, so it cannot be turned off.");
  EXPECT_EQ(call("GET", "/api/auth/mfa/status", nullptr, token).body["enabled"], true);

  call("POST", "/__test/team", Json{{"mfa_required", false}});
  r = call("POST", "/api/auth/mfa/disable", Json{{"code", team::totp_at(key, server_now_s() + 30)}},
           token);
  // With the requirement lifted, the same kind of request turns it off.
  EXPECT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(call("GET", "/api/auth/mfa/status", nullptr, token).body["enabled"], false);
}

TEST_F(TeamRefusals, SetUpOnlyOnce) {
  Reply r = call("POST", "/api/setup",
                 Json{{"admin_name", "X"},
                      {"admin_email", "x@example.test"},
                      {"admin_password", "a long enough one"}});
  // The fixture has already set the server up, so a second set-up is a 409.
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["error"], "This server has already been set up.");
}

TEST_F(TeamRefusals, WrongPasswordsAndUnknownAddressesReadAlike) {
  const Reply wrong = login(email("editor"), "not the password");
  const Reply unknown = login("nobody@example.test", "not the password");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(unknown.status, 401);
  // The whole bodies are equal, so the reply does not show whether the address exists.
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_EQ(wrong.body["error"], "That email address and password were not recognised.");
}

// A field of the wrong type is the caller's mistake on every route: 400, never 500.
TEST_F(TeamRefusals, WrongFieldTypeIsABadRequest) {
  // `fixture` is sent as a boolean where the route reads a string. The server answers 400 with a
  // generic message rather than 500.
  const Reply r = call("POST", "/__test/reset", Json{{"fixture", true}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "A field of the request has the wrong type.");
}

}  // namespace
}  // namespace velora::testing
