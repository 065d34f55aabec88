// Turning two-factor sign-in on from a signed-in account, and an administrator requiring it.
#include "team_fixture.h"

namespace velora::testing {
namespace {

using TeamMfaAccount = TeamServerTest;

TEST_F(TeamMfaAccount, APersonTurnsTwoFactorOnFromTheirAccountAndStaysSignedIn) {
  const std::string token = tok("editor");
  Reply r = call("POST", "/api/auth/mfa/enrol/begin", Json::object(), token);
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // The challenge ties the next enrolment steps to this begin.
  const std::string challenge = r.body["challenge"];
  // The account's challenge goes on only with that person's own session.
  EXPECT_EQ(
      call("POST", "/api/auth/mfa/enrol/start", Json{{"challenge", challenge}, {"method", "totp"}})
          .status,
      401);
  // A request with no session and one with the viewer's session are both a 401, so the challenge
  // works only with the session that began it.
  EXPECT_EQ(call("POST", "/api/auth/mfa/enrol/start",
                 Json{{"challenge", challenge}, {"method", "totp"}}, tok("viewer"))
                .status,
            401);
  r = call("POST", "/api/auth/mfa/enrol/start", Json{{"challenge", challenge}, {"method", "totp"}},
           token);
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // The secret comes back base32-encoded. Decoding gives the raw key that totp_at needs, and the
  // dereference expects the decode to succeed.
  const std::string key = *team::base32_decode(r.body["secret"].get<std::string>());
  // A wrong code is a 401. The confirm that follows still works, so a failed try does not use up
  // the challenge.
  EXPECT_EQ(call("POST", "/api/auth/mfa/enrol/confirm",
                 Json{{"challenge", challenge}, {"code", "000000"}}, token)
                .status,
            401);
  r = call("POST", "/api/auth/mfa/enrol/confirm",
           Json{{"challenge", challenge}, {"code", team::totp_at(key, server_now_s())}}, token);
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["recovery_codes"].size(), 10u);
  EXPECT_EQ(r.body["method"], "totp");
  // Confirming returns no new token: the session that enrolled carries on.
  EXPECT_FALSE(r.body.contains("token"));

  // The same session goes on; the status says it is on; a second start is refused.
  r = call("GET", "/api/auth/mfa/status", nullptr, token);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["enabled"], true);
  EXPECT_EQ(r.body["method"], "totp");
  EXPECT_EQ(r.body["recovery_remaining"], 10);
  // A second enrolment while one is active is a 409.
  EXPECT_EQ(call("POST", "/api/auth/mfa/enrol/begin", Json::object(), token).status, 409);

  // The next sign-in asks for the code.
  r = login(email("editor"), password("editor"));
  ASSERT_EQ(r.body["mfa_required"], true) << dump(r.body);
  // A code for 30 seconds ahead is accepted at sign-in, so verification allows at least that much
  // drift.
  r = call(
      "POST", "/api/auth/mfa/verify",
      Json{{"challenge", r.body["challenge"]}, {"code", team::totp_at(key, server_now_s() + 30)}});
  EXPECT_EQ(r.status, 200) << dump(r.body);

  // Enrolment needs a session: without one it is a 401.
  EXPECT_EQ(call("POST", "/api/auth/mfa/enrol/begin", Json::object()).status, 401);
}

TEST_F(TeamMfaAccount, AnAdministratorRequiresASecondFactorForEveryone) {
  // Sessions from before the requirement go on.
  const std::string viewer = tok("viewer");
  const std::string owner = tok("owner");
  Reply r = call("GET", "/api/company", nullptr, tok("admin"));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["mfa_required"], false);
  // Only an admin may change the requirement. An editor gets a 403, and a string where a boolean
  // belongs gets a 400.
  EXPECT_EQ(call("PATCH", "/api/company", Json{{"mfa_required", true}}, tok("editor")).status, 403);
  EXPECT_EQ(call("PATCH", "/api/company", Json{{"mfa_required", "yes"}}, tok("admin")).status, 400);
  r = call("PATCH", "/api/company", Json{{"mfa_required", true}}, tok("admin"));
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["mfa_required"], true);
  // The viewer's earlier session still works and reports the requirement.
  EXPECT_EQ(call("GET", "/api/auth/mfa/status", nullptr, viewer).body["required"], true);
  // Somebody without a second factor sets one up at the next sign-in.
  const Reply next = login(email("viewer"), password("viewer"));
  EXPECT_EQ(next.body["setup_required"], true) << dump(next.body);
  const Json audit = call("GET", "/api/admin/audit", nullptr, tok("admin")).body;
  bool logged = false;
  // Any audit event with this action counts. The loop only has to find one.
  for (const Json& e : audit["events"]) logged |= e["action"] == "company.mfa_required";
  EXPECT_TRUE(logged) << dump(audit);

  // The owner's session from before the requirement still works and may turn it off.
  ASSERT_EQ(call("PATCH", "/api/company", Json{{"mfa_required", false}}, owner).status, 200);
  // With the requirement off, the viewer's sign-in returns a token directly.
  EXPECT_TRUE(login(email("viewer"), password("viewer")).body.contains("token"));
}

}  // namespace
}  // namespace velora::testing
