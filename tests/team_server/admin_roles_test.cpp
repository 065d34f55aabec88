// Who may call the administrative routes: every route for each kind of account (a table),
// the actions only an owner may take, and a removed account that cannot be brought back.
#include <gtest/gtest.h>

#include "admin_routes.h"
#include "board_fixture.h"

namespace velora::testing {
namespace {

class AdminRoles : public BoardTest {
 protected:
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  // Added accounts: {email, role, status}; answers their ids by e-mail.
  std::map<std::string, std::string> add(const std::vector<std::array<std::string, 3>>& users) {
    Json list = Json::array();
    for (const auto& [mail, role, status] : users) {
      list.push_back(Json{{"email", mail},
                          {"name", mail.substr(0, mail.find('@'))},
                          {"role", role},
                          {"status", status},
                          {"password", "a long password 1"}});
    }
    const Reply r = call("POST", "/__test/users", Json{{"users", list}});
    EXPECT_EQ(r.status, 200) << dump(r.body);
    std::map<std::string, std::string> ids;
    for (const Json& u : r.body["users"]) ids[u["email"]] = u["id"];
    return ids;
  }
  // A session opened while the account was an active administrator, whose status then changed
  // underneath it without the session being ended.
  std::string stale_admin_session(const std::string& mail, const std::string& status) {
    add({{mail, "admin", "active"}});
    const Reply r = login(mail, "a long password 1", "dev-" + mail);
    EXPECT_EQ(r.status, 200) << dump(r.body);
    auto conn = Conn::open(db_path().string());
    conn->execute("UPDATE team_users SET status = ?2 WHERE email = ?1", mail, status);
    return r.body.value("token", "");
  }
};

// Every administrative route: owners and administrators get past the role check (the bodies
// then fail or succeed on their own merits), editors and viewers are 403, and an administrator
// account that is pending or suspended is not signed in at all, whatever session it still holds.
TEST_F(AdminRoles, EveryAdministrativeRouteForEachKindOfAccount) {
  const std::string editor = id_of("editor");
  std::map<std::string, std::string> session = {
      {"owner", tok("owner")},
      {"admin", tok("admin")},
      {"editor", tok("editor")},
      {"viewer", tok("viewer")},
      {"pending", stale_admin_session("pending-admin@example.test", "pending")},
      {"suspended", stale_admin_session("suspended-admin@example.test", "suspended")},
  };
  const std::vector<AdminRoute> routes = administrative_routes(editor);
  enum class Want { kAllowed, kForbidden, kSignedOut };
  // Those refused first: the last route ends the editor's sessions once it is let through.
  const std::vector<std::pair<std::string, Want>> accounts = {
      {"editor", Want::kForbidden},    {"viewer", Want::kForbidden}, {"pending", Want::kSignedOut},
      {"suspended", Want::kSignedOut}, {"admin", Want::kAllowed},    {"owner", Want::kAllowed},
  };
  for (const AdminRoute& rt : routes) {
    SCOPED_TRACE(std::string(rt.method) + " " + rt.path);
    for (const auto& [who, want] : accounts) {
      const Reply r = call(rt.method, rt.path, rt.body, session[who]);
      switch (want) {
        case Want::kAllowed:
          EXPECT_NE(r.status, 401) << who;
          EXPECT_NE(r.status, 403) << who << " " << dump(r.body);
          break;
        case Want::kForbidden:
          EXPECT_EQ(r.status, 403) << who;
          break;
        case Want::kSignedOut:
          EXPECT_EQ(r.status, 401) << who;
          break;
      }
    }
  }
}

// What only an owner may do: each request is refused to an administrator and leaves nothing
// changed, then succeeds for an owner. Nobody changes their own account here.
TEST_F(AdminRoles, OwnerOnlyActionsAreRefusedToAdministrators) {
  auto ids = add({{"owner2@example.test", "owner", "active"},
                  {"admin2@example.test", "admin", "active"},
                  {"pend@example.test", "editor", "pending"}});
  const std::string editor = id_of("editor");
  tok("admin");  // signed in before the first look, so its sign-in is not taken for a change
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    Json body;
  };
  const std::vector<Case> cases = {
      {"add an owner", "POST", "/api/users",
       Json{{"name", "Nia"},
            {"email", "nia@example.test"},
            {"password", "twelve chars ok"},
            {"role", "owner"}}},
      {"raise someone to owner", "PATCH", "/api/users/" + editor, Json{{"role", "owner"}}},
      {"approve as owner", "POST", "/api/users/" + ids["pend@example.test"] + "/approve",
       Json{{"role", "owner"}}},
      {"make owner the joining role", "PATCH", "/api/company", Json{{"signup_role", "owner"}}},
      {"reset an owner's password", "POST",
       "/api/users/" + ids["owner2@example.test"] + "/reset-password",
       Json{{"new_password", "another long one"}}},
      {"suspend an owner", "PATCH", "/api/users/" + ids["owner2@example.test"],
       Json{{"status", "suspended"}}},
      {"remove an administrator", "POST",
       "/api/admin/users/" + ids["admin2@example.test"] + "/remove", Json{{"ban_email", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json before = call("GET", "/api/users", nullptr, tok("owner")).body;
    EXPECT_EQ(call(c.method, c.path, c.body, tok("admin")).status, 403);
    EXPECT_EQ(call("GET", "/api/users", nullptr, tok("owner")).body, before);
    const Reply r = call(c.method, c.path, c.body, tok("owner"));
    EXPECT_EQ(r.status, 200) << dump(r.body);
  }
  for (const char* role : {"admin", "owner"}) {
    EXPECT_EQ(
        call("PATCH", "/api/users/" + id_of(role), Json{{"role", "viewer"}}, tok(role)).status, 403)
        << role;
  }
}

// A removed account keeps its password hash under a made-up address; setting it active again
// would let its old password back in, so its status no longer changes.
TEST_F(AdminRoles, ARemovedAccountCannotBeReactivated) {
  const std::string editor = id_of("editor");
  ASSERT_EQ(call("POST", "/api/admin/users/" + editor + "/remove", Json{{"ban_email", false}},
                 tok("owner"))
                .status,
            200);
  for (const char* status : {"active", "suspended"}) {
    EXPECT_EQ(call("PATCH", "/api/users/" + editor, Json{{"status", status}}, tok("owner")).status,
              409)
        << status;
  }
  const Reply users = call("GET", "/api/users", nullptr, tok("owner"));
  const Json* gone = find_by(users.body["users"], "id", editor);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ((*gone)["status"], "removed");
  EXPECT_EQ(login((*gone)["email"], password("editor")).status, 403);
}

}  // namespace
}  // namespace velora::testing
