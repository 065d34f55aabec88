// The account page's routes: profile, picture, password, sessions, and the remote wipe.
#include "team_fixture.h"

namespace velora::testing {
namespace {

using TeamAccount = TeamServerTest;

// A PATCH trims the name, stores only data: URLs of the accepted image types, and ignores fields
// such as role that a person may not set on themselves.
TEST_F(TeamAccount, ProfileSavesTrimmedFieldsAndOnlyInlinePictures) {
  const std::string token = token_of("editor");
  const std::string picture = "data:image/jpeg;base64,/9j/4AAQSkZJRg==";
  Reply r = call("PATCH", "/api/account",
                 Json{{"name", "  Eddie  "},
                      {"job_title", "PM"},
                      {"dob", "1990-02-03"},
                      {"bio", ""},
                      {"avatar", picture},
                      {"profile_done", true},
                      {"role", "owner"}},
                 token);
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["name"], "Eddie");
  EXPECT_EQ(r.body["job_title"], "PM");
  EXPECT_EQ(r.body["dob"], "1990-02-03");
  // An empty bio is stored as no bio and comes back as null, not "".
  EXPECT_TRUE(r.body["bio"].is_null());
  EXPECT_EQ(r.body["avatar"], picture);
  // The request's profile_done flag is answered as profile_complete.
  EXPECT_EQ(r.body["profile_complete"], true);
  EXPECT_EQ(r.body["role"], "editor");  // not a field of one's own account

  const struct {
    Json body;
    const char* error;
  } refused[] = {
      {Json{{"name", "   "}}, "Your display name cannot be empty."},
      {Json{{"bio", std::string(501, 'x')}}, "Keep the text about you to 500 characters."},
      {Json{{"dob", "03/02/1990"}}, "Enter the date of birth as a date."},
      {Json{{"avatar", "https://evil.test/a.png"}}, "Choose a PNG, JPEG or WebP image."},
      {Json{{"avatar", "data:image/svg+xml;base64,PHN2Zz4="}}, "Choose a PNG, JPEG or WebP image."},
  };
  // Each bad body is refused on its own with 400 and its exact message; the account keeps what it
  // held before.
  for (const auto& c : refused) {
    r = call("PATCH", "/api/account", c.body, token);
    EXPECT_EQ(r.status, 400) << dump(c.body);
    EXPECT_EQ(r.body["error"], c.error);
  }
  // Removing the picture, and a picture untouched when the key is absent.
  r = call("PATCH", "/api/account", Json{{"bio", std::string(500, 'y')}}, token);
  // 500 characters is the largest bio accepted, one below the refused 501; the avatar key is
  // absent, so the picture stays.
  EXPECT_EQ(r.body["avatar"], picture);
  r = call("PATCH", "/api/account", Json{{"avatar", ""}}, token);
  // An empty string clears the picture, unlike an absent key.
  EXPECT_TRUE(r.body["avatar"].is_null());
}

TEST_F(TeamAccount, PasswordChangeChecksTheCurrentOneAndSignsOutOthers) {
  const std::string here = token_of("admin");
  // Two sign-ins as the same person give two separate sessions.
  const std::string there = token_of("admin");
  Reply r = call(
      "POST", "/api/account/password",
      Json{{"current_password", "wrong password!"}, {"new_password", "a new password ok"}}, here);
  // A wrong current password changes nothing.
  EXPECT_EQ(r.status, 400);  // not 401: the session itself is fine
  EXPECT_EQ(r.body["error"], "Your current password is not right.");
  r = call("POST", "/api/account/password",
           Json{{"current_password", password("admin")}, {"new_password", password("admin")}},
           here);
  // Reusing the current password as the new one is refused, even with the current password right.
  EXPECT_EQ(r.body["error"], "The new password must be different from the old one.");
  r = call("POST", "/api/account/password",
           Json{{"current_password", password("admin")},
                {"new_password", "a new password ok"},
                {"sign_out_other_devices", true}},
           here);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, here).status, 200);
  // With sign_out_other_devices set, every other session of this account ends while the one that
  // made the change stays signed in.
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, there).status, 401);
  // The new password now signs in.
  EXPECT_EQ(login(email("admin"), "a new password ok").status, 200);
}

TEST_F(TeamAccount, SessionsListAndRevokeOthers) {
  const std::string a = token_of("viewer");
  const std::string b = token_of("viewer");
  const std::string c = token_of("viewer");
  Reply r = call("GET", "/api/account/sessions", nullptr, a);
  // Each token_of call is its own sign-in, so three sessions are listed.
  ASSERT_EQ(r.body["sessions"].size(), 3u);
  int current = 0;
  for (const auto& s : r.body["sessions"]) {
    current += s["current"].get<bool>();
    EXPECT_EQ(s["device_name"], "Test PC");
    EXPECT_GT(s["expires_at"].get<int64_t>(), s["issued_at"].get<int64_t>());
  }
  // Exactly one session is marked current: the one whose token made the request.
  EXPECT_EQ(current, 1);
  r = call("POST", "/api/account/sessions/revoke-others", Json::object(), a);
  // All sessions but the caller's are revoked, so the count is 3 - 1 = 2.
  EXPECT_EQ(r.body["revoked"], 2);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, b).status, 401);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, a).status, 200);
  // With nothing else left, a second revoke reports 0 and is not an error.
  EXPECT_EQ(call("POST", "/api/account/sessions/revoke-others", Json::object(), a).body["revoked"],
            0);
}

// The answer is repeated until the device signs in again: a wipe whose answer was lost (a
// reload, a time-out) is not lost with it.
TEST_F(TeamAccount, WipeOnlyForAMarkedDeviceUntilItSignsInAgain) {
  const std::string fp = "dev-aaaaaaaaaaaaaaaaaaaaaaaa";
  // Signing in with a fingerprint ties the session to that device.
  const std::string token = login(email("editor"), password("editor"), fp).body["token"];
  const Json check{{"device_fingerprint", fp}};
  EXPECT_EQ(call("POST", "/api/device/wipe-check", check).body["wipe"], false);
  // An unknown fingerprint is answered false, not an error.
  EXPECT_EQ(call("POST", "/api/device/wipe-check", Json{{"device_fingerprint", "dev-other"}})
                .body["wipe"],
            false);
  // The test hook marks this device for a wipe, which also ends its session, as the 401 below
  // shows.
  call("POST", "/__test/wipe", check);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, token).status, 401);
  EXPECT_EQ(call("POST", "/api/device/wipe-check", check).body["wipe"], true);
  // Asking again still answers true; the mark is not consumed by being read.
  EXPECT_EQ(call("POST", "/api/device/wipe-check", check).body["wipe"], true);
  ASSERT_EQ(login(email("editor"), password("editor"), fp).status, 200);
  // A fresh sign-in from the same fingerprint clears the mark.
  EXPECT_EQ(call("POST", "/api/device/wipe-check", check).body["wipe"], false);
}

TEST_F(TeamAccount, SessionsExpireWithTheClock) {
  const std::string token = login(email("editor"), password("editor")).body["token"];
  call("POST", "/__test/clock", Json{{"advance_ms", 29LL * 86'400'000}});
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, token).status, 200);  // renewed on use
  call("POST", "/__test/clock", Json{{"advance_ms", 29LL * 86'400'000}});
  // After renewal the 29 days count from the last use, not from the sign-in, so 58 days in all
  // still pass.
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, token).status, 200);
  call("POST", "/__test/clock", Json{{"advance_ms", 31LL * 86'400'000}});
  // 31 days without use is more than a session lives, so the token no longer works.
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, token).status, 401);
}

}  // namespace
}  // namespace velora::testing
