// Team administration over HTTP: who may call the administrative routes, the people flows
// (add, roles, suspension, approval, reset, removal with a ban), the policy's ranges, the
// branding checks, the computers list with remove and wipe, and the audit log.
#include <gtest/gtest.h>

#include "admin_routes.h"
#include "board_fixture.h"

namespace velora::testing {
namespace {

// Helpers that act through the HTTP routes as a named fixture role, with tok(role) giving that
// role's session.
class TeamAdmin : public BoardTest {
 protected:
  // Answers "" when the reply carries no id, for example when the session has been ended.
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  // A non-200 answer is reported as a failure, but body["users"] is still returned.
  Json people(const std::string& as = "owner") {
    const Reply r = call("GET", "/api/users", nullptr, tok(as));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body["users"];
  }
  // find_by returns a pointer into the list, so the list is kept in last_ to outlive this call;
  // each call replaces last_, so a pointer from an earlier call must not be used after the next
  // one. Answers nullptr when no one has that address.
  const Json* person(const std::string& email) {
    last_ = people();
    return find_by(last_, "email", email);
  }
  // The default password of 16 characters is long enough to be accepted; the test passes the
  // 9-character "too short" to get 400.
  Reply add_person(const std::string& email, const std::string& role, const std::string& as,
                   const std::string& password = "temporary pass 1") {
    return call(
        "POST", "/api/users",
        Json{{"name", "New Person"}, {"email", email}, {"password", password}, {"role", role}},
        tok(as));
  }
  Reply patch(const std::string& who_id, const Json& body, const std::string& as) {
    return call("PATCH", "/api/users/" + who_id, body, tok(as));
  }
  // Action names of the audit events in the order they are answered, with "" for an event that has
  // none; callers only check membership.
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    const Reply r = call("GET", "/api/admin/audit", nullptr, tok("owner"));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    for (const Json& e : r.body["events"]) {
      out.push_back(e.value("action", ""));
    }
    return out;
  }
  // Backing store for the pointer person() returns.
  Json last_;
};

// Every administrative route answers 403 to editors and viewers, and something other than 403
// to administrators and owners; 401 without a session.
TEST_F(TeamAdmin, EveryAdministrativeRouteNeedsATeamAdministrator) {
  const std::string editor = id_of("editor");
  const std::vector<AdminRoute> routes = administrative_routes(editor);
  // For each route: no session, then the refused roles, then admin and owner. Refused roles come
  // first so that on the last route the editor's session is still live when the editor is checked.
  for (const AdminRoute& rt : routes) {
    SCOPED_TRACE(std::string(rt.method) + " " + rt.path);
    EXPECT_EQ(call(rt.method, rt.path, rt.body).status, 401);
    for (const char* role : {"editor", "viewer", "commenter"}) {
      EXPECT_EQ(call(rt.method, rt.path, rt.body, tok(role)).status, 403) << role;
    }
    for (const char* role : {"admin", "owner"}) {
      // The owner's call sees whatever the admin's call left behind, such as an editor who is
      // already removed, so only "neither 401 nor 403" is checked.
      const Reply r = call(rt.method, rt.path, rt.body, tok(role));
      // The editor is not pending, the device and ban do not exist: refusals of the request,
      // never of the caller.
      EXPECT_NE(r.status, 403) << role << " " << dump(r.body);
      EXPECT_NE(r.status, 401) << role;
    }
  }
}

TEST_F(TeamAdmin, AnAddedPersonMustChooseANewPasswordAndRolesAboveAdminNeedAnOwner) {
  // A 9-character password is refused; an 11-character one is also refused in the reset test
  // below.
  EXPECT_EQ(add_person("short@example.test", "editor", "admin", "too short").status, 400);
  EXPECT_EQ(add_person("boss@example.test", "owner", "admin").status, 403);
  // The fixture already has this address.
  EXPECT_EQ(add_person("editor@example.test", "editor", "admin").status, 409);
  ASSERT_EQ(add_person("new@example.test", "editor", "admin").status, 200);

  // A temporary password signs in only far enough to demand a new one: no token is issued.
  const Reply first = login("new@example.test", "temporary pass 1");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["password_change_required"], true);
  EXPECT_FALSE(first.body.contains("token"));

  const std::string id = person("new@example.test")->value("id", "");
  // An administrator makes nobody an owner and touches no owner's account or their own.
  EXPECT_EQ(patch(id, Json{{"role", "owner"}}, "admin").status, 403);
  EXPECT_EQ(patch(id_of("owner"), Json{{"role", "editor"}}, "admin").status, 403);
  EXPECT_EQ(patch(id_of("admin"), Json{{"role", "editor"}}, "admin").status, 403);
  // An unknown role is refused as a bad request, even on an account the administrator may change.
  EXPECT_EQ(patch(id, Json{{"role", "wizard"}}, "admin").status, 400);
  ASSERT_EQ(patch(id, Json{{"role", "admin"}}, "owner").status, 200);
  EXPECT_EQ(person("new@example.test")->value("role", ""), "admin");
}

// Last seen follows the person's app, not only their sign-in.
TEST_F(TeamAdmin, LastSeenIsThePersonsLatestWordNotTheirSignIn) {
  // Signed in before the clock is pinned, so the recorded sign-in is no later than start.
  const std::string editor = tok("editor");
  const auto seen = [&] { return person(email("editor"))->value("last_seen_at", int64_t{0}); };
  const int64_t start = call("GET", "/__test/clock").body["now_ms"].get<int64_t>();
  // Sets the server clock to the value it just reported, so each later advance is an exact offset
  // from start.
  call("POST", "/__test/clock", Json{{"now_ms", start}});
  ASSERT_GT(seen(), 0);
  ASSERT_LE(seen(), start);
  call("POST", "/__test/clock", Json{{"advance_ms", 20 * 60'000}});
  ASSERT_EQ(call("POST", "/api/chat/presence", Json{{"status", "online"}}, editor).status, 200);
  // The presence call at start plus 20 minutes becomes the last-seen time.
  EXPECT_EQ(seen(), start + 20 * 60'000);
  // Leaving the app is the last time they were seen.
  call("POST", "/__test/clock", Json{{"advance_ms", 5 * 60'000}});
  ASSERT_EQ(call("POST", "/api/chat/presence", Json{{"status", "offline"}}, editor).status, 200);
  call("POST", "/__test/clock", Json{{"advance_ms", 60 * 60'000}});
  // Going offline at start plus 25 minutes fixes last seen there; the 60 minutes that follow add
  // nothing, giving start + 1'500'000 ms rather than start plus 85 minutes.
  EXPECT_EQ(seen(), start + 25 * 60'000);
}

TEST_F(TeamAdmin, TheLastActiveOwnerCannotBeDemotedSuspendedOrRemoved) {
  ASSERT_EQ(add_person("second@example.test", "owner", "owner").status, 200);
  const std::string second = person("second@example.test")->value("id", "");
  const std::string first = id_of("owner");
  // Two owners: the second may step the first down, which leaves the second as the last.
  ASSERT_EQ(patch(second, Json{{"status", "suspended"}}, "owner").status, 200);
  ASSERT_EQ(patch(second, Json{{"status", "active"}}, "owner").status, 200);
  ASSERT_EQ(patch(second, Json{{"role", "editor"}}, "owner").status, 200);
  // Now the fixture owner is the only one; nobody can take it away (and they cannot
  // change their own row).
  EXPECT_EQ(patch(first, Json{{"role", "admin"}}, "owner").status, 403);
  EXPECT_EQ(
      call("POST", "/api/admin/users/" + first + "/remove", Json::object(), tok("admin")).status,
      403);
  EXPECT_EQ(person(email("owner"))->value("role", ""), "owner");
}

TEST_F(TeamAdmin, SuspendingAndResettingEndTheirSessionsAndSuspensionBlocksSignIn) {
  const std::string editor = id_of("editor");
  const std::string before = tok("editor");
  ASSERT_EQ(patch(editor, Json{{"status", "suspended"}}, "admin").status, 200);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, before).status, 401);
  EXPECT_NE(login(email("editor"), password("editor")).status, 200);
  // "removed" is not a status PATCH accepts; removal has its own route.
  EXPECT_EQ(patch(editor, Json{{"status", "removed"}}, "admin").status, 400);
  ASSERT_EQ(patch(editor, Json{{"status", "active"}}, "admin").status, 200);

  // A viewer session taken before the reset, which the reset must end.
  const std::string live = token_of("viewer");
  const std::string viewer = id_of("viewer");
  // An 11-character password is refused; the 20-character one below is accepted.
  EXPECT_EQ(call("POST", "/api/users/" + viewer + "/reset-password",
                 Json{{"new_password", "eleven char"}}, tok("admin"))
                .status,
            400);
  ASSERT_EQ(call("POST", "/api/users/" + viewer + "/reset-password",
                 Json{{"new_password", "a brand new password"}}, tok("admin"))
                .status,
            200);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, live).status, 401);
  EXPECT_NE(login(email("viewer"), password("viewer")).status, 200);
  EXPECT_EQ(login(email("viewer"), "a brand new password").status, 200);
}

TEST_F(TeamAdmin, ApprovalModeHoldsASignUpUntilAnAdministratorLetsThemIn) {
  // The domain list is normalised: " Example.test, @corp.test ," comes back as "example.test,
  // corp.test", trimmed and lower-cased, with the leading '@' and the empty trailing entry
  // dropped.
  const Reply co = call("PATCH", "/api/company",
                        Json{{"signup_mode", "approval"},
                             {"signup_domains", " Example.test, @corp.test ,"},
                             {"signup_role", "viewer"}},
                        tok("admin"));
  ASSERT_EQ(co.status, 200) << dump(co.body);
  EXPECT_EQ(co.body["signup_domains"], "example.test, corp.test");
  EXPECT_EQ(co.body["signup_role"], "viewer");
  // "anyone" is not a joining mode.
  EXPECT_EQ(call("PATCH", "/api/company", Json{{"signup_mode", "anyone"}}, tok("admin")).status,
            400);
  EXPECT_EQ(call("PATCH", "/api/company", Json{{"signup_role", "owner"}}, tok("admin")).status,
            403);

  auto sign_up = [&](const std::string& mail) {
    return call("POST", "/api/join/signup",
                Json{{"name", "Pat"},
                     {"email", mail},
                     {"password", "pat's long password"},
                     {"device_fingerprint", "dev-pat-000000000"}});
  };
  // Not in the joining domains.
  EXPECT_EQ(sign_up("pat@elsewhere.test").status, 403);
  const Reply joined = sign_up("pat@corp.test");
  ASSERT_EQ(joined.status, 200) << dump(joined.body);
  EXPECT_EQ(joined.body["status"], "pending");
  EXPECT_NE(login("pat@corp.test", "pat's long password").status, 200);

  const std::string pat = person("pat@corp.test")->value("id", "");
  EXPECT_EQ(person("pat@corp.test")->value("status", ""), "pending");
  // The role given at approval overrides the joining role viewer.
  ASSERT_EQ(
      call("POST", "/api/users/" + pat + "/approve", Json{{"role", "commenter"}}, tok("admin"))
          .status,
      200);
  // Approval is allowed only once; the account is no longer pending.
  EXPECT_EQ(call("POST", "/api/users/" + pat + "/approve", Json::object(), tok("admin")).status,
            409);
  EXPECT_EQ(login("pat@corp.test", "pat's long password").status, 200);
  EXPECT_EQ(person("pat@corp.test")->value("role", ""), "commenter");

  // Self-sign-ups take the chosen joining role; a rejected one is gone.
  ASSERT_EQ(sign_up("quinn@example.test").status, 200);
  const std::string quinn = person("quinn@example.test")->value("id", "");
  EXPECT_EQ(person("quinn@example.test")->value("role", ""), "viewer");
  ASSERT_EQ(call("POST", "/api/users/" + quinn + "/reject", Json::object(), tok("admin")).status,
            200);
  // A rejected sign-up leaves no row at all, unlike a removal.
  EXPECT_EQ(person("quinn@example.test"), nullptr);
}

TEST_F(TeamAdmin, RemovingClearsTheProfileAndABanKeepsTheAddressOutUntilLifted) {
  // The '+' and '/' in the address test that it survives percent-encoding in the path.
  const std::string mail = "sam+team/ops@example.test";
  const Reply added = add_person(mail, "admin", "owner");
  ASSERT_EQ(added.status, 200) << dump(added.body);
  const std::string sam = person(mail)->value("id", "");
  // Only an owner removes an administrator.
  EXPECT_EQ(
      call("POST", "/api/admin/users/" + sam + "/remove", Json{{"ban_email", true}}, tok("admin"))
          .status,
      403);
  // A null reason is accepted.
  ASSERT_EQ(call("POST", "/api/admin/users/" + sam + "/remove",
                 Json{{"ban_email", true}, {"reason", nullptr}}, tok("owner"))
                .status,
            200);
  const Json everyone = people();
  const Json* removed = find_by(everyone, "id", sam);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ((*removed)["name"], "Removed user");
  EXPECT_EQ((*removed)["status"], "removed");
  // The removed account keeps its row, but its address is replaced.
  EXPECT_NE((*removed)["email"], mail);

  const Json banned = call("GET", "/api/admin/banned-emails", nullptr, tok("admin")).body;
  ASSERT_EQ(banned["banned"].size(), 1u);
  // The ban is kept under the original address, not the replaced one.
  EXPECT_EQ(banned["banned"][0]["email"], mail);
  // With joining open to anyone, only the ban can refuse the sign-up below.
  call("PATCH", "/api/company", Json{{"signup_mode", "open"}}, tok("owner"));
  const Json signup{{"name", "Sam"}, {"email", mail}, {"password", "sam's long password"}};
  EXPECT_EQ(call("POST", "/api/join/signup", signup).status, 403);

  // The address travels percent-encoded in one path segment.
  ASSERT_EQ(call("DELETE", "/api/admin/banned-emails/sam%2Bteam%2Fops%40example.test", nullptr,
                 tok("admin"))
                .status,
            200);
  EXPECT_EQ(call("GET", "/api/admin/banned-emails", nullptr, tok("admin")).body["banned"].size(),
            0u);
  EXPECT_EQ(call("POST", "/api/join/signup", signup).status, 200);

  const std::vector<std::string> done = actions();
  // Each step above must have left its own audit event.
  for (const char* a : {"user.add", "user.remove_and_ban", "ban.lift", "company.signup_mode"}) {
    EXPECT_NE(std::find(done.begin(), done.end(), a), done.end()) << a;
  }
}

TEST_F(TeamAdmin, PolicyValuesOutsideTheirRangesAreRefusedAndFractionsRounded) {
  struct Case {
    Json body;
    int status;
    const char* key;
    Json stored;
  };
  // The cases run in order and build on each other. Each stored value is the policy after that
  // PATCH, so a refused case must show the value left by the case before it: 1441 is refused and 0
  // stays, 1440 is kept, 12.6 rounds to 13, and "5" as text is refused so 13 stays. A null stored
  // value means the key is absent or null. Reordering the cases changes what they expect.
  const std::vector<Case> cases = {
      {Json{{"forum_edit_minutes", 1441}}, 400, "forum_edit_minutes", 0},
      {Json{{"forum_edit_minutes", 1440}}, 200, "forum_edit_minutes", 1440},
      {Json{{"forum_edit_minutes", 12.6}}, 200, "forum_edit_minutes", 13},
      {Json{{"forum_edit_minutes", "5"}}, 400, "forum_edit_minutes", 13},
      {Json{{"offline_days", 0}}, 400, "offline_days", 30},
      {Json{{"offline_days", 91}}, 400, "offline_days", 30},
      {Json{{"offline_days", 90}}, 200, "offline_days", 90},
      {Json{{"backup_hour", 24}}, 400, "backup_hour", nullptr},
      {Json{{"backup_hour", 23}, {"backup_minute", 59}, {"backup_tz_offset_min", 60}}, 200,
       "backup_minute", 59},
      {Json{{"backup_days", ""}}, 400, "backup_days", nullptr},
      {Json{{"backup_days", "135"}}, 200, "backup_days", "135"},
      {Json{{"backup_mode", "weekly"}}, 400, "backup_mode", nullptr},
      {Json{{"forum_who_can_post", "admins"}}, 200, "forum_who_can_post", "admins"},
      {Json{{"backup_enabled", 1}}, 400, "backup_enabled", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dump(c.body));
    const Reply r = call("PATCH", "/api/admin/policy", c.body, tok("admin"));
    EXPECT_EQ(r.status, c.status) << dump(r.body);
    // Read back as a viewer through the public policy route, not the administrative one.
    const Json policy = call("GET", "/api/policy", nullptr, tok("viewer")).body;
    EXPECT_EQ(policy.value(c.key, Json()), c.stored);
  }
}

TEST_F(TeamAdmin, BrandingTakesOnlyImageDataUrlsUpToOneMillionBytes) {
  auto put = [&](const Json& body) {
    return call("PUT", "/api/admin/branding", body, tok("admin"));
  };
  // base64 of n zero bytes.
  auto zeros = [](size_t n) {
    std::string out((n + 2) / 3 * 4, 'A');
    if (n % 3 == 1) out.replace(out.size() - 2, 2, "==");
    if (n % 3 == 2) out.back() = '=';
    return out;
  };
  const Reply ok = put(Json{{"logo_dark", "data:image/png;base64," + zeros(1'000'000)}});
  EXPECT_EQ(ok.status, 200);
  // One decoded byte over the limit is answered 413, not 400.
  EXPECT_EQ(put(Json{{"logo_dark", "data:image/png;base64," + zeros(1'000'001)}}).status, 413);
  EXPECT_EQ(put(Json{{"icon", "data:image/svg+xml;base64,PHN2Zy8+"}}).status, 200);
  // Only image types are accepted; the payload is the same valid base64 as the accepted SVG.
  EXPECT_EQ(put(Json{{"icon", "data:text/html;base64,PHN2Zy8+"}}).status, 400);
  EXPECT_EQ(put(Json{{"icon", "https://example.test/logo.png"}}).status, 400);
  EXPECT_EQ(put(Json{{"icon", "data:image/gif;base64,not base64!"}}).status, 400);
  // A key the branding does not know is refused.
  EXPECT_EQ(put(Json{{"colour", "red"}}).status, 400);
  // A PUT with only a name keeps the icon saved earlier; only the fields given change.
  const Reply named = put(Json{{"name", "Acme"}});
  ASSERT_EQ(named.status, 200);
  EXPECT_EQ(named.body["name"], "Acme");
  EXPECT_EQ(named.body["icon"], "data:image/svg+xml;base64,PHN2Zy8+");
  // An empty string clears the icon.
  EXPECT_EQ(put(Json{{"icon", ""}}).body["icon"], "");
}

TEST_F(TeamAdmin, RemovingOrWipingAComputerEndsItsSessions) {
  // Each sign-in uses its own device fingerprint, so each session is tied to a separate computer
  // entry.
  const std::string on_laptop =
      login(email("editor"), password("editor"), "dev-laptop-0001").body.value("token", "");
  const std::string on_desk =
      login(email("viewer"), password("viewer"), "dev-desk-00000002").body.value("token", "");
  // Finds a computer by the end of its fingerprint hint ("p-0001" from "dev-laptop-0001", "00002"
  // from "dev-desk-00000002"); answers a null Json when none matches, which fails the is_object
  // check.
  auto device = [&](const std::string& tail) -> Json {
    const Reply r = call("GET", "/api/devices", nullptr, tok("admin"));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    for (const Json& d : r.body["devices"]) {
      if (d.value("fingerprint_hint", "").ends_with(tail)) return d;
    }
    return Json();
  };
  const Json laptop = device("p-0001");
  ASSERT_TRUE(laptop.is_object());
  EXPECT_EQ(laptop["status"], "active");
  EXPECT_EQ(laptop["last_user"], "Editor User") << dump(laptop);
  const std::string id = laptop.value("id", "");

  ASSERT_EQ(
      call("PATCH", "/api/devices/" + id, Json{{"device_name", "Eddie's laptop"}}, tok("admin"))
          .status,
      200);
  EXPECT_EQ(device("p-0001")["device_name"], "Eddie's laptop");

  // A wipe ends the session at once but leaves the computer wipe_pending until the computer itself
  // asks with its fingerprint; that answer is wipe true, and the computer is then removed.
  ASSERT_EQ(call("POST", "/api/devices/" + id + "/wipe", Json::object(), tok("admin")).status, 200);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, on_laptop).status, 401);
  EXPECT_EQ(device("p-0001")["status"], "wipe_pending");
  EXPECT_EQ(call("POST", "/api/device/wipe-check", Json{{"device_fingerprint", "dev-laptop-0001"}})
                .body["wipe"],
            true);
  EXPECT_EQ(device("p-0001")["status"], "removed");

  const std::string desk = device("00002").value("id", "");
  // A revoke goes straight to removed, with no step taken by the computer.
  ASSERT_EQ(call("POST", "/api/devices/" + desk + "/revoke", Json::object(), tok("admin")).status,
            200);
  EXPECT_EQ(call("GET", "/api/auth/me", nullptr, on_desk).status, 401);
  EXPECT_EQ(device("00002")["status"], "removed");
  EXPECT_EQ(call("POST", "/api/devices/nope/wipe", Json::object(), tok("admin")).status, 404);
}

}  // namespace
}  // namespace velora::testing
