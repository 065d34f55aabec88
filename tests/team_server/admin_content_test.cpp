// Team administration of content and reports over HTTP: the sign-in report from the server's
// own sign-in records, a person's export, every workspace and project with their owners,
// owner changes and transfers, deletions, and the forced release of a check-out.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace velora::testing {
namespace {

// One day in milliseconds, the unit the test clock advances by.
constexpr int64_t kDayMs = 86'400'000;

// Helpers for the admin content routes; reads go through the admin or owner token, and a missing
// entry comes back as a null Json rather than a failure.
class TeamAdminContent : public BoardTest {
 protected:
  std::string id_of(const std::string& role) {
    // The caller's own account id from /api/auth/me; "" if the reply has none.
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  // Fetches the whole content listing each time and returns one list from it, so every check sees
  // the current state.
  Json content(const std::string& key) {
    const Reply r = call("GET", "/api/admin/content", nullptr, tok("admin"));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body[key];
  }
  Json entry(const std::string& key, const std::string& id) {
    const Json list = content(key);
    const Json* e = find_by(list, "id", id);
    // A null Json, not an error, when the id is absent; tests use is_null() to see that something
    // is gone.
    return e ? *e : Json();
  }
  // The last audit event with this action; null when there is none.
  Json audited(const std::string& action) {
    const Reply r = call("GET", "/api/admin/audit", nullptr, tok("owner"));
    EXPECT_EQ(r.status, 200);
    // Takes the entry that find_by finds among the owner's audit events; a null Json when no event
    // has this action.
    const Json* e = find_by(r.body["events"], "action", action);
    return e ? *e : Json();
  }
  // A private workspace the editor owns, with the viewer in it and one project of two items.
  struct Fixture {
    std::string workspace;
    std::string board;
  };
  // Built as the editor, so the editor owns the workspace and the board; the two members are the
  // editor and the viewer.
  Fixture editors_workspace() {
    Fixture f;
    const Reply w = call("POST", "/api/workspaces", Json{{"name", "Ops"}}, tok("editor"));
    EXPECT_EQ(w.status, 200) << dump(w.body);
    f.workspace = w.body.value("id", "");
    EXPECT_EQ(call("POST", "/api/workspaces/" + f.workspace + "/members",
                   Json{{"user_id", id_of("viewer")}, {"role", "viewer"}}, tok("editor"))
                  .status,
              200);
    const Reply b = call("POST", "/api/boards",
                         Json{{"name", "Rollout"}, {"workspace_id", f.workspace}, {"seed", false}},
                         tok("editor"));
    EXPECT_EQ(b.status, 200) << dump(b.body);
    f.board = b.body.value("id", "");
    add_item(f.board, "One", "editor");
    add_item(f.board, "Two", "editor");
    return f;
  }
  // Reads a member list as the owner and returns the role of the person with that test email, or
  // "" if they are not in it.
  std::string role_in(const std::string& path, const std::string& who) {
    const Reply r = call("GET", path, nullptr, tok("owner"));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    const Json* m = find_by(r.body["members"], "email", email(who));
    return m ? m->value("role", "") : "";
  }
};

// Logins and failures count inside the last 30 days only; the counts come from each sign-in,
// not from the last-login stamps.
TEST_F(TeamAdminContent, TheSignInReportCountsTheLastThirtyDays) {
  // The test clock starts at the server's own present time, turned from seconds to milliseconds.
  const int64_t start = server_now_s() * 1000;
  call("POST", "/__test/clock", Json{{"now_ms", start}});
  EXPECT_EQ(login(email("editor"), "wrong password").status, 401);
  EXPECT_EQ(login(email("editor"), password("editor")).status, 200);
  // Moves 31 days on, so the first failure and the first login fall outside the 30-day window.
  call("POST", "/__test/clock", Json{{"advance_ms", 31 * kDayMs}});
  EXPECT_EQ(login(email("editor"), "wrong again").status, 401);
  EXPECT_EQ(login(email("editor"), "and again").status, 401);
  make_board("editor");  // signs the editor in once more

  const Reply r = call("GET", "/api/admin/users/report", nullptr, tok("admin"));
  // Gives the clock back to real time once the report is read.
  call("POST", "/__test/clock", Json{{"now_ms", nullptr}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  const Json* ed = find_by(r.body["users"], "email", email("editor"));
  ASSERT_NE(ed, nullptr);
  // Only the sign-in from make_board is inside the window: 1, though the editor signed in twice
  // overall.
  EXPECT_EQ((*ed)["logins_30d"], 1);
  // The two failures after the jump count; the one at the start does not.
  EXPECT_EQ((*ed)["failed_logins_30d"], 2);
  // Both last-time stamps are the moment after the jump, start + 31 days.
  EXPECT_EQ((*ed)["last_failed_login_at"], start + 31 * kDayMs);
  EXPECT_EQ((*ed)["last_login_at"], start + 31 * kDayMs);
  // make_board created one project owned by the editor.
  EXPECT_EQ((*ed)["projects_owned"], 1);
  EXPECT_EQ((*ed)["role"], "editor");
  const Json* viewer = find_by(r.body["users"], "email", email("viewer"));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ((*viewer)["logins_30d"], 0);
  // The viewer never signed in, so the count is 0 and the stamp is null.
  EXPECT_TRUE((*viewer)["last_login_at"].is_null());
}

TEST_F(TeamAdminContent, APersonsExportHoldsWhatTheyOwnWithoutSecretsAndIsAudited) {
  const Fixture f = editors_workspace();
  // The export is addressed by the person's account id, read through id_of.
  const Reply r =
      call("GET", "/api/admin/users/" + id_of("editor") + "/export", nullptr, tok("admin"));
  ASSERT_EQ(r.status, 200) << dump(r.body);
  EXPECT_EQ(r.body["user"]["email"], email("editor"));
  ASSERT_NE(find_by(r.body["workspaces"], "id", f.workspace), nullptr);
  const Json* board = find_by(r.body["boards"], "id", f.board);
  ASSERT_NE(board, nullptr);
  // Each exported board carries the person's role in it; the editor made this one, so owner.
  EXPECT_EQ((*board)["role"], "owner");
  const std::string text = dump(r.body);
  // Neither "password" nor "mfa_secret" appears anywhere in the serialized export.
  EXPECT_EQ(text.find("password"), std::string::npos);
  EXPECT_EQ(text.find("mfa_secret"), std::string::npos);
  // The export is written to the audit log with the person's email as the target.
  EXPECT_EQ(audited("user.export").value("target", ""), email("editor"));

  // An unknown account id answers 404.
  EXPECT_EQ(call("GET", "/api/admin/users/u-nobody/export", nullptr, tok("admin")).status, 404);
}

TEST_F(TeamAdminContent, ContentListsEveryWorkspaceAndProjectWithOwnersAndCounts) {
  const Fixture f = editors_workspace();
  // The admin is not a member of the private workspace and still sees it.
  const Json ws = entry("workspaces", f.workspace);
  ASSERT_TRUE(ws.is_object());
  EXPECT_EQ(ws["name"], "Ops");
  EXPECT_EQ(ws["visibility"], "private");
  EXPECT_EQ(ws["owner_email"], email("editor"));
  EXPECT_EQ(ws["owner_active"], true);
  // Two members: the editor who made it and the viewer added to it.
  EXPECT_EQ(ws["members"], 2);
  EXPECT_EQ(ws["projects"], 1);
  EXPECT_EQ(ws["is_default"], false);
  // The built-in workspace has the id "default" and is flagged as such.
  const Json def = entry("workspaces", "default");
  EXPECT_EQ(def["is_default"], true);

  const Json b = entry("boards", f.board);
  ASSERT_TRUE(b.is_object());
  EXPECT_EQ(b["name"], "Rollout");
  EXPECT_EQ(b["workspace_name"], "Ops");
  EXPECT_EQ(b["owner_email"], email("editor"));
  EXPECT_EQ(b["items"], 2);
  EXPECT_EQ(b["orphaned"], false);
  // A live project is listed with deleted false; deleted projects stay listed with true, as the
  // deletion test shows.
  EXPECT_EQ(b["deleted"], false);

  // A suspended owner leaves the project orphaned until it is transferred.
  ASSERT_EQ(
      call("PATCH", "/api/users/" + id_of("editor"), Json{{"status", "suspended"}}, tok("admin"))
          .status,
      200);
  // The owner's account is suspended, not removed, so the project is marked orphaned and its owner
  // inactive.
  EXPECT_EQ(entry("boards", f.board)["orphaned"], true);
  EXPECT_EQ(entry("boards", f.board)["owner_active"], false);
  // The workspace's owner flag follows the same account.
  EXPECT_EQ(entry("workspaces", f.workspace)["owner_active"], false);
}

// The new owner takes over and whoever owned it before stays on as an editor; the new owner
// must be an existing, active account.
TEST_F(TeamAdminContent, ChangingAWorkspaceOwnerOrTransferringAProjectKeepsTheFormerOwner) {
  const Fixture f = editors_workspace();
  const std::string viewer = id_of("viewer");
  const std::string admin = id_of("admin");
  const std::string suspended = id_of("commenter");
  // The commenter is suspended up front so it can serve as an inactive target below.
  ASSERT_EQ(
      call("PATCH", "/api/users/" + suspended, Json{{"status", "suspended"}}, tok("owner")).status,
      200);

  struct Case {
    std::string path;
    std::string user;
    int status;
  };
  const std::string ws_owner = "/api/admin/workspaces/" + f.workspace + "/owner";
  const std::string transfer = "/api/admin/boards/" + f.board + "/transfer";
  // Each refusal leaves ownership as it was: unknown accounts or targets give 404, a suspended
  // account or the default workspace gives 400.
  const std::vector<Case> refused = {
      {ws_owner, "u-nobody", 404},
      {ws_owner, suspended, 400},
      {"/api/admin/workspaces/default/owner", viewer, 400},
      {"/api/admin/workspaces/w-nothing/owner", viewer, 404},
      {transfer, "u-nobody", 404},
      {transfer, suspended, 400},
      {"/api/admin/boards/b-nothing/transfer", viewer, 404},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path + " " + c.user);
    // Every case is sent as the admin, so a refusal comes from the target, not from permission.
    EXPECT_EQ(call("POST", c.path, Json{{"user_id", c.user}}, tok("admin")).status, c.status);
  }

  ASSERT_EQ(call("POST", ws_owner, Json{{"user_id", viewer}}, tok("admin")).status, 200);
  const std::string ws_members = "/api/workspaces/" + f.workspace + "/members";
  // The viewer, already a member, is raised to owner.
  EXPECT_EQ(role_in(ws_members, "viewer"), "owner");
  // The former owner keeps access as an editor instead of being removed.
  EXPECT_EQ(role_in(ws_members, "editor"), "editor");
  EXPECT_EQ(entry("workspaces", f.workspace)["owner_email"], email("viewer"));
  // The audit detail names the new owner's email.
  EXPECT_EQ(audited("workspace.owner").value("detail", ""), email("viewer"));

  // The project's owner is suspended: its former owner stays on as an editor all the same.
  ASSERT_EQ(
      call("PATCH", "/api/users/" + id_of("editor"), Json{{"status", "suspended"}}, tok("owner"))
          .status,
      200);
  // The transfer works while the current owner is suspended, which is how an orphaned project is
  // taken over.
  ASSERT_EQ(call("POST", transfer, Json{{"user_id", admin}}, tok("admin")).status, 200);
  const std::string board_members = "/api/boards/" + f.board + "/members";
  EXPECT_EQ(role_in(board_members, "admin"), "owner");
  EXPECT_EQ(role_in(board_members, "editor"), "editor");
  const Json b = entry("boards", f.board);
  // With an active owner again the project is no longer orphaned.
  EXPECT_EQ(b["orphaned"], false);
  EXPECT_EQ(b["owner_email"], email("admin"));
  // The audit target is the project's name, not its id.
  EXPECT_EQ(audited("board.transfer").value("target", ""), "Rollout");
}

TEST_F(TeamAdminContent, DeletingAWorkspaceTakesItsProjectsAndAProjectCanGoAlone) {
  const Fixture f = editors_workspace();
  // A project outside the editor's workspace, deleted on its own.
  const std::string lone = make_board("editor");
  ASSERT_EQ(call("DELETE", "/api/admin/boards/" + lone, nullptr, tok("admin")).status, 200);
  EXPECT_EQ(entry("boards", lone)["deleted"], true);
  // "Launch" is the name make_board gives the board by default.
  EXPECT_EQ(audited("board.delete").value("target", ""), "Launch");
  // A second delete of the same project answers 404: a deleted project cannot be deleted again.
  EXPECT_EQ(call("DELETE", "/api/admin/boards/" + lone, nullptr, tok("admin")).status, 404);

  // The default workspace cannot be deleted: 400.
  EXPECT_EQ(call("DELETE", "/api/admin/workspaces/default", nullptr, tok("admin")).status, 400);
  const Reply r = call("DELETE", "/api/admin/workspaces/" + f.workspace, nullptr, tok("admin"));
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // The reply counts the projects the workspace took with it: the one board of the fixture.
  EXPECT_EQ(r.body["deleted_boards"], 1);
  // The workspace leaves the listing entirely, while its board stays listed and marked deleted.
  EXPECT_TRUE(entry("workspaces", f.workspace).is_null());
  EXPECT_EQ(entry("boards", f.board)["deleted"], true);
  EXPECT_EQ(audited("workspace.delete").value("target", ""), "Ops");
  // Deleting a workspace that is already gone answers 404.
  EXPECT_EQ(call("DELETE", "/api/admin/workspaces/" + f.workspace, nullptr, tok("admin")).status,
            404);
}

TEST_F(TeamAdminContent, ACheckOutIsForceReleasedOnlyWithAReasonThatIsAudited) {
  const Fixture f = editors_workspace();
  const Reply out = call("POST", "/api/boards/" + f.board + "/checkout",
                         Json{{"purpose", "site visit"}}, tok("editor"));
  ASSERT_EQ(out.status, 200) << dump(out.body);
  // The force-release route is addressed by the checkout's own id from its creation reply.
  const std::string path = "/api/checkouts/" + out.body.value("id", "") + "/force-release";

  // A reason of only spaces counts as none and is refused.
  EXPECT_EQ(call("POST", path, Json{{"reason", "  "}}, tok("admin")).status, 400);
  // The editor who holds the checkout may not force its release: 403.
  EXPECT_EQ(call("POST", path, Json{{"reason", "lost"}}, tok("editor")).status, 403);
  ASSERT_EQ(call("POST", path, Json{{"reason", " Laptop is lost "}}, tok("admin")).status, 200);
  // The board's check-out list is read back as the editor and is empty after the release.
  const Reply left = call("GET", "/api/boards/" + f.board + "/checkouts", nullptr, tok("editor"));
  EXPECT_TRUE(left.body["checkouts"].empty()) << dump(left.body);
  const Json e = audited("checkout.force_release");
  EXPECT_EQ(e.value("target", ""), "Rollout");
  // The audit detail is the holder's email, ": ", then the reason with its outer spaces trimmed.
  EXPECT_EQ(e.value("detail", ""), email("editor") + ": Laptop is lost");
  // Released already: nothing left to release.
  EXPECT_EQ(call("POST", path, Json{{"reason", "again"}}, tok("admin")).status, 404);
}

}  // namespace
}  // namespace velora::testing
