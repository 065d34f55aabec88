// Streams end with the session that opened them and with their reader's access to the board:
// every way a session ends, against each kind of stream; a session's bound on its streams; the
// ways a board is lost; and the lists that name items, read after access has gone.
#include <functional>
#include <memory>

#include "board_fixture.h"
#include "live_stream.h"

namespace velora::testing {
namespace {

// Two computers for the editor's two sessions. device_id matches on the last six characters, so
// kHere is found by "e-0001", which kOther, ending in "er-002", does not share.
constexpr const char* kHere = "dev-ending-here-0001";
constexpr const char* kOther = "dev-ending-other-002";

class TeamStreamEndings : public BoardTest {
 protected:
  // The signed-in user's id, or an empty string when the reply has none.
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  // A new login on each call, so two calls with different devices give two separate sessions of
  // the same person.
  std::string session_on(const std::string& role, const char* device) {
    const Reply r = login(email(role), password(role), device);
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("token", "");
  }
  // The administrator's id for the computer whose fingerprint ends with `tail` (the list shows
  // the last six characters).
  std::string device_id(const std::string& tail) {
    const Reply r = call("GET", "/api/devices", nullptr, tok("owner"));
    for (const Json& d : r.body["devices"]) {
      if (d.value("fingerprint_hint", "").ends_with(tail)) return d.value("id", "");
    }
    // Records a failure and answers an empty id when no listed device matches.
    ADD_FAILURE() << "no device " << tail;
    return "";
  }
  std::unique_ptr<LiveStream> open(const std::string& path, const std::string& token) {
    auto s = std::make_unique<LiveStream>(server(), ticketed(server(), path, token));
    // A stream that fails to open fails the test with its text, but is still returned.
    EXPECT_TRUE(s->opened()) << path << ": " << s->text();
    return s;
  }
  // Whether the stream still carries the user's events.
  bool carries(LiveStream& s, const std::string& user_id) {
    // A ping is emitted for the user through the test hook; hearing it shows this stream still
    // receives that user's events.
    call("POST", "/__test/emit",
         Json{{"user_id", user_id}, {"event", "ping"}, {"data", {{"n", 1}}}});
    return s.hears("event: ping");
  }
};

TEST_F(TeamStreamEndings, EveryStreamOfAnEndedSessionEnds) {
  struct Ending {
    const char* name;
    bool other_session_lives;  // the same person's session on another computer
    // Receives the token of the session on kHere and the token of the one on kOther.
    std::function<void(const std::string& here, const std::string& other)> end;
  };
  // Sign-out, sign-out of other devices, password change and the two computer endings end only the
  // kHere session. Suspension, reset and removal end the editor's sessions on both computers, so
  // the bystander's stream must end too.
  const Ending endings[] = {
      {"sign-out", true,
       [this](const std::string& here, const std::string&) {
         EXPECT_EQ(call("POST", "/api/auth/logout", Json::object(), here).status, 200);
       }},
      {"sign out other devices", true,
       [this](const std::string&, const std::string& other) {
         // Called from the kOther session, so the session it ends is the one on kHere.
         EXPECT_EQ(
             call("POST", "/api/account/sessions/revoke-others", Json::object(), other).status,
             200);
       }},
      {"suspension", false,
       [this](const std::string&, const std::string&) {
         EXPECT_EQ(
             as("owner", "PATCH", "/api/users/" + id_of("editor"), Json{{"status", "suspended"}})
                 .status,
             200);
       }},
      {"password change", true,
       [this](const std::string&, const std::string& other) {
         // Changed from the kOther session, which stays signed in while the kHere session ends.
         const Reply r = call("POST", "/api/account/password",
                              Json{{"current_password", password("editor")},
                                   {"new_password", "a fresh long password"}},
                              other);
         EXPECT_EQ(r.status, 200) << dump(r.body);
       }},
      {"administrator's reset", false,
       [this](const std::string&, const std::string&) {
         const Reply r = as("owner", "POST", "/api/users/" + id_of("editor") + "/reset-password",
                            Json{{"new_password", "a reset long password"}});
         EXPECT_EQ(r.status, 200) << dump(r.body);
       }},
      {"removal", false,
       [this](const std::string&, const std::string&) {
         const Reply r =
             as("owner", "POST", "/api/admin/users/" + id_of("editor") + "/remove", Json::object());
         EXPECT_EQ(r.status, 200) << dump(r.body);
       }},
      {"computer revoked", true,
       [this](const std::string&, const std::string&) {
         // The tail "e-0001" picks the kHere computer and leaves kOther's session in place.
         EXPECT_EQ(
             as("owner", "POST", "/api/devices/" + device_id("e-0001") + "/revoke", Json::object())
                 .status,
             200);
       }},
      {"computer wiped", true,
       [this](const std::string&, const std::string&) {
         EXPECT_EQ(
             as("owner", "POST", "/api/devices/" + device_id("e-0001") + "/wipe", Json::object())
                 .status,
             200);
       }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    // Each ending changes the editor's account or computers, so the fixture team is reset first.
    // This also empties the cached tokens.
    SetUp();
    const std::string board = make_board("owner");
    const std::string user = id_of("editor");
    const std::string here = session_on("editor", kHere);
    const std::string other = session_on("editor", kOther);
    // One stream of each kind, all on the kHere session, while the bystander listens on kOther.
    const std::string paths[] = {"/api/notifications/events", "/api/chat/events",
                                 "/api/boards/" + board + "/events"};
    std::vector<std::unique_ptr<LiveStream>> mine;
    for (const std::string& p : paths) mine.push_back(open(p, here));
    auto bystander = open("/api/notifications/events", other);

    e.end(here, other);
    // The session itself must be gone, not only its streams.
    EXPECT_EQ(call("GET", "/api/auth/me", nullptr, here).status, 401);
    for (size_t i = 0; i < mine.size(); ++i) EXPECT_TRUE(mine[i]->ends()) << paths[i];
    if (e.other_session_lives) {
      // A surviving session is checked by delivering a fresh event, not just by staying open, so a
      // stream left open but no longer fed fails.
      EXPECT_TRUE(carries(*bystander, user));
    } else {
      EXPECT_TRUE(bystander->ends());
    }
  }
}

TEST_F(TeamStreamEndings, ASessionOverTwelveStreamsLosesItsOldest) {
  const std::string mine = tok("editor");
  const std::string other = session_on("editor", kOther);
  // Opened first and on another session, so it must not count toward the bound on `mine`.
  auto others = open("/api/notifications/events", other);
  std::vector<std::unique_ptr<LiveStream>> streams;
  for (int i = 0; i < 12; ++i) streams.push_back(open("/api/notifications/events", mine));
  // Twelve notification streams reach the bound, and a thirteenth of another kind still pushes out
  // the first. The bound counts all of a session's streams together.
  auto thirteenth = open("/api/chat/events", mine);
  EXPECT_TRUE(streams[0]->ends());
  // The others, and the other session's, carry on.
  const std::string user = id_of("editor");
  // Index 0 is skipped, being the stream that was ended.
  for (size_t i = 1; i < streams.size(); ++i) EXPECT_TRUE(carries(*streams[i], user)) << i;
  EXPECT_TRUE(carries(*others, user));
}

TEST_F(TeamStreamEndings, ABoardStreamEndsWhenItsReaderLosesTheBoard) {
  const std::string editor = id_of("editor");
  // A private board the editor reads only through its added membership, so deleting that
  // membership takes away the access.
  auto private_board = [&] {
    const std::string id = make_board("owner", "private");
    EXPECT_EQ(as("owner", "POST", "/api/boards/" + id + "/members",
                 Json{{"user_id", editor}, {"role", "editor"}})
                  .status,
              200);
    return id;
  };
  // Taken off the board.
  {
    const std::string id = private_board();
    auto s = open("/api/boards/" + id + "/events", tok("editor"));
    auto owners = open("/api/boards/" + id + "/events", tok("owner"));
    EXPECT_EQ(as("owner", "DELETE", "/api/boards/" + id + "/members/" + editor).status, 200);
    EXPECT_TRUE(s->ends());
    // The owner's stream on the same board stays open, so only the reader who lost access is cut
    // off.
    EXPECT_TRUE(owners->open_now());
  }
  // Out of the board's workspace.
  {
    const Reply ws =
        as("owner", "POST", "/api/workspaces", Json{{"name", "Studio"}, {"visibility", "private"}});
    ASSERT_EQ(ws.status, 200) << dump(ws.body);
    const std::string space = ws.body.value("id", "");
    ASSERT_EQ(as("owner", "POST", "/api/workspaces/" + space + "/members",
                 Json{{"user_id", editor}, {"role", "editor"}})
                  .status,
              200);
    // The editor was added only to the workspace, not to this board, so access comes through the
    // workspace.
    const Reply b = as("owner", "POST", "/api/boards",
                       Json{{"name", "Studio plan"}, {"workspace_id", space}, {"seed", false}});
    ASSERT_EQ(b.status, 200) << dump(b.body);
    const std::string id = b.body.value("id", "");
    auto s = open("/api/boards/" + id + "/events", tok("editor"));
    EXPECT_EQ(as("owner", "DELETE", "/api/workspaces/" + space + "/members/" + editor).status, 200);
    EXPECT_TRUE(s->ends());
  }
  // The board deleted: every reader's stream ends, the deleter's too.
  {
    const std::string id = make_board("owner");
    const std::string kept = make_board("owner", "workspace", false, "Kept");
    auto s = open("/api/boards/" + id + "/events", tok("editor"));
    auto owners = open("/api/boards/" + id + "/events", tok("owner"));
    // A stream on another board must keep going, so deletion ends only the deleted board's
    // streams.
    auto elsewhere = open("/api/boards/" + kept + "/events", tok("editor"));
    EXPECT_EQ(as("owner", "DELETE", "/api/boards/" + id).status, 200);
    EXPECT_TRUE(s->ends());
    EXPECT_TRUE(owners->ends());
    EXPECT_TRUE(elsewhere->open_now());
  }
}

TEST_F(TeamStreamEndings, MentionsAndTaskLinksShowOnlyBoardsStillReadable) {
  const std::string editor = id_of("editor");
  const std::string id = make_board("owner", "private", true, "Secret launch");
  ASSERT_EQ(as("owner", "POST", "/api/boards/" + id + "/members",
               Json{{"user_id", editor}, {"role", "editor"}})
                .status,
            200);
  const std::string item = add_item(id, "Hidden item");
  const Reply said = as("owner", "POST", "/api/items/" + item + "/comments",
                        Json{{"body", "The secret figure is 42"}, {"mentions", {editor}}});
  ASSERT_EQ(said.status, 200) << dump(said.body);
  // The link label repeats the item's name, so the later absence of "Hidden item" from the task
  // list shows the label is hidden along with the link.
  const Reply task = as("owner", "POST", "/api/tasks",
                        Json{{"assignee_id", editor},
                             {"title", "Check this"},
                             {"board_id", id},
                             {"item_id", item},
                             {"link_label", "Secret launch › Hidden item"}});
  ASSERT_EQ(task.status, 200) << dump(task.body);
  const auto tasks = [&] { return dump(as("editor", "GET", "/api/tasks").body); };
  EXPECT_NE(tasks().find("Hidden item"), std::string::npos);
  const auto mentions = [&] { return as("editor", "GET", "/api/comments/mentions").body; };
  Json before = mentions();
  ASSERT_EQ(before["mentions"].size(), 1u) << dump(before);
  EXPECT_EQ(before["mentions"][0]["item_name"], "Hidden item");
  EXPECT_EQ(before["unread"], 1);

  EXPECT_EQ(as("owner", "DELETE", "/api/boards/" + id + "/members/" + editor).status, 200);
  const Json after = mentions();
  // After removal the mention leaves both the list and the unread count. The task stays listed by
  // its title; only what names the board's item is hidden.
  EXPECT_EQ(after["mentions"], Json::array()) << dump(after);
  EXPECT_EQ(after["unread"], 0);
  const std::string listed = tasks();
  EXPECT_EQ(listed.find("Hidden item"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Check this"), std::string::npos) << listed;

  // Back on the board, the mention shows again.
  ASSERT_EQ(as("owner", "POST", "/api/boards/" + id + "/members",
               Json{{"user_id", editor}, {"role", "viewer"}})
                .status,
            200);
  // Rejoining as a viewer is enough, so the mention follows read access, not the editing role.
  EXPECT_EQ(mentions()["mentions"].size(), 1u);
}

}  // namespace
}  // namespace velora::testing
