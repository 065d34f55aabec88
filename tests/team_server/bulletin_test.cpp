// Announcements, tasks, item comments and notifications on the team server over HTTP: who may
// post and see what, what each write leaves for the people it concerns, and the refusals.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace velora::testing {
namespace {

// Helpers shared by the tests: they resolve a role's user id and fetch each role's notifications
// and tasks, and send_task creates a task between two roles.
class TeamBulletin : public BoardTest {
 protected:
  // Reads the caller's own record from /api/auth/me; the result is an empty string when the reply
  // has no id.
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body.value("id", "");
  }
  // Returns the whole body, with both items and unread; the EXPECT lets a test continue after a
  // bad status.
  Json notes(const std::string& role) {
    const Reply r = call("GET", "/api/notifications", nullptr, tok(role));
    EXPECT_EQ(r.status, 200);
    return r.body;
  }
  Json tasks(const std::string& role) {
    return call("GET", "/api/tasks", nullptr, tok(role)).body["tasks"];
  }
  // The assignee is named by user id, looked up through id_of; priority "crit" reads back as
  // "critical". An empty string is returned when creation fails.
  std::string send_task(const std::string& from, const std::string& to,
                        const std::string& title = "Draft the brief") {
    const Reply r =
        call("POST", "/api/tasks",
             Json{{"title", title}, {"assignee_id", id_of(to)}, {"priority", "crit"}}, tok(from));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
};

TEST_F(TeamBulletin, OnlyOwnersAndAdminsPostAndEveryoneAcknowledgesOnce) {
  const Json post{{"title", "Town hall"}, {"body", "<b>Thursday</b>"},
                  {"kind", "event"},      {"event_at", 1'900'000'000'000},
                  {"ack_required", true}, {"show_banner", true}};
  // Editor and viewer are both refused, and the list tells each of them can_post is false.
  for (const std::string role : {"editor", "viewer"}) {
    const Reply r = call("POST", "/api/announcements", post, tok(role));
    EXPECT_EQ(r.status, 403) << role;
    EXPECT_FALSE(call("GET", "/api/announcements", nullptr, tok(role)).body["can_post"]);
  }
  const Reply made = call("POST", "/api/announcements", post, tok("admin"));
  ASSERT_EQ(made.status, 200) << dump(made.body);
  const std::string id = made.body["id"];

  // Two acknowledgements by the same viewer both succeed, but the count below stays at 1.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(
        call("POST", "/api/announcements/" + id + "/ack", Json::object(), tok("viewer")).status,
        200);
  }
  const Json seen = call("GET", "/api/announcements", nullptr, tok("viewer")).body;
  ASSERT_EQ(seen["announcements"].size(), 1u);
  const Json& a = seen["announcements"][0];
  // The HTML in the body comes back as the same string, without being stripped or escaped.
  EXPECT_EQ(a["body"], "<b>Thursday</b>");  // text, kept as written
  EXPECT_EQ(a["kind"], "event");
  EXPECT_EQ(a["ack_count"], 1);
  EXPECT_TRUE(a["acked"]);
  EXPECT_TRUE(a["read"]);
  EXPECT_TRUE(a["show_banner"]);
  EXPECT_GE(seen["members"].get<int>(), 4);

  // Others read it as unread until they mark it; a member cannot change or delete it.
  EXPECT_FALSE(
      call("GET", "/api/announcements", nullptr, tok("editor")).body["announcements"][0]["read"]);
  // Reading is tracked per person: the viewer's acknowledgement marked it read for the viewer
  // only, and the editor must mark it separately.
  ASSERT_EQ(call("POST", "/api/announcements/" + id + "/read", Json{{"read", true}}, tok("editor"))
                .status,
            200);
  EXPECT_TRUE(
      call("GET", "/api/announcements", nullptr, tok("editor")).body["announcements"][0]["read"]);
  // Sending an existing id to the create route counts as an edit, and edits by members are
  // refused.
  EXPECT_EQ(
      call("POST", "/api/announcements", Json{{"id", id}, {"title", "Mine now"}}, tok("editor"))
          .status,
      403);
  EXPECT_EQ(call("DELETE", "/api/announcements/" + id, nullptr, tok("editor")).status, 403);

  // An edit keeps its id and its acknowledgements; an unknown kind is a notice.
  ASSERT_EQ(call("POST", "/api/announcements",
                 Json{{"id", id}, {"title", "Town hall moved"}, {"kind", "party"}}, tok("owner"))
                .status,
            200);
  // After the owner's edit the same single announcement remains, "party" is stored as "notice",
  // and the viewer's acknowledgement is still counted.
  const Json after = call("GET", "/api/announcements", nullptr, tok("owner")).body["announcements"];
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["title"], "Town hall moved");
  EXPECT_EQ(after[0]["kind"], "notice");
  EXPECT_EQ(after[0]["ack_count"], 1);

  // A whitespace-only title is 400, acking an unknown id is 404, and with no token the list itself
  // is 401.
  EXPECT_EQ(call("POST", "/api/announcements", Json{{"title", "  "}}, tok("owner")).status, 400);
  EXPECT_EQ(call("POST", "/api/announcements/nope/ack", Json::object(), tok("viewer")).status, 404);
  ASSERT_EQ(call("DELETE", "/api/announcements/" + id, nullptr, tok("owner")).status, 200);
  EXPECT_TRUE(
      call("GET", "/api/announcements", nullptr, tok("viewer")).body["announcements"].empty());
  EXPECT_EQ(call("GET", "/api/announcements").status, 401);
}

TEST_F(TeamBulletin, ATaskIsSeenAndChangedOnlyByItsTwoPeople) {
  // The editor creates the task and the viewer is its assignee; they are the two people of the
  // title.
  const std::string id = send_task("editor", "viewer");
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(tasks("viewer").size(), 1u);
  EXPECT_EQ(tasks("viewer")[0]["priority"], "critical");
  // Creator and assignee see the same creator_name, so both views of the task name the same
  // author.
  EXPECT_EQ(tasks("viewer")[0]["creator_name"], tasks("editor")[0]["creator_name"]);

  // A third person neither sees nor touches it, nor learns that it exists.
  EXPECT_TRUE(tasks("admin").empty());
  // Each entry is a request by the admin, who is neither creator nor assignee of the task.
  struct Case {
    const char* method;
    std::string path;
    Json body;
  };
  // This covers reading and posting updates, completing, deleting, and rewriting through the
  // create route with the task's id.
  const std::vector<Case> refused = {
      {"GET", "/api/tasks/" + id + "/updates", nullptr},
      {"POST", "/api/tasks/" + id + "/updates", Json{{"body", "Hi"}}},
      {"POST", "/api/tasks/" + id + "/complete", Json{{"done", true}}},
      {"DELETE", "/api/tasks/" + id, nullptr},
      {"POST", "/api/tasks", Json{{"id", id}, {"title", "Taken"}, {"status", "done"}}},
  };
  for (const Case& c : refused) {
    // Every refusal is 404 rather than 403, so the admin cannot learn that the task exists.
    EXPECT_EQ(call(c.method, c.path, c.body, tok("admin")).status, 404) << c.method << c.path;
  }
  // The refused rewrite left title and status untouched.
  EXPECT_EQ(tasks("editor")[0]["title"], "Draft the brief");
  EXPECT_EQ(tasks("editor")[0]["status"], "open");

  // The assignee moves it along but cannot rewrite or delete it.
  ASSERT_EQ(call("POST", "/api/tasks",
                 Json{{"id", id}, {"title", "Renamed"}, {"status", "working"}}, tok("viewer"))
                .status,
            200);
  // The assignee's request succeeds, but only its status is applied; the title stays as the
  // creator wrote it.
  EXPECT_EQ(tasks("editor")[0]["title"], "Draft the brief");
  EXPECT_EQ(tasks("editor")[0]["status"], "working");
  // The assignee, who can see the task, gets 403 on delete rather than the outsider's 404.
  EXPECT_EQ(call("DELETE", "/api/tasks/" + id, nullptr, tok("viewer")).status, 403);

  ASSERT_EQ(
      call("POST", "/api/tasks/" + id + "/complete", Json{{"done", true}}, tok("viewer")).status,
      200);
  // Completing sets status to done and stamps completed_at; reopening by the creator below clears
  // it back to null.
  Json t = tasks("editor")[0];
  EXPECT_EQ(t["status"], "done");
  EXPECT_TRUE(t["completed_at"].is_number());
  ASSERT_EQ(
      call("POST", "/api/tasks/" + id + "/complete", Json{{"done", false}}, tok("editor")).status,
      200);
  t = tasks("viewer")[0];
  EXPECT_EQ(t["status"], "open");
  EXPECT_TRUE(t["completed_at"].is_null());

  // A whitespace-only title is 400 and an unknown assignee is 404.
  EXPECT_EQ(call("POST", "/api/tasks", Json{{"title", " "}}, tok("editor")).status, 400);
  EXPECT_EQ(
      call("POST", "/api/tasks", Json{{"title", "X"}, {"assignee_id", "ghost"}}, tok("editor"))
          .status,
      404);
  // The creator may delete it, and it then vanishes from the assignee's list too.
  ASSERT_EQ(call("DELETE", "/api/tasks/" + id, nullptr, tok("editor")).status, 200);
  EXPECT_TRUE(tasks("viewer").empty());
}

TEST_F(TeamBulletin, TaskAssignmentAndMentionsNotifyAndNotificationsReadAndClear) {
  const std::string id = send_task("editor", "viewer");
  // Assigning leaves the viewer one unread task_assigned notification whose body points at the
  // task as "task:" followed by its id.
  Json n = notes("viewer");
  ASSERT_EQ(n["items"].size(), 1u);
  EXPECT_EQ(n["unread"], 1);
  EXPECT_EQ(n["items"][0]["kind"], "task_assigned");
  EXPECT_EQ(n["items"][0]["body"], "task:" + id);
  EXPECT_TRUE(n["items"][0]["read_at"].is_null());
  // A task to oneself tells nobody.
  send_task("editor", "editor");
  // The editor had no notifications before, so this also shows that assigning to oneself adds
  // none.
  EXPECT_TRUE(notes("editor")["items"].empty());

  // Mentions reach the task's people only, never the writer.
  ASSERT_EQ(call("POST", "/api/tasks/" + id + "/updates",
                 Json{{"body", "@Ed done?"},
                      {"mentions", {id_of("editor"), id_of("admin"), id_of("viewer")}}},
                 tok("viewer"))
                .status,
            200);
  // Of the three people mentioned, only the creator is notified: the admin is not one of the
  // task's people and the viewer wrote the update.
  EXPECT_EQ(notes("editor")["items"][0]["kind"], "task_mention");
  EXPECT_TRUE(notes("admin")["items"].empty());
  // The viewer still holds only the assignment notification.
  EXPECT_EQ(notes("viewer")["items"].size(), 1u);
  const Json ups =
      call("GET", "/api/tasks/" + id + "/updates", nullptr, tok("editor")).body["updates"];
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0]["body"], "@Ed done?");
  // The editor now has two tasks, the one to the viewer and the one to themself; summing both
  // counts avoids depending on list order.
  EXPECT_EQ(
      tasks("editor")[1]["update_count"].get<int>() + tasks("editor")[0]["update_count"].get<int>(),
      1);
  // A whitespace-only update is 400.
  EXPECT_EQ(
      call("POST", "/api/tasks/" + id + "/updates", Json{{"body", "  "}}, tok("viewer")).status,
      400);

  // Read one, then clear read ones; someone else's notification reads as missing.
  send_task("owner", "viewer", "Second");
  // Two unread: the first assignment and "Second"; the editor's self-task earlier added none to
  // the viewer.
  n = notes("viewer");
  ASSERT_EQ(n["unread"], 2);
  const std::string first = n["items"][1]["id"];
  // Another user's notification id reads as 404, not 403.
  EXPECT_EQ(
      call("POST", "/api/notifications/" + first + "/read", Json::object(), tok("editor")).status,
      404);
  ASSERT_EQ(
      call("POST", "/api/notifications/" + first + "/read", Json::object(), tok("viewer")).status,
      200);
  EXPECT_EQ(notes("viewer")["unread"], 1);
  // Without all, clearing removes only read notifications: one here, leaving the unread one.
  Reply cleared = call("POST", "/api/notifications/clear", Json::object(), tok("viewer"));
  EXPECT_EQ(cleared.body["cleared"], 1);
  ASSERT_EQ(notes("viewer")["items"].size(), 1u);
  ASSERT_EQ(call("POST", "/api/notifications/read", Json::object(), tok("viewer")).status, 200);
  EXPECT_EQ(notes("viewer")["unread"], 0);
  // "Third" is unread and the older one is read; with all=true both are cleared, giving 2.
  send_task("owner", "viewer", "Third");
  cleared = call("POST", "/api/notifications/clear?all=true", Json::object(), tok("viewer"));
  EXPECT_EQ(cleared.body["cleared"], 2);
  EXPECT_TRUE(notes("viewer")["items"].empty());
}

TEST_F(TeamBulletin, CommentsThreadMentionResolveAndCount) {
  // Private and owned by "owner", so only members added below can see it.
  const std::string board = make_board("owner", "private");
  const std::string item = add_item(board, "Kick-off");
  // The editor becomes a member with the editor role; the viewer is never added.
  ASSERT_EQ(call("POST", "/api/boards/" + board + "/members",
                 Json{{"user_id", id_of("editor")}, {"role", "editor"}}, tok("owner"))
                .status,
            200);
  const std::string path = "/api/items/" + item + "/comments";

  // The editor can see the board and is told; the viewer cannot and comes back blocked.
  Reply r = call("POST", path,
                 Json{{"body", "@Ed Editor and @Vi please look"},
                      {"mentions", Json::array({id_of("editor"), id_of("viewer")})}},
                 tok("owner"));
  // The mention is sent either way, but the viewer, who cannot see the private board, is returned
  // in blocked_mentions.
  ASSERT_EQ(r.status, 200) << dump(r.body);
  const std::string top = r.body["id"];
  ASSERT_EQ(r.body["blocked_mentions"].size(), 1u);
  EXPECT_EQ(r.body["blocked_mentions"][0]["id"], id_of("viewer"));
  // The editor's mention carries the item name and the board id, which lets the list lead back to
  // the comment.
  Json m = call("GET", "/api/comments/mentions", nullptr, tok("editor")).body;
  ASSERT_EQ(m["mentions"].size(), 1u);
  EXPECT_EQ(m["unread"], 1);
  EXPECT_EQ(m["mentions"][0]["item_name"], "Kick-off");
  EXPECT_EQ(m["mentions"][0]["board_id"], board);
  // The blocked viewer receives no mention at all.
  EXPECT_TRUE(
      call("GET", "/api/comments/mentions", nullptr, tok("viewer")).body["mentions"].empty());
  ASSERT_EQ(call("POST", "/api/comments/mentions/read", Json::object(), tok("editor")).status, 200);
  EXPECT_EQ(call("GET", "/api/comments/mentions", nullptr, tok("editor")).body["unread"], 0);

  // A reply to a reply joins the thread.
  r = call("POST", path, Json{{"body", "On it"}, {"parent_id", top}}, tok("editor"));
  ASSERT_EQ(r.status, 200);
  const std::string reply = r.body["id"];
  // This reply answers a reply; the list below shows it stored with the top comment as parent, so
  // a thread stays one level deep.
  r = call("POST", path, Json{{"body", "Thanks"}, {"parent_id", reply}}, tok("owner"));
  ASSERT_EQ(r.status, 200);
  // A second top-level comment, which starts a thread of its own.
  const std::string second =
      call("POST", path, Json{{"body", "Another thread"}}, tok("owner")).body["id"];

  // Fetches the per-item counts from the board and picks out this item by its id.
  const auto counts = [&] {
    return call("GET", "/api/boards/" + board + "/comment-counts", nullptr, tok("owner"))
        .body["counts"][item];
  };
  // Four comments in all, but open counts only the two unresolved top-level threads, top and
  // second; replies do not count toward open.
  EXPECT_EQ(counts(), (Json{{"total", 4}, {"open", 2}}));

  Json list = call("GET", path, nullptr, tok("owner")).body["comments"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(find_by(list, "body", "Thanks")->at("parent_id"), top);
  // Both mentions are recorded on the comment, including the blocked one.
  EXPECT_EQ(find_by(list, "id", top)->at("mentions").size(), 2u);

  // Only the author edits; replies are not resolved; resolving narrows `open_only`.
  EXPECT_EQ(call("PATCH", "/api/comments/" + top, Json{{"body", "Mine"}}, tok("editor")).status,
            403);
  ASSERT_EQ(
      call("PATCH", "/api/comments/" + top, Json{{"body", "Please look"}}, tok("owner")).status,
      200);
  // Replies cannot be resolved (400); only the top comment of a thread can.
  EXPECT_EQ(
      call("POST", "/api/comments/" + reply + "/resolve", Json{{"resolved", true}}, tok("owner"))
          .status,
      400);
  // Resolving is open to the editor, who is not the author, unlike editing; open drops from 2 to
  // 1.
  ASSERT_EQ(
      call("POST", "/api/comments/" + top + "/resolve", Json{{"resolved", true}}, tok("editor"))
          .status,
      200);
  EXPECT_EQ(counts(), (Json{{"total", 4}, {"open", 1}}));
  // open_only leaves only the unresolved top-level comment, so neither the resolved thread nor its
  // replies are returned.
  list = call("GET", path + "?open_only=true", nullptr, tok("owner")).body["comments"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], second);
  list = call("GET", path, nullptr, tok("owner")).body["comments"];
  EXPECT_EQ(find_by(list, "id", top)->at("body"), "Please look");
  EXPECT_TRUE(find_by(list, "id", top)->at("edited_at").is_number());
  EXPECT_TRUE(find_by(list, "id", top)->at("resolved_at").is_number());

  // Deleting leaves a marker without its text; to a stranger the board does not exist.
  EXPECT_EQ(call("DELETE", "/api/comments/" + second, nullptr, tok("editor")).status, 403);
  // Deleting keeps the row with an empty body and a deleted_at stamp; it drops out of total,
  // giving 3, and out of open, giving 0.
  ASSERT_EQ(call("DELETE", "/api/comments/" + second, nullptr, tok("owner")).status, 200);
  list = call("GET", path, nullptr, tok("owner")).body["comments"];
  EXPECT_EQ(find_by(list, "id", second)->at("body"), "");
  EXPECT_TRUE(find_by(list, "id", second)->at("deleted_at").is_number());
  EXPECT_EQ(counts(), (Json{{"total", 3}, {"open", 0}}));
  // A deleted comment cannot be edited again: 409.
  EXPECT_EQ(call("PATCH", "/api/comments/" + second, Json{{"body", "Back"}}, tok("owner")).status,
            409);

  // To the viewer the private board's comments, posting and counts are all 404.
  EXPECT_EQ(call("GET", path, nullptr, tok("viewer")).status, 404);
  EXPECT_EQ(call("POST", path, Json{{"body", "Hi"}}, tok("viewer")).status, 404);
  EXPECT_EQ(call("GET", "/api/boards/" + board + "/comment-counts", nullptr, tok("viewer")).status,
            404);
  // A whitespace-only body is 400, and a parent_id naming no comment is 404.
  EXPECT_EQ(call("POST", path, Json{{"body", " "}}, tok("owner")).status, 400);
  EXPECT_EQ(call("POST", path, Json{{"body", "x"}, {"parent_id", "nope"}}, tok("owner")).status,
            404);
}

}  // namespace
}  // namespace velora::testing
