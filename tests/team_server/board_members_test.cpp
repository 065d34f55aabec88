// Board members and access requests on the team server over HTTP: only managers change who
// is on a board, an invitation gives at most edit access, a board keeps an owner, a private
// board is nowhere for a non-member, and a request for edit access granted from the inbox
// lets the person write.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace velora::testing {
namespace {

class TeamBoardMembers : public BoardTest {
 protected:
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  Reply add(const std::string& board, const std::string& who, const std::string& role,
            const std::string& as = "editor") {
    return call("POST", "/api/boards/" + board + "/members",
                Json{{"user_id", id_of(who)}, {"role", role}}, tok(as));
  }
};

TEST_F(TeamBoardMembers, OnlyManagersChangeMembersAndAPrivateBoardIsHiddenFromOthers) {
  const std::string board = make_board("editor", "private", false);
  const std::string item = add_item(board, "Row", "editor");
  // Not on it: neither listed nor read, as if it did not exist.
  EXPECT_EQ(call("GET", "/api/boards/" + board, nullptr, tok("viewer")).status, 404);
  EXPECT_EQ(find_by(call("GET", "/api/boards", nullptr, tok("viewer")).body["boards"], "id", board),
            nullptr);
  EXPECT_EQ(call("GET", "/api/boards/" + board + "/members", nullptr, tok("viewer")).status, 404);

  // Adding: a role known, an existing person, and at most edit access for someone new.
  EXPECT_EQ(add(board, "viewer", "owner").status, 403);
  EXPECT_EQ(add(board, "viewer", "admin").status, 403);
  EXPECT_EQ(add(board, "viewer", "boss").status, 400);
  EXPECT_EQ(call("POST", "/api/boards/" + board + "/members",
                 Json{{"user_id", "nobody"}, {"role", "viewer"}}, tok("editor"))
                .status,
            404);
  ASSERT_EQ(add(board, "viewer", "viewer").status, 200);

  const Json m = call("GET", "/api/boards/" + board + "/members", nullptr, tok("viewer")).body;
  EXPECT_EQ(m["your_role"], "viewer");
  EXPECT_EQ(m["can_manage"], false);
  ASSERT_EQ(m["members"].size(), 2u);
  EXPECT_EQ(m["members"][0]["role"], "owner");
  // A viewer reads but neither writes nor changes who is on the board.
  EXPECT_EQ(call("GET", "/api/boards/" + board, nullptr, tok("viewer")).status, 200);
  EXPECT_EQ(call("PATCH", "/api/items/" + item, Json{{"name", "y"}}, tok("viewer")).status, 403);
  EXPECT_EQ(add(board, "admin", "viewer", "viewer").status, 403);
  EXPECT_EQ(
      call("DELETE", "/api/boards/" + board + "/members/" + id_of("editor"), nullptr, tok("viewer"))
          .status,
      403);
  EXPECT_EQ(
      call("PATCH", "/api/boards/" + board, Json{{"visibility", "company"}}, tok("viewer")).status,
      403);

  // The only owner stays the owner; with a second one, the first may step down.
  EXPECT_EQ(add(board, "editor", "editor").status, 400);
  EXPECT_EQ(
      call("DELETE", "/api/boards/" + board + "/members/" + id_of("editor"), nullptr, tok("editor"))
          .status,
      400);
  ASSERT_EQ(add(board, "viewer", "owner").status, 200);
  const Json two = call("GET", "/api/boards/" + board + "/members", nullptr, tok("editor")).body;
  EXPECT_EQ(two["members"][1]["role"], "owner");

  ASSERT_EQ(
      call("DELETE", "/api/boards/" + board + "/members/" + id_of("viewer"), nullptr, tok("editor"))
          .status,
      200);
  EXPECT_EQ(call("GET", "/api/boards/" + board, nullptr, tok("viewer")).status, 404);
  EXPECT_EQ(
      call("DELETE", "/api/boards/" + board + "/members/" + id_of("viewer"), nullptr, tok("editor"))
          .status,
      404);
}

TEST_F(TeamBoardMembers, AnEditRequestGrantedFromTheInboxLetsThePersonWrite) {
  call("POST", "/__test/users",
       Json{{"users",
             {{{"email", "second@example.test"},
               {"name", "Second Editor"},
               {"role", "editor"},
               {"password", "second password"}}}}});
  const std::string second = login("second@example.test", "second password").body["token"];
  const std::string board = make_board("editor", "private", false, "Roof");
  const std::string second_id = call("GET", "/api/auth/me", nullptr, second).body["id"];
  ASSERT_EQ(call("POST", "/api/boards/" + board + "/members",
                 Json{{"user_id", second_id}, {"role", "viewer"}}, tok("editor"))
                .status,
            200);

  const std::string path = "/api/boards/" + board + "/access-requests";
  EXPECT_EQ(call("POST", path, Json{{"want_role", "owner"}}, second).status, 400);
  EXPECT_EQ(call("POST", path, Json{{"want_role", "viewer"}}, second).status, 400);
  EXPECT_EQ(call("POST", path, Json{{"note", std::string(1001, 'x')}}, second).status, 400);
  // Someone who cannot see the board cannot ask for it either.
  EXPECT_EQ(call("POST", path, Json{}, tok("viewer")).status, 404);
  const Reply asked = call("POST", path, Json{{"note", "I own the dates"}}, second);
  ASSERT_EQ(asked.status, 200);
  // Asking again keeps one open request.
  EXPECT_EQ(call("POST", path, Json{{"note", "Please"}}, second).body["id"], asked.body["id"]);

  const Json mine = call("GET", "/api/access-requests/mine", nullptr, second).body;
  ASSERT_EQ(mine["requests"].size(), 1u);
  EXPECT_EQ(mine["requests"][0]["status"], "open");
  EXPECT_EQ(mine["requests"][0]["board_id"], board);
  const Json inbox = call("GET", "/api/access-requests", nullptr, tok("editor")).body;
  ASSERT_EQ(inbox["requests"].size(), 1u);
  EXPECT_EQ(inbox["requests"][0]["user_name"], "Second Editor");
  EXPECT_EQ(inbox["requests"][0]["board_name"], "Roof");
  EXPECT_EQ(inbox["requests"][0]["note"], "Please");
  EXPECT_EQ(inbox["requests"][0]["want_role"], "editor");
  EXPECT_EQ(call("GET", "/api/access-requests", nullptr, second).body["requests"].size(), 0u);

  const std::string answer = "/api/access-requests/" + asked.body["id"].get<std::string>();
  EXPECT_EQ(call("PATCH", answer, Json{{"grant", true}}, second).status, 403);
  EXPECT_EQ(call("POST", "/api/boards/" + board + "/items", Json{{"name", "x"}}, second).status,
            403);
  ASSERT_EQ(call("PATCH", answer, Json{{"grant", true}}, tok("editor")).status, 200);
  EXPECT_EQ(call("POST", "/api/boards/" + board + "/items", Json{{"name", "x"}}, second).status,
            200);
  EXPECT_EQ(call("PATCH", answer, Json{{"grant", false}}, tok("editor")).status, 409);
  EXPECT_EQ(call("PATCH", "/api/access-requests/nope", Json{{"grant", true}}, tok("editor")).status,
            404);
  EXPECT_EQ(call("GET", "/api/access-requests/mine", nullptr, second).body["requests"][0]["status"],
            "granted");
  EXPECT_EQ(call("GET", "/api/access-requests", nullptr, tok("editor")).body["requests"].size(),
            0u);
}

// Someone added to a project is among its people for everyone who has it open: the change of
// members brings the board's people along.
TEST_F(TeamBoardMembers, ANewMemberComesWithTheBoardsChanges) {
  const std::string board = make_board("editor", "private", false);
  const std::string viewer = id_of("viewer");
  const auto people_ids = [](const Json& people) {
    std::vector<std::string> ids;
    for (const Json& p : people) ids.push_back(p["id"]);
    return ids;
  };
  const Json before = BoardTest::board(board, "editor");
  EXPECT_EQ(find_by(before["people"], "id", viewer), nullptr);
  ASSERT_EQ(add(board, "viewer", "viewer").status, 200);
  const Json d = call("GET",
                      "/api/boards/" + board +
                          "/changes?since=" + std::to_string(before["board"]["seq"].get<int64_t>()),
                      nullptr, tok("editor"))
                     .body;
  ASSERT_TRUE(d["people"].is_array()) << dump(d);
  EXPECT_NE(find_by(d["people"], "id", viewer), nullptr) << dump(d["people"]);
  EXPECT_EQ(people_ids(d["people"]).size(), people_ids(before["people"]).size() + 1);
}

// The team role caps every project, so asking a project's owner for more than it allows is
// refused with the reason, and a grant that would change nothing is never reported.
TEST_F(TeamBoardMembers, AccessTheTeamRoleCapsIsNeitherAskedForNorGranted) {
  const std::string commenter = tok("commenter");
  const std::string board = make_board("owner", "private", false, "Roof");
  for (const std::string who : {"viewer", "editor", "commenter"}) {
    ASSERT_EQ(call("POST", "/api/boards/" + board + "/members",
                   Json{{"user_id", id_of(who)}, {"role", "viewer"}}, tok("owner"))
                  .status,
              200);
  }

  const std::string path = "/api/boards/" + board + "/access-requests";
  struct Case {
    std::string token, want;
    int status;
    std::string error;
  };
  const std::string viewer_says =
      "Your team role is viewer, which no project's owner can raise. Ask a team administrator "
      "to change your team role.";
  for (const Case& c : std::vector<Case>{
           {tok("viewer"), "editor", 403, viewer_says},
           {tok("viewer"), "commenter", 403, viewer_says},
           {commenter, "editor", 403,
            "Your team role is commenter, which no project's owner can raise. Ask a team "
            "administrator to change your team role."},
           {commenter, "commenter", 200, ""},
       }) {
    const Reply r = call("POST", path, Json{{"want_role", c.want}}, c.token);
    EXPECT_EQ(r.status, c.status) << c.want << " " << dump(r.body);
    if (!c.error.empty()) {
      EXPECT_EQ(r.body["error"], c.error);
    }
  }
  EXPECT_EQ(
      call("GET", "/api/access-requests/mine", nullptr, tok("viewer")).body["requests"].size(), 0u);

  // Asked while an editor, answered after the team role fell to viewer: the grant is refused
  // with the reason and the request stays open.
  const Reply asked = call("POST", path, Json{{"want_role", "editor"}}, tok("editor"));
  ASSERT_EQ(asked.status, 200);
  ASSERT_EQ(
      call("PATCH", "/api/users/" + id_of("editor"), Json{{"role", "viewer"}}, tok("owner")).status,
      200);
  const std::string answer = "/api/access-requests/" + asked.body["id"].get<std::string>();
  const Reply refused = call("PATCH", answer, Json{{"grant", true}}, tok("owner"));
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["error"],
            "Their team role is viewer, so this access would not let them change anything. Ask a "
            "team administrator to change their team role; the request stays open until then.");
  const Json members = call("GET", "/api/boards/" + board + "/members", nullptr, tok("owner")).body;
  for (const Json& m : members["members"]) {
    if (m["user_id"] == id_of("editor")) {
      EXPECT_EQ(m["role"], "viewer");
    }
  }
  // Still open, beside the commenter's request for comment access.
  EXPECT_EQ(call("GET", "/api/access-requests", nullptr, tok("owner")).body["requests"].size(), 2u);
  // Declining still works.
  EXPECT_EQ(call("PATCH", answer, Json{{"grant", false}}, tok("owner")).status, 200);
}

}  // namespace
}  // namespace velora::testing
