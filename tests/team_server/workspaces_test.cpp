// Workspaces on the team server over HTTP: who sees which, who manages them, members and
// invitations, what a workspace role lets someone do on its boards, settings, and deletion
// with the boards inside.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace velora::testing {
namespace {

// The helpers act as the fixture's named roles through tok(role).
class TeamWorkspaces : public BoardTest {
 protected:
  // Reads a role's user id from /api/auth/me; it is empty if the call fails.
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  // Whoever makes a workspace comes back as its owner.
  std::string make_space(const std::string& role, const std::string& visibility,
                         const std::string& name = "Studio") {
    const Reply r =
        call("POST", "/api/workspaces",
             Json{{"name", name}, {"visibility", visibility}, {"icon", "🏢"}}, tok(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    EXPECT_EQ(r.body["workspace"]["role"], "owner");
    return r.body.value("id", "");
  }
  // Keeps the whole listing in last_ and returns a pointer into it, so the pointer holds only
  // until the next call to listed.
  const Json* listed(const std::string& role, const std::string& id) {
    last_ = call("GET", "/api/workspaces", nullptr, tok(role)).body;
    return find_by(last_["workspaces"], "id", id);
  }
  // The id of `who` is looked up on each call, and `as` is the role that makes the change.
  Reply set_member(const std::string& ws, const std::string& who, const std::string& role,
                   const std::string& as) {
    return call("POST", "/api/workspaces/" + ws + "/members",
                Json{{"user_id", id_of(who)}, {"role", role}}, tok(as));
  }
  // seed false makes an empty board, and visibility "workspace" ties who may use the board to the
  // workspace.
  std::string board_in(const std::string& ws, const std::string& role) {
    const Reply r = call(
        "POST", "/api/boards",
        Json{{"name", "Plan"}, {"workspace_id", ws}, {"visibility", "workspace"}, {"seed", false}},
        tok(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  Json last_;
};

TEST_F(TeamWorkspaces, APrivateWorkspaceIsSeenByItsMembersAndManagedByItsOwnerAndAdmins) {
  const std::string ws = make_space("editor", "private");
  const Json* mine = listed("editor", ws);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ((*mine)["member"], true);
  EXPECT_EQ((*mine)["can_manage"], true);
  EXPECT_EQ((*mine)["visibility"], "private");
  EXPECT_EQ((*mine)["icon"], "🏢");
  // The default workspace comes first, public, with everyone in it.
  EXPECT_EQ(last_["workspaces"][0]["id"], "default");
  EXPECT_EQ(last_["workspaces"][0]["visibility"], "public");

  // To a non-member a private workspace does not exist: it is absent from the list and answers
  // 404, not 403, for its page and its members.
  EXPECT_EQ(listed("viewer", ws), nullptr);
  EXPECT_EQ(call("GET", "/api/workspaces/" + ws, nullptr, tok("viewer")).status, 404);
  EXPECT_EQ(call("GET", "/api/workspaces/" + ws + "/members", nullptr, tok("viewer")).status, 404);
  // A company admin manages the workspace without being a member of it.
  const Json* admin_view = listed("admin", ws);
  ASSERT_NE(admin_view, nullptr);
  EXPECT_EQ((*admin_view)["member"], false);
  EXPECT_EQ((*admin_view)["can_manage"], true);

  // Invited as viewer: seen, not managed; the invitation may give view or edit only.
  EXPECT_EQ(set_member(ws, "viewer", "owner", "editor").status, 403);
  // The editor owns the workspace yet may not invite anyone straight in as owner or admin.
  EXPECT_EQ(set_member(ws, "viewer", "admin", "editor").status, 403);
  ASSERT_EQ(set_member(ws, "viewer", "viewer", "editor").status, 200);
  const Json* theirs = listed("viewer", ws);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ((*theirs)["role"], "viewer");
  EXPECT_EQ((*theirs)["can_manage"], false);
  const Json members =
      call("GET", "/api/workspaces/" + ws + "/members", nullptr, tok("viewer")).body;
  // There are two members: the editor who made the workspace and the viewer just added.
  EXPECT_EQ(members["members"].size(), 2u);
  EXPECT_EQ(members["can_manage"], false);

  // A member who does not manage changes nothing.
  EXPECT_EQ(set_member(ws, "owner", "viewer", "viewer").status, 403);
  // Removing someone and changing settings are refused as well.
  EXPECT_EQ(call("DELETE", "/api/workspaces/" + ws + "/members/" + id_of("editor"), nullptr,
                 tok("viewer"))
                .status,
            403);
  EXPECT_EQ(
      call("PATCH", "/api/workspaces/" + ws, Json{{"visibility", "public"}}, tok("viewer")).status,
      403);
  // Once in, a member can be given more, and `none` removes.
  ASSERT_EQ(set_member(ws, "viewer", "admin", "editor").status, 200);
  // The role "none" takes the viewer out, and the private workspace drops from their list again.
  ASSERT_EQ(set_member(ws, "viewer", "none", "editor").status, 200);
  EXPECT_EQ(listed("viewer", ws), nullptr);
  // An unknown role name is a bad request rather than a refusal.
  EXPECT_EQ(set_member(ws, "viewer", "chief", "editor").status, 400);
}

TEST_F(TeamWorkspaces, AWorkspaceRoleCapsWhatItsMembersDoOnItsBoards) {
  // A second editor is made through the /__test/users route, so a company editor can be tried with
  // only a workspace viewer role.
  call("POST", "/__test/users",
       Json{{"users",
             {{{"email", "second@example.test"},
               {"name", "Second Editor"},
               {"role", "editor"},
               {"password", "second password"}}}}});
  const std::string second = login("second@example.test", "second password").body["token"];
  const std::string second_id = call("GET", "/api/auth/me", nullptr, second).body["id"];

  const std::string ws = make_space("editor", "private");
  const std::string board = board_in(ws, "editor");
  // Not a member: the private workspace's board is not there at all.
  EXPECT_EQ(call("GET", "/api/boards/" + board, nullptr, second).status, 404);
  ASSERT_EQ(call("POST", "/api/workspaces/" + ws + "/members",
                 Json{{"user_id", second_id}, {"role", "viewer"}}, tok("editor"))
                .status,
            200);
  // As a workspace viewer, the second editor reads the board but may not add items, despite their
  // company role. As a workspace editor, they may.
  EXPECT_EQ(call("GET", "/api/boards/" + board, nullptr, second).status, 200);
  EXPECT_EQ(call("POST", "/api/boards/" + board + "/items", Json{{"name", "x"}}, second).status,
            403);
  ASSERT_EQ(call("POST", "/api/workspaces/" + ws + "/members",
                 Json{{"user_id", second_id}, {"role", "editor"}}, tok("editor"))
                .status,
            200);
  EXPECT_EQ(call("POST", "/api/boards/" + board + "/items", Json{{"name", "x"}}, second).status,
            200);

  // A public workspace's boards are read by everyone, and written by its members only.
  const std::string open = make_space("owner", "public", "Open");
  const std::string shown = board_in(open, "owner");
  const Json* seen = listed("editor", open);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ((*seen)["member"], false);
  // A non-member of a public workspace is listed with the viewer role.
  EXPECT_EQ((*seen)["role"], "viewer");
  EXPECT_EQ(call("GET", "/api/boards/" + shown, nullptr, tok("editor")).status, 200);
  EXPECT_EQ(
      call("POST", "/api/boards/" + shown + "/items", Json{{"name", "x"}}, tok("editor")).status,
      403);
}

TEST_F(TeamWorkspaces, SettingsAreCheckedAndDeletionTakesTheBoardsWithIt) {
  const std::string ws = make_space("editor", "private");
  struct Case {
    Json body;
    int status;
  };
  // The cases run in order on one workspace, so the checks after the loop see their sum. The
  // description comes from the first case, the cover is cleared by the empty one, and name and
  // visibility come from the last; no 400 case changes what is kept.
  const Case cases[] = {
      {Json{{"cover", "c:Ocean deep"}, {"description", "Design work"}}, 200},
      {Json{{"cover", "data:image/jpeg;base64,AAAA"}}, 200},
      {Json{{"cover", ""}}, 200},
      {Json{{"cover", "javascript:alert(1)"}}, 400},
      {Json{{"cover", "http://elsewhere.example/x.png"}}, 400},
      {Json{{"cover", "c:" + std::string(65, 'x')}}, 400},
      {Json{{"cover", "c:line\nbreak"}}, 400},
      {Json{{"description", std::string(4001, 'x')}}, 400},
      {Json{{"name", "  "}}, 400},
      {Json{{"visibility", "secret"}}, 400},
      {Json{{"name", 5}}, 400},
      {Json{{"name", "Studio B"}, {"visibility", "public"}}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dump(c.body).substr(0, 80));
    EXPECT_EQ(call("PATCH", "/api/workspaces/" + ws, c.body, tok("editor")).status, c.status);
  }
  // The viewer can read the workspace only because the last case made it public.
  const Json w = call("GET", "/api/workspaces/" + ws, nullptr, tok("viewer")).body;
  EXPECT_EQ(w["name"], "Studio B");
  EXPECT_EQ(w["description"], "Design work");
  EXPECT_TRUE(w["cover"].is_null());
  EXPECT_EQ(w["visibility"], "public");

  // The default workspace keeps everyone.
  EXPECT_EQ(call("PATCH", "/api/workspaces/default", Json{{"visibility", "private"}}, tok("owner"))
                .status,
            400);
  // The default workspace can be neither made private nor deleted.
  EXPECT_EQ(call("DELETE", "/api/workspaces/default", nullptr, tok("owner")).status, 400);
  // A viewer may not make workspaces at all.
  EXPECT_EQ(call("POST", "/api/workspaces", Json{{"name", "Mine"}}, tok("viewer")).status, 403);

  const std::string board = board_in(ws, "editor");
  EXPECT_EQ(call("DELETE", "/api/workspaces/" + ws, nullptr, tok("viewer")).status, 403);
  const Reply gone = call("DELETE", "/api/workspaces/" + ws, nullptr, tok("editor"));
  ASSERT_EQ(gone.status, 200);
  // The delete answer counts the boards removed with the workspace, here the one made just above.
  EXPECT_EQ(gone.body["deleted_boards"], 1);
  EXPECT_EQ(call("GET", "/api/boards/" + board, nullptr, tok("editor")).status, 404);
  EXPECT_EQ(call("GET", "/api/workspaces/" + ws, nullptr, tok("editor")).status, 404);
}

}  // namespace
}  // namespace velora::testing
