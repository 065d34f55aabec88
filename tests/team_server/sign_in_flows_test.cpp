// The sign-in road: set-up, the second steps, password reset, sign-out.
#include "core/db.h"
#include "team_fixture.h"

namespace velora::testing {
namespace {

using TeamSignIn = TeamServerTest;

// A fresh server reports needs_setup from both server-info and setup/status. One POST to
// /api/setup makes the caller the owner, after which setup reports done and join info shows
// sign-up closed with no approval or domain rules.
TEST_F(TeamSignIn, FreshServerIsClaimedOnceAndItsOwnerSignsIn) {
  call("POST", "/__test/reset", Json{{"fixture", "empty"}});
  EXPECT_EQ(call("GET", "/api/server-info").body["needs_setup"], true);
  EXPECT_EQ(call("GET", "/api/setup/status").body["needs_setup"], true);
  // The e-mail is sent with spaces and capitals. The later login with the lower-case form, and the
  // e-mail /me returns, show it is trimmed and lower-cased before it is stored.
  Reply r = call("POST", "/api/setup",
                 Json{{"admin_name", "Olive Owner"},
                      {"admin_email", " Olive@Example.test "},
                      {"admin_password", "a long owner password"},
                      {"company_name", "Acme"},
                      {"remember", false}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["user"]["role"], "owner");
  EXPECT_EQ(call("GET", "/api/setup/status").body["needs_setup"], false);
  EXPECT_EQ(call("GET", "/api/join/info").body, Json({{"signup", "closed"},
                                                      {"team_name", "Acme"},
                                                      {"needs_approval", false},
                                                      {"allowed_domains", Json::array()}}));
  r = login("olive@example.test", "a long owner password");
  ASSERT_EQ(r.status, 200);
  // The fourth argument of call is the session token the request acts with.
  const Json me = call("GET", "/api/auth/me", nullptr, r.body["token"]).body;
  EXPECT_EQ(me["email"], "olive@example.test");
  EXPECT_EQ(me["company_name"], "Acme");
  EXPECT_EQ(me["is_owner"], true);
  EXPECT_EQ(me["is_admin"], true);
  // A new owner has filled in no profile yet, so profile_complete is false and avatar is null.
  EXPECT_EQ(me["profile_complete"], false);
  EXPECT_TRUE(me["avatar"].is_null());
}

// Sessions are stored only as 64-character digests and passwords only in the "scrypt$" form.
// Logout removes the session, so the same token then gets 401 with the ended-session message.
TEST_F(TeamSignIn, SessionEndsAtLogoutAndTokensAreNotStoredInClear) {
  const std::string token = token_of("viewer");
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, token).status, 200);
  {
    // Reading the database file directly shows what is really stored, not what the API reports;
    // the inner block closes this connection before logout.
    auto conn = open_configured(db_path().string());
    Stmt st = conn->prepare("SELECT token_hash FROM team_sessions");
    int rows = 0;
    while (st.step()) {
      ++rows;
      EXPECT_NE(st.text(0), token);
      EXPECT_EQ(st.text(0).size(), 64u);
    }
    // Exactly one session row exists: the viewer's, from token_of.
    EXPECT_EQ(rows, 1);
    Stmt users = conn->prepare("SELECT password_hash FROM team_users WHERE email = ?1");
    users.bind(1, email("viewer"));
    ASSERT_TRUE(users.step());
    EXPECT_TRUE(users.text(0).starts_with("scrypt$"));
    EXPECT_EQ(users.text(0).find(password("viewer")), std::string::npos);
  }
  EXPECT_EQ(call("POST", "/api/auth/logout", Json::object(), token).status, 200);
  const Reply r = call("GET", "/api/auth/me", nullptr, token);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"], "Your session has ended. Please sign in again.");
  // A request with no token at all also gets 401.
  EXPECT_EQ(call("GET", "/api/auth/me").status, 401);
}

// A user marked must_change_password gets a challenge but no token at login. Changing the password
// on that challenge leads to compulsory second-factor set-up, because the team requires it.
// Confirming the mailed code then yields a session token and ten recovery codes.
TEST_F(TeamSignIn, ForcedPasswordThenRequiredTwoFactorByEmailThenRecoveryCode) {
  call("POST", "/__test/team", Json{{"mfa_required", true}});
  call("POST", "/__test/users",
       Json{{"users",
             {{{"email", "n@example.test"},
               {"name", "Nia"},
               {"password", "set by the admin"},
               {"must_change_password", true}}}}});
  Reply r = login("n@example.test", "set by the admin");
  ASSERT_EQ(r.body["password_change_required"], true);
  EXPECT_FALSE(r.body.contains("token"));
  EXPECT_EQ(r.body["user"]["name"], "Nia");

  // The same password again is no change.
  Reply same = call("POST", "/api/auth/password/forced",
                    Json{{"challenge", r.body["challenge"]}, {"new_password", "set by the admin"}});
  // A new password equal to the current one is refused with 400.
  EXPECT_EQ(same.status, 400);
  r = call("POST", "/api/auth/password/forced",
           Json{{"challenge", r.body["challenge"]}, {"new_password", "my very own password"}});
  ASSERT_EQ(r.body["setup_required"], true) << dump(r.body);

  // E-mail delivery is on in the fixture; codes go only to the account's own address.
  const std::string challenge = r.body["challenge"];
  // methods[1] is the e-mail method; its available flag follows whether mail delivery is on, as
  // the last test shows with mail off.
  EXPECT_EQ(call("GET", "/api/auth/mfa/methods").body["methods"][1],
            Json({{"method", "email"}, {"available", true}}));
  // Any destination other than the account's own address is refused with 400.
  r = call("POST", "/api/auth/mfa/enrol/start",
           Json{{"challenge", challenge}, {"method", "email"}, {"destination", "x@evil.test"}});
  EXPECT_EQ(r.status, 400);
  r = call("POST", "/api/auth/mfa/enrol/start",
           Json{{"challenge", challenge}, {"method", "email"}, {"destination", "n@example.test"}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["sent_to"], "n@example.test");
  r = call("POST", "/api/auth/mfa/resend", Json{{"challenge", challenge}});
  EXPECT_EQ(r.body["sent_to"], "n@example.test");
  const std::string code = mailed_code("n@example.test");
  ASSERT_EQ(code.size(), 6u);
  // The wrong code is picked so it can never equal the mailed one: 000001 if the mail held 000000,
  // otherwise 000000.
  EXPECT_EQ(call("POST", "/api/auth/mfa/enrol/confirm",
                 Json{{"challenge", challenge}, {"code", code == "000000" ? "000001" : "000000"}})
                .status,
            401);
  r = call("POST", "/api/auth/mfa/enrol/confirm", Json{{"challenge", challenge}, {"code", code}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["method"], "email");
  ASSERT_EQ(r.body["recovery_codes"].size(), 10u);
  const std::string recovery = r.body["recovery_codes"][0];
  // required is true because the team demands a second factor, and all ten recovery codes are
  // unused.
  EXPECT_EQ(call("GET", "/api/auth/mfa/status", nullptr, r.body["token"]).body,
            Json({{"enabled", true},
                  {"method", "email"},
                  {"recovery_remaining", 10},
                  {"required", true}}));

  // The next sign-in asks for a code; a recovery code works once.
  r = login("n@example.test", "my very own password");
  ASSERT_EQ(r.body["mfa_required"], true);
  EXPECT_EQ(r.body["method"], "email");
  const std::string again = r.body["challenge"];
  // A recovery code is taken in place of the mailed code and is used up, so remaining drops from
  // 10 to 9.
  r = call("POST", "/api/auth/mfa/verify", Json{{"challenge", again}, {"code", recovery}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["used_recovery"], true);
  EXPECT_EQ(r.body["recovery_remaining"], 9);
  // A new sign-in gives a new challenge, yet the recovery code already used is refused with 401.
  r = login("n@example.test", "my very own password");
  r = call("POST", "/api/auth/mfa/verify",
           Json{{"challenge", r.body["challenge"]}, {"code", recovery}});
  EXPECT_EQ(r.status, 401);
  // The finished challenge is spent.
  EXPECT_EQ(
      call("POST", "/api/auth/mfa/verify", Json{{"challenge", again}, {"code", "123456"}}).status,
      401);
}

// With mail off, e-mail enrolment is refused with 409, leaving the authenticator route. Its secret
// comes back in base32, both plain and grouped, along with an otpauth address, six digits and a
// 30-second period.
TEST_F(TeamSignIn, AuthenticatorEnrolmentAndTooManyWrongCodes) {
  call("POST", "/__test/team", Json{{"mfa_required", true}, {"mail", false}});
  Reply r = login(email("editor"), password("editor"));
  ASSERT_EQ(r.body["setup_required"], true);
  const std::string challenge = r.body["challenge"];
  r = call("POST", "/api/auth/mfa/enrol/start",
           Json{{"challenge", challenge}, {"method", "email"}});
  EXPECT_EQ(r.status, 409);
  r = call("POST", "/api/auth/mfa/enrol/start", Json{{"challenge", challenge}, {"method", "totp"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["account"], "editor@example.test");
  EXPECT_EQ(r.body["digits"], 6);
  EXPECT_EQ(r.body["period"], 30);
  EXPECT_TRUE(r.body["otpauth_uri"].get<std::string>().starts_with("otpauth://totp/Velora:"));
  // The decoded key lets the test compute codes itself; server_now_s keeps those codes on the
  // server's clock, not the machine's.
  const std::string key = *team::base32_decode(r.body["secret"].get<std::string>());
  EXPECT_EQ(team::base32_decode(r.body["secret_grouped"].get<std::string>()), key);
  r = call("POST", "/api/auth/mfa/enrol/confirm",
           Json{{"challenge", challenge}, {"code", team::totp_at(key, server_now_s())}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  const std::string token = r.body["token"];

  // A code taken once is not taken again; new recovery codes need a fresh one.
  r = call("POST", "/api/auth/mfa/recovery", Json{{"code", team::totp_at(key, server_now_s())}},
           token);
  EXPECT_EQ(r.status, 400);
  r = call("POST", "/api/auth/mfa/recovery",
           Json{{"code", team::totp_at(key, server_now_s() + 30)}}, token);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["recovery_codes"].size(), 10u);

  r = login(email("editor"), password("editor"));
  ASSERT_EQ(r.body["mfa_required"], true);
  const std::string next = r.body["challenge"];
  // Four wrong codes each get 401, and the fifth gets 429.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        call("POST", "/api/auth/mfa/verify", Json{{"challenge", next}, {"code", "abcdef"}}).status,
        401);
  }
  r = call("POST", "/api/auth/mfa/verify", Json{{"challenge", next}, {"code", "abcdef"}});
  EXPECT_EQ(r.status, 429);
  // The expired-sign-in message, not a wrong-code refusal, shows the challenge itself was closed
  // after the fifth failure.
  r = call("POST", "/api/auth/mfa/verify",
           Json{{"challenge", next}, {"code", team::totp_at(key, server_now_s() + 60)}});
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"], "This sign-in has expired. Please sign in again.");
}

// The authenticator secret is kept sealed, while enrolling and after; one stored in clear by an
// earlier version still signs in and is sealed by its first code.
TEST_F(TeamSignIn, AuthenticatorSecretsAreNotStoredInClear) {
  // Returns the first column of the first row for the given e-mail, or an empty string when no row
  // matches.
  const auto stored = [](const char* sql, const std::string& mail) {
    auto conn = open_configured(db_path().string());
    Stmt st = conn->prepare(sql);
    st.bind(1, mail);
    return st.step() ? st.text(0) : std::string();
  };
  call("POST", "/__test/team", Json{{"mfa_required", true}, {"mail", false}});
  Reply r = login(email("editor"), password("editor"));
  const std::string challenge = r.body["challenge"];
  r = call("POST", "/api/auth/mfa/enrol/start", Json{{"challenge", challenge}, {"method", "totp"}});
  ASSERT_EQ(r.status, 200);
  const std::string secret = r.body["secret"];
  const std::string key = *team::base32_decode(secret);
  // While enrolment is pending, the secret sits on the challenge row. It must be present there but
  // must not contain the base32 text the client was shown.
  const std::string enrolling = stored(
      "SELECT enrol_secret FROM team_challenges c JOIN team_users u ON u.id = c.user_id"
      " WHERE u.email = ?1",
      email("editor"));
  EXPECT_FALSE(enrolling.empty());
  EXPECT_EQ(enrolling.find(secret), std::string::npos);
  r = call("POST", "/api/auth/mfa/enrol/confirm",
           Json{{"challenge", challenge}, {"code", team::totp_at(key, server_now_s())}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // Once confirmed, the user row holds the secret sealed: it contains neither the base32 text nor
  // the raw key bytes.
  const char* kUserSecret = "SELECT mfa_secret FROM team_users WHERE email = ?1";
  const std::string sealed = stored(kUserSecret, email("editor"));
  EXPECT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find(secret), std::string::npos);
  EXPECT_EQ(sealed.find(key), std::string::npos);

  // Written in clear, as before secrets were sealed.
  const std::string old = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  // The same base32 text that the base32 test decodes to "12345678901234567890", written straight
  // into the column.
  open_configured(db_path().string())
      ->execute("UPDATE team_users SET mfa_secret = ?2 WHERE email = ?1", email("editor"), old);
  r = login(email("editor"), password("editor"));
  ASSERT_EQ(r.body["mfa_required"], true);
  // The next step's code is used because the current step was taken by the confirmation above.
  r = call("POST", "/api/auth/mfa/verify",
           Json{{"challenge", r.body["challenge"]},
                {"code", team::totp_at(*team::base32_decode(old), server_now_s() + 30)}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // The first successful verify against a clear-text secret rewrites it sealed.
  const std::string resealed = stored(kUserSecret, email("editor"));
  EXPECT_NE(resealed, old);
  EXPECT_EQ(resealed.find(old), std::string::npos);
  // Moving the server clock on a minute leaves the steps already used behind. The current code for
  // the old key then still verifies, showing that the resealed value holds the same key.
  call("POST", "/__test/clock", Json{{"advance_ms", 60'000}});
  r = login(email("editor"), password("editor"));
  r = call("POST", "/api/auth/mfa/verify",
           Json{{"challenge", r.body["challenge"]},
                {"code", team::totp_at(*team::base32_decode(old), server_now_s())}});
  EXPECT_EQ(r.status, 200) << dump(r.body);
}

// Asking for a reset mails a six-digit code and answers the same way whether or not the account
// exists. The right code sets the new password and ends earlier sessions. A code works once, is
// refused after 15 minutes, and at most three requests per address are accepted within an hour.
TEST_F(TeamSignIn, PasswordResetByMailedCodeThreeAnHour) {
  const Json ask{{"email", "editor@example.test"}};
  const std::string old_token = token_of("editor");
  Reply r = call("POST", "/api/auth/password/forgot", ask);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["message"], "If an account exists for that email, we've sent a 6-digit code.");
  // Unknown addresses get the same answer and no mail.
  EXPECT_EQ(call("POST", "/api/auth/password/forgot", Json{{"email", "who@example.test"}}).body,
            r.body);
  // No mail at all goes to an unknown address.
  EXPECT_EQ(mailed_code("who@example.test"), "");
  const std::string code = mailed_code("editor@example.test");
  ASSERT_EQ(code.size(), 6u);

  // The wrong code is picked so it never equals the mailed one.
  r = call("POST", "/api/auth/password/reset",
           Json{{"email", "editor@example.test"},
                {"code", code == "111111" ? "222222" : "111111"},
                {"new_password", "a brand new password"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "That code is not right or has expired. Ask for a new one.");
  r = call("POST", "/api/auth/password/reset",
           Json{{"email", "editor@example.test"},
                {"code", code},
                {"new_password", "a brand new password"}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(login(email("editor"), "a brand new password").status, 200);
  // Sessions opened before the reset end with it.
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, old_token).status, 401);
  // A used code is spent.
  EXPECT_EQ(call("POST", "/api/auth/password/reset",
                 Json{{"email", "editor@example.test"},
                      {"code", code},
                      {"new_password", "another new password"}})
                .status,
            400);

  // With the first request above, these make three for this address within the hour, so the next
  // is refused with 429. Moving the clock on by 3,600,001 ms, just past an hour, lets a request
  // through again.
  EXPECT_EQ(call("POST", "/api/auth/password/forgot", ask).status, 200);
  EXPECT_EQ(call("POST", "/api/auth/password/forgot", ask).status, 200);
  r = call("POST", "/api/auth/password/forgot", ask);
  EXPECT_EQ(r.status, 429);
  call("POST", "/__test/clock", Json{{"advance_ms", 3'600'001}});
  EXPECT_EQ(call("POST", "/api/auth/password/forgot", ask).status, 200);

  // A code older than 15 minutes is refused.
  const std::string late = mailed_code("editor@example.test");
  // The code is read first, then the clock moves just past 15 minutes, so the reset is refused
  // with 400.
  call("POST", "/__test/clock", Json{{"advance_ms", 15 * 60'000 + 1}});
  EXPECT_EQ(call("POST", "/api/auth/password/reset",
                 Json{{"email", "editor@example.test"},
                      {"code", late},
                      {"new_password", "another new password"}})
                .status,
            400);
}

// With mail delivery off, a reset request gets 503 instead of the usual 200, and the e-mail
// second-factor method shows as unavailable.
TEST_F(TeamSignIn, NoDeliveryRouteMeansNoResetAndNoEmailCodes) {
  call("POST", "/__test/team", Json{{"mail", false}});
  const Reply r = call("POST", "/api/auth/password/forgot", Json{{"email", "editor@example.test"}});
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(call("GET", "/api/auth/mfa/methods").body["methods"][1]["available"], false);
}

}  // namespace
}  // namespace velora::testing
