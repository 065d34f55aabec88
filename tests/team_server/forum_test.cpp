// The forum's routes over HTTP: threads, replies, votes, polls, moderation and the company's
// forum policy, each refusal proved against the server itself.
#include <map>

#include "team_fixture.h"

namespace velora::testing {
namespace {

class TeamForum : public TeamServerTest {
 protected:
  // `extra` is merged over the default title and body, so a test may replace either or add a
  // category or poll; a failed create records a failure and returns an empty id.
  std::string new_thread(const std::string& role, const Json& extra = Json::object()) {
    Json body{{"title", "Quarterly plans"}, {"body", "<p>Let us talk</p>"}};
    body.update(extra);
    const Reply r = as(role, "POST", "/api/nexa/threads", body);
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  std::string reply(const std::string& role, const std::string& thread,
                    const std::string& body = "A reply") {
    const Reply r =
        as(role, "POST", "/api/nexa/threads/" + thread + "/posts", Json{{"body", body}});
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  void policy(const Json& changes) {
    ASSERT_EQ(as("admin", "PATCH", "/api/admin/policy", changes).status, 200);
  }
};

TEST_F(TeamForum, ThreadsListPreviewFilterAndOrderWithTimesInSeconds) {
  // Three hundred characters inside markup, so the preview checked below shows both stripping and
  // cutting.
  const std::string long_body = "<p>" + std::string(300, 'x') + "</p>";
  const std::string a = new_thread("editor", {{"category", "help"}, {"body", long_body}});
  // Padding and an empty category, to show the title trimmed and the category falling back to
  // `"general"`.
  const std::string b = new_thread("viewer", {{"title", "  Lunch  "}, {"category", ""}});
  const std::string c = new_thread("admin", {{"category", "projects"}});
  ASSERT_EQ(
      as("editor", "POST", "/api/nexa/vote", {{"kind", "thread"}, {"id", b}, {"value", 1}}).status,
      200);
  ASSERT_EQ(as("admin", "PATCH", "/api/nexa/threads/" + a + "/moderate", {{"pinned", true}}).status,
            200);

  Reply r = as("viewer", "GET", "/api/nexa/threads");
  ASSERT_EQ(r.status, 200);
  const Json& list = r.body["threads"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], a);  // pinned first
  // The preview is the text without its tags, cut to 240 characters.
  EXPECT_EQ(list[0]["preview"], std::string(240, 'x'));
  EXPECT_EQ(list[0]["category"], "help");
  EXPECT_EQ(list[0]["pinned"], true);
  const int64_t created = list[0]["created_at"];
  // A value under 10^12 rules out a millisecond timestamp of any current time, so times are in
  // seconds.
  EXPECT_LT(created, 1'000'000'000'000);
  EXPECT_NEAR(created, server_now_s(), 5);

  r = as("viewer", "GET", "/api/nexa/threads?sort=top");
  // Under `sort=top`, the pinned thread, with score 0, still leads the one voted up to 1.
  EXPECT_EQ(r.body["threads"][0]["id"], a);
  EXPECT_EQ(r.body["threads"][1]["id"], b);  // the one voted up
  EXPECT_EQ(r.body["threads"][1]["title"], "Lunch");
  EXPECT_EQ(r.body["threads"][1]["category"], "general");
  EXPECT_EQ(r.body["threads"][1]["score"], 1);

  r = as("viewer", "GET", "/api/nexa/threads?category=projects");
  ASSERT_EQ(r.body["threads"].size(), 1u);
  EXPECT_EQ(r.body["threads"][0]["id"], c);
}

TEST_F(TeamForum, ThreadReadsWholeWithRepliesVotesAndEdits) {
  const std::string t = new_thread("editor");
  const std::string p = reply("viewer", t, "<b>Agreed</b>");
  ASSERT_EQ(
      as("editor", "POST", "/api/nexa/vote", {{"kind", "post"}, {"id", p}, {"value", -1}}).status,
      200);

  // Surrounding spaces are sent so that the stored body shows them trimmed.
  ASSERT_EQ(as("viewer", "PATCH", "/api/nexa/posts/" + p, {{"body", "  Agreed, mostly  "}}).status,
            200);
  ASSERT_EQ(as("editor", "PATCH", "/api/nexa/threads/" + t, {{"body", "<p>Edited</p>"}}).status,
            200);

  Reply r = as("editor", "GET", "/api/nexa/threads/" + t);
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // A PATCH without a title keeps the old one; only the body changes.
  EXPECT_EQ(r.body["title"], "Quarterly plans");  // no title sent: kept
  EXPECT_EQ(r.body["body"], "<p>Edited</p>");
  EXPECT_TRUE(r.body["edited_at"].is_number());
  EXPECT_TRUE(r.body["poll"].is_null());
  EXPECT_EQ(r.body["replies"], 1);
  ASSERT_EQ(r.body["posts"].size(), 1u);
  const Json& post = r.body["posts"][0];
  EXPECT_EQ(post["body"], "Agreed, mostly");
  EXPECT_EQ(post["score"], -1);
  // `my_vote` belongs to whoever reads: the editor voted −1, and the viewer, who did not vote,
  // sees 0 below.
  EXPECT_EQ(post["my_vote"], -1);
  EXPECT_LT(post["edited_at"].get<int64_t>(), 1'000'000'000'000);
  EXPECT_EQ(as("viewer", "GET", "/api/nexa/threads/" + t).body["posts"][0]["my_vote"], 0);
}

TEST_F(TeamForum, OneVotePerPersonAndZeroTakesItBack) {
  const std::string t = new_thread("editor");
  const auto vote = [&](const std::string& role, int value) {
    return as(role, "POST", "/api/nexa/vote", {{"kind", "thread"}, {"id", t}, {"value", value}});
  };
  const struct {
    const char* role;
    int value;
    int score;
    int mine;
  } steps[] = {{"editor", 1, 1, 1},   {"editor", 1, 1, 1}, {"viewer", 1, 2, 1},
               {"editor", -1, 0, -1}, {"editor", 0, 1, 0}, {"viewer", 0, 0, 0}};
  for (const auto& s : steps) {
    const Reply r = vote(s.role, s.value);
    ASSERT_EQ(r.status, 200) << dump(r.body);
    EXPECT_EQ(r.body["score"], s.score) << s.role << " " << s.value;
    EXPECT_EQ(r.body["my_vote"], s.mine);
  }
  // Refused with 400: a value outside −1..1, an unknown kind, and a number sent as a string.
  for (const Json& bad : {Json{{"kind", "thread"}, {"id", t}, {"value", 2}},
                          Json{{"kind", "reply"}, {"id", t}, {"value", 1}},
                          Json{{"kind", "thread"}, {"id", t}, {"value", "1"}}}) {
    EXPECT_EQ(as("editor", "POST", "/api/nexa/vote", bad).status, 400) << dump(bad);
  }
  // A valid kind with the id of a thread finds no post, so 404 rather than 400.
  EXPECT_EQ(
      as("editor", "POST", "/api/nexa/vote", {{"kind", "post"}, {"id", t}, {"value", 1}}).status,
      404);
}

TEST_F(TeamForum, PollsCountVotersAndKeepToTheirKind) {
  const std::string one = new_thread(
      "editor", {{"poll", {{"multi", false}, {"options", {"Yes", " yes ", "No", "  "}}}}});
  Reply r = as("viewer", "GET", "/api/nexa/threads/" + one);
  Json poll = r.body["poll"];
  ASSERT_EQ(poll["options"].size(), 2u);  // "Yes" and "yes" are one answer
  EXPECT_EQ(poll["options"][0]["label"], "Yes");
  EXPECT_EQ(poll["my_choices"], false);
  const std::string yes = poll["options"][0]["id"];
  const std::string no = poll["options"][1]["id"];
  const std::string path = "/api/nexa/threads/" + one + "/poll";

  // Two options in a single-choice poll are refused.
  EXPECT_EQ(as("viewer", "POST", path, {{"option_ids", {yes, no}}}).status, 400);
  r = as("viewer", "POST", path, {{"option_ids", {yes}}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  r = as("editor", "POST", path, {{"option_ids", {yes}}});
  r = as("viewer", "POST", path, {{"option_ids", {no}}});  // a new choice replaces the old
  poll = r.body["poll"];
  // Two voters: the editor on Yes and the viewer, whose No replaced its Yes, so Yes has one vote.
  EXPECT_EQ(poll["voters"], 2);
  EXPECT_EQ(poll["my_choices"], true);
  EXPECT_EQ(poll["options"][0]["votes"], 1);
  EXPECT_EQ(poll["options"][0]["mine"], false);
  EXPECT_EQ(poll["options"][1]["mine"], true);
  // An empty choice withdraws the viewer's vote, leaving one voter.
  r = as("viewer", "POST", path, {{"option_ids", Json::array()}});
  EXPECT_EQ(r.body["poll"]["voters"], 1);
  EXPECT_EQ(r.body["poll"]["my_choices"], false);

  const std::string many =
      new_thread("editor", {{"poll", {{"multi", true}, {"options", {"A", "B", "C"}}}}});
  const Json opts = as("viewer", "GET", "/api/nexa/threads/" + many).body["poll"]["options"];
  // A multiple-choice poll takes two options from one person, who still counts as one voter.
  r = as("viewer", "POST", "/api/nexa/threads/" + many + "/poll",
         {{"option_ids", {opts[0]["id"], opts[2]["id"]}}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["poll"]["voters"], 1);
  EXPECT_EQ(r.body["poll"]["options"][2]["votes"], 1);
  // An option of another poll, and a thread without a poll.
  EXPECT_EQ(
      as("viewer", "POST", "/api/nexa/threads/" + many + "/poll", {{"option_ids", {yes}}}).status,
      400);
  EXPECT_EQ(as("viewer", "POST", "/api/nexa/threads/" + new_thread("editor") + "/poll",
               {{"option_ids", Json::array()}})
                .status,
            404);
}

TEST_F(TeamForum, NewThreadsAndRepliesAreChecked) {
  const struct {
    Json body;
    const char* error;
  } refused[] = {
      {{{"title", "  "}, {"body", "x"}}, "Give the thread a title."},
      {{{"title", std::string(161, 't')}, {"body", "x"}}, "One of the fields is too long."},
      {{{"title", "T"}, {"body", " \n "}}, "Write something in the first post."},
      {{{"title", "T"}, {"body", "x"}, {"category", "random"}},
       "Choose one of the forum's categories."},
      {{{"title", "T"}, {"body", "x"}, {"poll", {{"options", {"Yes", "YES"}}}}},
       "A poll needs between 2 and 10 different options."},
      {{{"title", "T"},
        {"body", "x"},
        {"poll", {{"options", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}}}}},
       "A poll needs between 2 and 10 different options."},
  };
  for (const auto& c : refused) {
    const Reply r = as("editor", "POST", "/api/nexa/threads", c.body);
    EXPECT_EQ(r.status, 400) << dump(c.body);
    EXPECT_EQ(r.body["error"], c.error);
  }
  const std::string t = new_thread("editor");
  Reply r = as("editor", "POST", "/api/nexa/threads/" + t + "/posts", {{"body", " "}});
  EXPECT_EQ(r.body["error"], "Write a reply first.");
  r = as("editor", "POST", "/api/nexa/threads/missing/posts", {{"body", "x"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["error"], "That thread no longer exists.");
  // No session at all is refused as unauthenticated.
  EXPECT_EQ(call("GET", "/api/nexa/threads").status, 401);
}

TEST_F(TeamForum, PolicyLocksAndTheEditWindowAreEnforced) {
  const std::string t = new_thread("editor");
  const std::string p = reply("viewer", t);

  // The policy limits who starts threads; the reply below shows replies stay open to everyone.
  policy({{"forum_who_can_post", "admins"}});
  Reply r = as("editor", "POST", "/api/nexa/threads", {{"title", "T"}, {"body", "x"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "Only administrators can start threads in this forum.");
  EXPECT_EQ(as("admin", "POST", "/api/nexa/threads", {{"title", "T"}, {"body", "x"}}).status, 200);
  EXPECT_EQ(as("owner", "POST", "/api/nexa/threads", {{"title", "T"}, {"body", "x"}}).status, 200);
  reply("viewer", t, "Replies stay open to everyone");

  ASSERT_EQ(as("admin", "PATCH", "/api/nexa/threads/" + t + "/moderate", {{"locked", true}}).status,
            200);
  r = as("viewer", "POST", "/api/nexa/threads/" + t + "/posts", {{"body", "More"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "This thread is locked.");

  policy({{"forum_edit_minutes", 5}});
  EXPECT_EQ(as("viewer", "PATCH", "/api/nexa/posts/" + p, {{"body", "in time"}}).status, 200);
  // The test clock moves 2 seconds past the 5 minutes, so both the post and the thread are out of
  // the window.
  ASSERT_EQ(call("POST", "/__test/clock", {{"advance_ms", 5 * 60'000 + 2'000}}).status, 200);
  r = as("viewer", "PATCH", "/api/nexa/posts/" + p, {{"body", "too late"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "The time for editing this post has passed.");
  r = as("editor", "PATCH", "/api/nexa/threads/" + t, {{"body", "too late"}});
  EXPECT_EQ(r.status, 403);
  // Zero minutes removes the limit rather than forbidding all edits.
  policy({{"forum_edit_minutes", 0}});
  EXPECT_EQ(as("viewer", "PATCH", "/api/nexa/posts/" + p, {{"body", "no limit"}}).status, 200);

  // Only the author edits, whoever else may remove.
  r = as("admin", "PATCH", "/api/nexa/posts/" + p, {{"body", "rewritten"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "Only the author can change this post.");
  // An edited title is checked as on creation, so a blank one is refused.
  EXPECT_EQ(as("viewer", "PATCH", "/api/nexa/threads/" + t, {{"title", " "}, {"body", "x"}})
                .body["error"],
            "Give the thread a title.");
}

TEST_F(TeamForum, ASwitchedOffForumRefusesEveryRoute) {
  const std::string t = new_thread("editor");
  const std::string p = reply("editor", t);
  // The switch is refused by every route, reads included, and even for the owner.
  policy({{"forum_enabled", false}});
  const struct {
    const char* method;
    std::string path;
    Json body;
  } routes[] = {
      {"GET", "/api/nexa/threads", nullptr},
      {"POST", "/api/nexa/threads", {{"title", "T"}, {"body", "x"}}},
      {"GET", "/api/nexa/threads/" + t, nullptr},
      {"PATCH", "/api/nexa/threads/" + t, {{"body", "x"}}},
      {"DELETE", "/api/nexa/threads/" + t, nullptr},
      {"POST", "/api/nexa/threads/" + t + "/posts", {{"body", "x"}}},
      {"PATCH", "/api/nexa/threads/" + t + "/moderate", {{"pinned", true}}},
      {"POST", "/api/nexa/threads/" + t + "/poll", {{"option_ids", Json::array()}}},
      {"PATCH", "/api/nexa/posts/" + p, {{"body", "x"}}},
      {"DELETE", "/api/nexa/posts/" + p, nullptr},
      {"POST", "/api/nexa/vote", {{"kind", "thread"}, {"id", t}, {"value", 1}}},
  };
  for (const auto& route : routes) {
    const Reply r = as("owner", route.method, route.path, route.body);
    EXPECT_EQ(r.status, 403) << route.method << " " << route.path;
    EXPECT_EQ(r.body["error"], "The forum is switched off for this company.");
  }
  policy({{"forum_enabled", true}});
  // Switching back shows the threads and posts were kept, not removed.
  EXPECT_EQ(as("viewer", "GET", "/api/nexa/threads/" + t).body["posts"].size(), 1u);
}

TEST_F(TeamForum, ModeratorsPinLockAndRemoveButAuthorsRemoveOnlyTheirOwn) {
  const std::string t = new_thread("owner");
  const std::string mine = reply("viewer", t, "mine");
  const std::string theirs = reply("owner", t, "theirs");
  const std::string editor_id = call("GET", "/api/auth/me", nullptr, tok("editor")).body["id"];

  Reply r = as("editor", "PATCH", "/api/nexa/threads/" + t + "/moderate", {{"pinned", true}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "Only a community moderator can do that.");
  // A plain member may remove only its own posts.
  EXPECT_EQ(as("viewer", "DELETE", "/api/nexa/posts/" + theirs).status, 403);
  EXPECT_EQ(as("viewer", "DELETE", "/api/nexa/posts/" + mine).status, 200);

  // Only owners and administrators appoint moderators.
  EXPECT_EQ(
      as("editor", "POST", "/api/nexa/forum-admins", {{"user_id", editor_id}, {"allowed", true}})
          .status,
      403);
  EXPECT_EQ(
      as("admin", "POST", "/api/nexa/forum-admins", {{"user_id", "nobody"}, {"allowed", true}})
          .status,
      404);
  r = as("admin", "POST", "/api/nexa/forum-admins", {{"user_id", editor_id}, {"allowed", true}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // Viewers may read the moderator list, which holds the editor alone.
  EXPECT_EQ(as("viewer", "GET", "/api/nexa/forum-admins").body["admins"],
            Json::array({{{"user_id", editor_id}}}));

  // Pinning and locking are set together in one call.
  r = as("editor", "PATCH", "/api/nexa/threads/" + t + "/moderate",
         {{"pinned", true}, {"locked", true}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["pinned"], true);
  EXPECT_EQ(r.body["locked"], true);
  EXPECT_EQ(as("editor", "DELETE", "/api/nexa/posts/" + theirs).status, 200);
  EXPECT_EQ(as("editor", "DELETE", "/api/nexa/threads/" + t).status, 200);
  EXPECT_EQ(as("editor", "GET", "/api/nexa/threads/" + t).status, 404);

  // The owner takes the role back, after which the editor can no longer remove others' threads,
  // while the author still removes its own.
  ASSERT_EQ(
      as("owner", "POST", "/api/nexa/forum-admins", {{"user_id", editor_id}, {"allowed", false}})
          .status,
      200);
  const std::string next = new_thread("viewer");
  EXPECT_EQ(as("editor", "DELETE", "/api/nexa/threads/" + next).status, 403);
  EXPECT_EQ(as("viewer", "DELETE", "/api/nexa/threads/" + next).status, 200);
}

}  // namespace
}  // namespace velora::testing
