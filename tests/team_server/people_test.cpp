// People and connections on the team server over HTTP: both sides' states through requests
// and answers, what a request leaves for the other person, what two people share, and
// presence with its two-minute fall-back to offline.
#include <gtest/gtest.h>

#include <tuple>

#include "board_fixture.h"

namespace velora::testing {
namespace {

// Helpers that look people up by role and read connection states, summaries and notifications.
// They build on the board fixture, whose make_board the shared-projects test uses.
class TeamPeople : public BoardTest {
 protected:
  // The role's own user id from /api/auth/me, or "" when the reply has none.
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  // The connection `role` sees with `other`.
  std::string state(const std::string& role, const std::string& other) {
    const Reply r = call("GET", "/api/nexa/people", nullptr, tok(role));
    EXPECT_EQ(r.status, 200);
    const Json* p = find_by(r.body["people"], "id", id_of(other));
    return p ? (*p)["connection"].get<std::string>() : "(absent)";
  }
  // `from` sends a connection request to `to`.
  Reply ask(const std::string& from, const std::string& to) {
    return call("POST", "/api/nexa/connections", Json{{"user_id", id_of(to)}}, tok(from));
  }
  // `from` answers about `to` with `action`. The same route accepts, declines, removes and blocks.
  Reply answer(const std::string& from, const std::string& to, const std::string& action) {
    return call("POST", "/api/nexa/connections/respond",
                Json{{"user_id", id_of(to)}, {"action", action}}, tok(from));
  }
  // The role's notification kinds read straight from the database, in the order they were made.
  // rowid breaks ties between rows with the same created_at.
  std::vector<std::string> notifications(const std::string& role) {
    auto conn = Conn::open(db_path().string());
    Stmt st = conn->prepare(
        "SELECT n.kind FROM team_notifications n JOIN team_users u ON u.id = n.user_id "
        "WHERE u.email = ?1 ORDER BY n.created_at, n.rowid");
    st.bind(1, email(role));
    std::vector<std::string> kinds;
    while (st.step()) kinds.push_back(st.text(0));
    return kinds;
  }
};

TEST_F(TeamPeople, RequestAndAnswerSetBothSidesAndTellTheOtherPerson) {
  EXPECT_EQ(state("editor", "viewer"), "none");
  ASSERT_EQ(ask("editor", "viewer").status, 200);
  EXPECT_EQ(state("editor", "viewer"), "outgoing");
  EXPECT_EQ(state("viewer", "editor"), "incoming");
  // The request leaves exactly one notification for the person asked.
  EXPECT_EQ(notifications("viewer"), std::vector<std::string>{"connection_request"});
  EXPECT_EQ(call("GET", "/api/nexa/summary", nullptr, tok("viewer")).body["pending_requests"], 1);

  // Accepting sets both sides to connected and notifies the requester.
  ASSERT_EQ(answer("viewer", "editor", "accept").status, 200);
  EXPECT_EQ(state("editor", "viewer"), "connected");
  EXPECT_EQ(state("viewer", "editor"), "connected");
  EXPECT_EQ(notifications("editor"), std::vector<std::string>{"connection_accepted"});
  const Json sum = call("GET", "/api/nexa/summary", nullptr, tok("editor")).body;
  EXPECT_EQ(sum["connections"], 1);
  EXPECT_EQ(sum["pending_requests"], 0);

  // Removing ends it for both.
  ASSERT_EQ(answer("editor", "viewer", "remove").status, 200);
  // Removing a connection sets both sides back to none.
  EXPECT_EQ(state("editor", "viewer"), "none");
  EXPECT_EQ(state("viewer", "editor"), "none");

  // Two requests crossing make a connection.
  ASSERT_EQ(ask("owner", "admin").status, 200);
  // The second request, crossing the first, connects the two without any answer.
  ASSERT_EQ(ask("admin", "owner").status, 200);
  EXPECT_EQ(state("owner", "admin"), "connected");
}

TEST_F(TeamPeople, DeclinesAndBlocksAreNotToldAndBlockedPeopleLeaveTheDirectory) {
  ASSERT_EQ(ask("editor", "viewer").status, 200);
  ASSERT_EQ(answer("viewer", "editor", "decline").status, 200);
  // A decline shows only on the side that declined. The requester still sees outgoing, so the
  // decline is never revealed.
  EXPECT_EQ(state("viewer", "editor"), "declined");
  EXPECT_EQ(state("editor", "viewer"), "outgoing");
  // Asking again after a decline tells nobody anything new.
  ASSERT_EQ(ask("editor", "viewer").status, 200);
  // Asking again after a decline leaves it declined and adds no notification: the viewer still has
  // only the first one.
  EXPECT_EQ(state("viewer", "editor"), "declined");
  EXPECT_EQ(notifications("viewer").size(), 1u);

  ASSERT_EQ(ask("owner", "admin").status, 200);
  ASSERT_EQ(answer("admin", "owner", "accept").status, 200);
  // Block is accepted after a connection. Afterwards the blocker sees blocked and the blocked
  // person sees none.
  ASSERT_EQ(answer("admin", "owner", "block").status, 200);
  EXPECT_EQ(state("admin", "owner"), "blocked");
  EXPECT_EQ(state("owner", "admin"), "none");
  // The directory leaves out people the caller has blocked and keeps everyone else.
  const Reply dir = call("GET", "/api/chat/directory", nullptr, tok("admin"));
  EXPECT_EQ(find_by(dir.body["users"], "id", id_of("owner")), nullptr);
  EXPECT_NE(find_by(dir.body["users"], "id", id_of("editor")), nullptr);
  // The blocked person's request reaches nobody; removing on their side keeps the block.
  ASSERT_EQ(ask("owner", "admin").status, 200);
  // The blocked person's request and removal both answer 200, but the block stays on the admin's
  // side.
  ASSERT_EQ(answer("owner", "admin", "remove").status, 200);
  EXPECT_EQ(state("admin", "owner"), "blocked");
}

TEST_F(TeamPeople, Refusals) {
  const std::string me = id_of("editor");
  struct Case {
    const char* path;
    Json body;
    int status;
  };
  // A request to oneself is a 400. An unknown user is a 404. An unknown action is a 400. Accepting
  // when no request is pending is a 409. An unknown presence status is a 400.
  const Case cases[] = {
      {"/api/nexa/connections", Json{{"user_id", me}}, 400},
      {"/api/nexa/connections", Json{{"user_id", "nobody"}}, 404},
      {"/api/nexa/connections/respond", Json{{"user_id", id_of("viewer")}, {"action", "hug"}}, 400},
      {"/api/nexa/connections/respond", Json{{"user_id", id_of("viewer")}, {"action", "accept"}},
       409},
      {"/api/chat/presence", Json{{"status", "asleep"}}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + dump(c.body));
    EXPECT_EQ(call("POST", c.path, c.body, tok("editor")).status, c.status);
  }
  // Each of these reads needs a session.
  for (const char* path : {"/api/nexa/people", "/api/nexa/summary", "/api/chat/directory"}) {
    EXPECT_EQ(call("GET", path).status, 401) << path;
  }
  // Shared data with an unknown person is a 404.
  EXPECT_EQ(call("GET", "/api/nexa/shared/nobody", nullptr, tok("editor")).status, 404);
}

TEST_F(TeamPeople, SharedProjectsAreThoseBothAreOnSplitByWhoManagesThem) {
  // "Roof" is the owner's board, "Walls" the editor's, and "Alone" is never shared.
  const std::string mine = make_board("owner", "private", false, "Roof");
  const std::string theirs = make_board("editor", "private", false, "Walls");
  make_board("owner", "private", false, "Alone");
  ASSERT_EQ(call("POST", "/api/boards/" + mine + "/members",
                 Json{{"user_id", id_of("editor")}, {"role", "editor"}}, tok("owner"))
                .status,
            200);
  ASSERT_EQ(call("POST", "/api/boards/" + theirs + "/members",
                 Json{{"user_id", id_of("viewer")}, {"role", "viewer"}}, tok("editor"))
                .status,
            200);
  ASSERT_EQ(call("POST", "/api/boards/" + theirs + "/members",
                 Json{{"user_id", id_of("admin")}, {"role", "editor"}}, tok("editor"))
                .status,
            200);
  // The editor shares only Roof with the owner, and the owner manages it. So `projects`, the
  // shared boards the caller manages, is empty, and `other_projects` counts Roof as 1.
  const Json editor_side =
      call("GET", "/api/nexa/shared/" + id_of("owner"), nullptr, tok("editor")).body;
  EXPECT_EQ(editor_side["projects"].size(), 0u) << dump(editor_side);
  EXPECT_EQ(editor_side["other_projects"], 1);
  const Json owner_side =
      call("GET", "/api/nexa/shared/" + id_of("editor"), nullptr, tok("owner")).body;
  // From the owner's side Roof is in `projects`, and "Alone" counts nowhere, since the editor is
  // not on it.
  ASSERT_EQ(owner_side["projects"].size(), 1u) << dump(owner_side);
  EXPECT_EQ(owner_side["projects"][0]["name"], "Roof");
  EXPECT_EQ(owner_side["other_projects"], 0);
  // The editor manages "Walls", which the viewer is on.
  const Json walls =
      call("GET", "/api/nexa/shared/" + id_of("viewer"), nullptr, tok("editor")).body;
  ASSERT_EQ(walls["projects"].size(), 1u);
  EXPECT_EQ(walls["projects"][0]["id"], theirs);
}

// The counts the client shows before a connection is removed, and beside the people page.
TEST_F(TeamPeople, OpenTasksBetweenTwoAndForumThreadsAreCounted) {
  // Creates a task from `from` assigned to `to` with the given status. It must succeed.
  const auto task = [&](const std::string& from, const std::string& to, const std::string& status) {
    ASSERT_EQ(call("POST", "/api/tasks",
                   Json{{"title", "T"}, {"assignee_id", id_of(to)}, {"status", status}}, tok(from))
                  .status,
              200);
  };
  task("owner", "editor", "open");
  task("editor", "owner", "working");
  task("owner", "editor", "done");
  task("owner", "viewer", "open");
  task("editor", "editor", "open");
  // Tasks count in either direction and only while not done. Owner and editor have "open" and
  // "working", so 2, with "done" left out, and the count is the same from both sides. The editor's
  // task to themself counts for no pair here.
  for (const auto& [role, peer, open] :
       std::vector<std::tuple<std::string, std::string, int>>{{"owner", "editor", 2},
                                                              {"editor", "owner", 2},
                                                              {"owner", "viewer", 1},
                                                              {"editor", "viewer", 0}}) {
    EXPECT_EQ(call("GET", "/api/nexa/shared/" + id_of(peer), nullptr, tok(role)).body["open_tasks"],
              open)
        << role << " and " << peer;
  }

  // Threads are counted team-wide. The viewer started neither thread but sees both in the count.
  EXPECT_EQ(call("GET", "/api/nexa/summary", nullptr, tok("viewer")).body["threads"], 0);
  for (const char* title : {"One", "Two"}) {
    ASSERT_EQ(call("POST", "/api/nexa/threads", Json{{"title", title}, {"body", "b"}}, tok("owner"))
                  .status,
              200);
  }
  EXPECT_EQ(call("GET", "/api/nexa/summary", nullptr, tok("viewer")).body["threads"], 2);
}

TEST_F(TeamPeople, PresenceFallsBackToOfflineTwoMinutesAfterTheLastHeartbeat) {
  // The server's clock is set to a fixed time, so the following advances are exact.
  call("POST", "/__test/clock", Json{{"now_ms", 1'800'000'000'000LL}});
  auto presence_of = [&](const std::string& role) {
    const Json dir = call("GET", "/api/chat/directory", nullptr, tok("owner")).body;
    const Json* p = find_by(dir["users"], "id", id_of(role));
    return p ? (*p)["presence"].get<std::string>() : "(absent)";
  };
  EXPECT_EQ(presence_of("editor"), "offline");
  // Setting a status counts as the heartbeat the two-minute window is measured from.
  ASSERT_EQ(call("POST", "/api/chat/presence", Json{{"status", "away"}}, tok("editor")).status,
            200);
  EXPECT_EQ(presence_of("editor"), "away");
  // 119 s after the heartbeat the status still holds, in the directory and in the presence map
  // alike.
  call("POST", "/__test/clock", Json{{"advance_ms", 119'000}});
  EXPECT_EQ(presence_of("editor"), "away");
  EXPECT_EQ(
      call("GET", "/api/chat/presence", nullptr, tok("viewer")).body["presence"][id_of("editor")],
      "away");
  // 121 s after it the person reads as offline, so the cut-off lies after 119 s and by 121 s.
  call("POST", "/__test/clock", Json{{"advance_ms", 2'000}});
  EXPECT_EQ(presence_of("editor"), "offline");
}

}  // namespace
}  // namespace velora::testing
