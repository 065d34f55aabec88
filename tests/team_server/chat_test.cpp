// Team chat over HTTP: the policy's switches, membership as the only way to read, who may
// delete, pages by seq with each member's history, marks, mentions, links and the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "board_fixture.h"
#include "stream_reader.h"

namespace velora::testing {
namespace {

// The data of the first `event: NAME` frame of a stream's text.
Json event_data(const std::string& text, const std::string& name) {
  // The name line must be followed at once by its data line, as in "event: message\ndata: {...}";
  // a frame with any other line between the two is not matched, and only the first matching frame
  // in the text is read.
  const std::string head = "event: " + name + "\ndata: ";
  const size_t at = text.find(head);
  // A stream without such a frame yields a null Json, so a test reading fields from it compares
  // them against nothing and fails instead of finding a value.
  if (at == std::string::npos) return nullptr;
  const size_t from = at + head.size();
  // The data runs to the next newline; when none is left, find returns npos, the length overshoots
  // the text, and substr simply takes everything after "data: ".
  return parse_or_null(text.substr(from, text.find('\n', from) - from));
}

// Helpers that drive the chat routes as one of the fixture's roles, each request carrying that
// role's token from tok, so every test reads as who did what.
class TeamChat : public BoardTest {
 protected:
  // A user's id is always read back from the session route for that role, never assumed, so tests
  // can name members, mentions and DM partners by role.
  std::string id_of(const std::string& role) {
    return call("GET", "/api/auth/me", nullptr, tok(role)).body["id"];
  }
  // Creates a group channel from the members' ids; the creating role is not in the list, yet tests
  // read and post in the group as that role, so the creator becomes a member too.
  std::string group(const std::string& role, const std::vector<std::string>& members,
                    const std::string& name = "Site leads") {
    Json ids = Json::array();
    for (const auto& m : members) ids.push_back(id_of(m));
    const Reply r = call("POST", "/api/chat/channels",
                         Json{{"name", name}, {"kind", "group"}, {"members", ids}}, tok(role));
    // EXPECT rather than ASSERT lets the test go on; a refused create returns an empty id through
    // value("id", ""), and later calls then build paths with that empty id.
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  Reply send(const std::string& channel, const std::string& role, const Json& body) {
    return call("POST", "/api/chat/channels/" + channel + "/messages", body, tok(role));
  }
  // Sends a plain text message and returns its id, or an empty string when the send was refused.
  std::string say(const std::string& channel, const std::string& role, const std::string& text) {
    const Reply r = send(channel, role, Json{{"body", text}});
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body.value("id", "");
  }
  // q is appended exactly as given, so it must begin with "?" when used, as in "?after_seq=62";
  // the default empty string asks for the default page.
  Json messages(const std::string& channel, const std::string& role, const std::string& q = "") {
    const Reply r =
        call("GET", "/api/chat/channels/" + channel + "/messages" + q, nullptr, tok(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body["messages"];
  }
  Json listing(const std::string& role) {
    const Reply r = call("GET", "/api/chat/channels", nullptr, tok(role));
    EXPECT_EQ(r.status, 200) << dump(r.body);
    return r.body;
  }
  // Policy changes are always made as the owner; each caller checks the returned status itself.
  Reply policy(const Json& changes) {
    return call("PATCH", "/api/admin/policy", changes, tok("owner"));
  }
  // Keeps the list's order, so comparing with a vector checks both which messages are shown and
  // the order they come in.
  static std::vector<std::string> bodies(const Json& list) {
    std::vector<std::string> out;
    for (const Json& m : list) out.push_back(m["body"]);
    return out;
  }
};

// A message is sent before chat is switched off so the edit, delete and reaction routes below have
// a real message id to refuse.
TEST_F(TeamChat, ChatSwitchedOffRefusesEveryRouteAndTheStreamUntilSwitchedOn) {
  const std::string g = group("owner", {"editor"});
  const std::string m = say(g, "editor", "hello");
  ASSERT_EQ(policy(Json{{"chat_enabled", false}}).status, 200);
  const struct {
    const char* method;
    std::string path;
    Json body;
  } cases[] = {
      {"GET", "/api/chat/channels", nullptr},
      {"POST", "/api/chat/channels", Json{{"name", "x"}}},
      {"POST", "/api/chat/channels/" + g + "/join", Json::object()},
      {"POST", "/api/chat/dm", Json{{"user_id", id_of("viewer")}}},
      {"GET", "/api/chat/channels/" + g + "/members", nullptr},
      {"POST", "/api/chat/channels/" + g + "/members", Json{{"members", Json::array()}}},
      {"GET", "/api/chat/channels/" + g + "/messages", nullptr},
      {"POST", "/api/chat/channels/" + g + "/messages", Json{{"body", "hi"}}},
      {"PATCH", "/api/chat/messages/" + m, Json{{"body", "changed"}}},
      {"DELETE", "/api/chat/messages/" + m, nullptr},
      {"POST", "/api/chat/messages/" + m + "/reactions", Json{{"emoji", "👍"}}},
      {"POST", "/api/chat/channels/" + g + "/read", Json{{"seq", 1}}},
      {"POST", "/api/chat/channels/" + g + "/typing", Json::object()},
      {"GET", "/api/chat/mentions", nullptr},
      {"POST", "/api/chat/mentions/read", Json::object()},
      {"GET", ticketed(server(), "/api/chat/events", tok("editor")), nullptr},
  };
  // Every route, reads, writes and the ticketed event stream alike, must answer with the same 403
  // and the same wording while chat is off.
  for (const auto& c : cases) {
    const Reply r = call(c.method, c.path, c.body, tok("editor"));
    EXPECT_EQ(r.status, 403) << c.method << " " << c.path;
    EXPECT_EQ(r.body["error"], "Chat is turned off for this company.") << c.path;
  }
  // Without a session it stays 401, and nothing was changed while chat was off.
  EXPECT_EQ(call("GET", "/api/chat/channels").status, 401);
  // Once chat is back on, the group still holds only "hello", so the refused send, edit and delete
  // left nothing behind.
  ASSERT_EQ(policy(Json{{"chat_enabled", true}}).status, 200);
  EXPECT_EQ(bodies(messages(g, "owner")), std::vector<std::string>{"hello"});
}

// Switching chat off ends every chat stream at once, and only those; a new one is refused
// until chat is on again.
TEST_F(TeamChat, SwitchingChatOffEndsOpenChatStreamsAndOnAgainNewOnesOpen) {
  const std::string g = group("owner", {"editor"});
  // Each reader's last argument is the text it waits for; no event by this name is emitted in this
  // test, so these two readers can only end when the server closes their streams.
  const std::string never = "event: never";
  StreamReader editor(server(), ticketed(server(), "/api/chat/events", tok("editor")), never);
  StreamReader owner(server(), ticketed(server(), "/api/chat/events", tok("owner")), never);
  // A notification stream for the same user shows that switching chat off ends chat streams only.
  StreamReader notes(server(), ticketed(server(), "/api/notifications/events", tok("editor")),
                     "event: ping");

  ASSERT_EQ(policy(Json{{"chat_enabled", false}}).status, 200);
  // Both chat streams must be closed by the server, the editor's and the owner's, not only the one
  // of the user who changed the policy.
  for (StreamReader* s : {&editor, &owner}) {
    s->finish();
    EXPECT_TRUE(s->ended_by_server());
  }
  // A fresh chat stream asked for after the switch is refused with the same 403 and wording as the
  // other routes.
  const Reply refused = call("GET", ticketed(server(), "/api/chat/events", tok("editor")));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["error"], "Chat is turned off for this company.");
  // Other streams stay open: the notification stream still carries its events.
  const Reply emitted =
      call("POST", "/__test/emit", Json{{"user_id", id_of("editor")}, {"event", "ping"}});
  // delivered counts the streams that received the event; 1 means the editor's notification stream
  // was still open after chat went off.
  EXPECT_EQ(emitted.body["delivered"], 1);
  EXPECT_NE(notes.finish().find("event: ping"), std::string::npos);

  // On again, a new stream opens, and saving the policy while chat is on leaves it open.
  ASSERT_EQ(policy(Json{{"chat_enabled", true}}).status, 200);
  // This reader stops as soon as a message event arrives.
  StreamReader again(server(), ticketed(server(), "/api/chat/events", tok("editor")),
                     "event: message");
  // Saving an unrelated policy field while chat is on must not close chat streams.
  ASSERT_EQ(policy(Json{{"chat_dms_enabled", false}}).status, 200);
  say(g, "owner", "back on");
  const std::string text = again.finish();
  // The reader stopped on the message it waited for, not because the server closed the stream.
  EXPECT_FALSE(again.ended_by_server());
  EXPECT_EQ(event_data(text, "message")["message"]["body"], "back on");
}

TEST_F(TeamChat, ANonMemberReadsNothingOfAConversation) {
  // Only the owner, who created the group, and the editor are members.
  const std::string g = group("owner", {"editor"});
  const std::string m = say(g, "editor", "only for us");
  // The viewer is no member; an administrator who is not in the group is none either.
  for (const std::string role : {"viewer", "admin"}) {
    const struct {
      const char* method;
      std::string path;
      Json body;
    } cases[] = {
        {"GET", "/api/chat/channels/" + g + "/messages", nullptr},
        {"GET", "/api/chat/channels/" + g + "/members", nullptr},
        {"POST", "/api/chat/channels/" + g + "/messages", Json{{"body", "let me in"}}},
        {"POST", "/api/chat/channels/" + g + "/members",
         Json{{"members", {id_of(role)}}, {"history", "all"}}},
        {"POST", "/api/chat/channels/" + g + "/read", Json{{"seq", 1}}},
        {"POST", "/api/chat/channels/" + g + "/typing", Json::object()},
        {"POST", "/api/chat/channels/" + g + "/join", Json::object()},
        {"POST", "/api/chat/messages/" + m + "/reactions", Json{{"emoji", "👀"}}},
        {"PATCH", "/api/chat/messages/" + m, Json{{"body", "mine now"}}},
        {"DELETE", "/api/chat/messages/" + m, nullptr},
    };
    // Each route is refused with 403, including joining and adding oneself as a member with full
    // history, so membership cannot be gained from outside.
    for (const auto& c : cases) {
      const Reply r = call(c.method, c.path, c.body, tok(role));
      EXPECT_EQ(r.status, 403) << role << " " << c.method << " " << c.path << dump(r.body);
    }
    // The listing shows the group neither among the caller's channels nor among those open to
    // join.
    const Json l = listing(role);
    EXPECT_TRUE(l["channels"].empty()) << role;
    EXPECT_TRUE(l["discoverable"].empty()) << role;  // a group is never discoverable
  }
  // Nothing the two non-members tried changed the conversation.
  EXPECT_EQ(bodies(messages(g, "owner")), std::vector<std::string>{"only for us"});
  // A channel that does not exist is 404, while an existing one the caller is not in answers 403
  // above.
  EXPECT_EQ(call("GET", "/api/chat/channels/nope/messages", nullptr, tok("owner")).status, 404);
}

TEST_F(TeamChat, DeletionIsTheAuthorsOrAModeratorsOutsideDirectMessages) {
  // The editor creates the group, so the viewer and the admin are plain members; below, the admin
  // may delete another's message while the viewer may not.
  const std::string g = group("editor", {"viewer", "admin"});
  const std::string by_editor = say(g, "editor", "first");
  const std::string by_viewer = say(g, "viewer", "second");
  const std::string by_admin = say(g, "admin", "third");
  // A member who is no moderator cannot delete another's message, nor edit it.
  Reply r = call("DELETE", "/api/chat/messages/" + by_editor, nullptr, tok("viewer"));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "Only its author or a moderator can delete this message.");
  // Editing stays the author's alone: even the admin, who may delete this message, gets 403 for
  // changing it.
  EXPECT_EQ(
      call("PATCH", "/api/chat/messages/" + by_editor, Json{{"body", "x"}}, tok("admin")).status,
      403);
  // Any author may delete their own message.
  EXPECT_EQ(call("DELETE", "/api/chat/messages/" + by_viewer, nullptr, tok("viewer")).status, 200);
  EXPECT_EQ(call("DELETE", "/api/chat/messages/" + by_editor, nullptr, tok("admin")).status, 200);
  // Deleted messages keep their places in the list, so all three messages are still there in seq
  // order.
  const Json list = messages(g, "editor");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[0]["deleted_at"].is_null());
  // A deleted message's body is emptied, while its id and place remain.
  EXPECT_EQ(list[0]["body"], "");
  EXPECT_FALSE(list[1]["deleted_at"].is_null());
  EXPECT_TRUE(list[2]["deleted_at"].is_null());
  EXPECT_EQ(list[2]["id"], by_admin);
  // Not in a direct message, even for an administrator.
  const std::string dm =
      call("POST", "/api/chat/dm", Json{{"user_id", id_of("admin")}}, tok("editor")).body["id"];
  // The admin is a party to this DM, yet may not delete the editor's message in it.
  const std::string private_word = say(dm, "editor", "between us");
  EXPECT_EQ(call("DELETE", "/api/chat/messages/" + private_word, nullptr, tok("admin")).status,
            403);
  // An edit of one's own shows as edited; an edit of a deleted message is refused.
  r = call("PATCH", "/api/chat/messages/" + private_word, Json{{"body", "between us two"}},
           tok("editor"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["message"]["body"], "between us two");
  // An author's own edit is accepted and sets edited_at.
  EXPECT_FALSE(r.body["message"]["edited_at"].is_null());
  // by_viewer was deleted above, so even its author's edit is refused with 409.
  EXPECT_EQ(call("PATCH", "/api/chat/messages/" + by_viewer, Json{{"body", "back"}}, tok("viewer"))
                .status,
            409);
}

TEST_F(TeamChat, PagesBySeqAndEachMemberSeesFromTheirHistory) {
  const std::string g = group("owner", {"editor"});
  // Odd i comes from the owner and even i from the editor, so seq i holds "m" followed by i, for
  // seq 1 to 65.
  for (int i = 1; i <= 65; ++i) say(g, i % 2 ? "owner" : "editor", "m" + std::to_string(i));
  Json page = messages(g, "editor");
  // With 65 messages and a page of 60, the default page runs from seq 6 to 65, since 65 - 60 + 1 =
  // 6.
  ASSERT_EQ(page.size(), 60u);  // the latest 60, oldest first
  EXPECT_EQ(page.front()["seq"], 6);
  EXPECT_EQ(page.back()["seq"], 65);
  // before_seq=6 with limit 3 gives the three just below 6, seq 3, 4 and 5, still oldest first.
  page = messages(g, "editor", "?before_seq=6&limit=3");
  EXPECT_EQ(bodies(page), (std::vector<std::string>{"m3", "m4", "m5"}));
  // after_seq without a limit returns all that follow it: seq 63, 64 and 65.
  page = messages(g, "editor", "?after_seq=62");
  EXPECT_EQ(bodies(page), (std::vector<std::string>{"m63", "m64", "m65"}));
  // With after_seq the limit takes the earliest messages after the mark, 11 and 12, not the
  // latest.
  page = messages(g, "editor", "?after_seq=10&limit=2");
  EXPECT_EQ(bodies(page), (std::vector<std::string>{"m11", "m12"}));
  // A seq that is not a number is answered with 400.
  EXPECT_EQ(call("GET", "/api/chat/channels/" + g + "/messages?after_seq=x", nullptr, tok("owner"))
                .status,
            400);

  // Added with only new messages, a member reads from the moment they were added; with the
  // last 7 days, what was said within them.
  call("POST", "/__test/clock", Json{{"advance_ms", 10 * 86'400'000LL}});
  // "after ten days" is ten days newer than m1 to m65.
  say(g, "owner", "after ten days");
  call("POST", "/__test/clock", Json{{"advance_ms", 1000}});
  // The editor, a plain member, may add members; the viewer is added with history "new".
  ASSERT_EQ(call("POST", "/api/chat/channels/" + g + "/members",
                 Json{{"members", {id_of("viewer")}}, {"history", "new"}}, tok("editor"))
                .status,
            200);
  // The admin is added with the last 7 days of history.
  ASSERT_EQ(call("POST", "/api/chat/channels/" + g + "/members",
                 Json{{"members", {id_of("admin")}}, {"history", "days7"}}, tok("editor"))
                .status,
            200);
  call("POST", "/__test/clock", Json{{"advance_ms", 1000}});
  say(g, "owner", "welcome");
  // The viewer sees only what was said after being added; "after ten days" came one second
  // earlier.
  EXPECT_EQ(bodies(messages(g, "viewer")), std::vector<std::string>{"welcome"});
  // The admin gets "after ten days", inside the 7 days, but not m1 to m65, which are ten days old.
  EXPECT_EQ(bodies(messages(g, "admin")), (std::vector<std::string>{"after ten days", "welcome"}));
  const Reply viewer_sees =
      call("GET", "/api/chat/channels/" + g + "/members", nullptr, tok("viewer"));
  // The member list shows each member's history start and their role in the channel; the group's
  // creator holds the role "owner".
  for (const Json& m : viewer_sees.body["members"]) {
    if (m["id"] == id_of("viewer")) {
      // history_from holds the moment the viewer was added, a positive time.
      EXPECT_GT(m["history_from"].get<int64_t>(), 0);
    }
    if (m["id"] == id_of("owner")) {
      EXPECT_EQ(m["role"], "owner");
    }
  }
  // Only the known history choices are accepted; "forever" is answered with 400.
  EXPECT_EQ(call("POST", "/api/chat/channels/" + g + "/members",
                 Json{{"members", {id_of("viewer")}}, {"history", "forever"}}, tok("editor"))
                .status,
            400);
}

TEST_F(TeamChat, UnreadReadMarksMentionsAndReactions) {
  const std::string g = group("owner", {"editor", "viewer"});
  // This is seq 1, with no mention.
  say(g, "owner", "one");
  // Seq 2 mentions the editor by id; the mentions list, not the text after "@", decides who is
  // mentioned.
  const Reply sent =
      send(g, "owner",
           Json{{"body", "@Eddie look"}, {"mentions", {id_of("editor")}}, {"mention_all", false}});
  ASSERT_EQ(sent.status, 200);
  EXPECT_EQ(sent.body["message"]["mentions"][0]["id"], id_of("editor"));
  // Seq 3 mentions every member through mention_all.
  send(g, "owner", Json{{"body", "@here all of you"}, {"mention_all", true}});

  Json l = listing("editor");
  ASSERT_EQ(l["channels"].size(), 1u);
  // The editor has read none of the three messages; member_count is 3 for owner, editor and
  // viewer.
  EXPECT_EQ(l["channels"][0]["unread"], 3);
  EXPECT_EQ(l["channels"][0]["member_count"], 3);
  // Two mentions reach the editor: seq 2 by id and seq 3 through mention_all.
  EXPECT_EQ(l["unread_mentions"], 2);
  EXPECT_EQ(l["me"], id_of("editor"));
  EXPECT_EQ(listing("owner")["channels"][0]["unread"], 0);  // one's own messages are read
  // The viewer is reached only by seq 3.
  EXPECT_EQ(listing("viewer")["unread_mentions"], 1);

  // Marking seq 2 read leaves only seq 3 unread for the editor.
  ASSERT_EQ(
      call("POST", "/api/chat/channels/" + g + "/read", Json{{"seq", 2}}, tok("editor")).status,
      200);
  EXPECT_EQ(listing("editor")["channels"][0]["unread"], 1);
  // The mark never goes back, nor past the last message.
  call("POST", "/api/chat/channels/" + g + "/read", Json{{"seq", 1}}, tok("editor"));
  // Seq 99 lies past the last message, 3, so the mark stops at 3; the earlier seq 1 lay below the
  // mark of 2 and left it unchanged.
  call("POST", "/api/chat/channels/" + g + "/read", Json{{"seq", 99}}, tok("editor"));
  const Reply editor_sees =
      call("GET", "/api/chat/channels/" + g + "/members", nullptr, tok("editor"));
  for (const Json& m : editor_sees.body["members"]) {
    if (m["id"] == id_of("editor")) {
      EXPECT_EQ(m["last_read_seq"], 3);
    }
  }

  // Mentions are listed newest first, so seq 3 comes before seq 2.
  Reply r = call("GET", "/api/chat/mentions", nullptr, tok("editor"));
  ASSERT_EQ(r.body["mentions"].size(), 2u);
  EXPECT_EQ(r.body["unread"], 2);
  EXPECT_EQ(r.body["mentions"][0]["body"], "@here all of you");
  EXPECT_TRUE(r.body["mentions"][0]["read_at"].is_null());
  // Marks all of the editor's mentions read at once.
  call("POST", "/api/chat/mentions/read", Json::object(), tok("editor"));
  r = call("GET", "/api/chat/mentions", nullptr, tok("editor"));
  EXPECT_EQ(r.body["unread"], 0);
  // Each mention keeps when it was read, as the client reads it after the next load.
  for (const Json& read : r.body["mentions"]) EXPECT_TRUE(read["read_at"].is_number());
  // Read marks are per person: the viewer's one mention is still unread.
  EXPECT_EQ(listing("viewer")["unread_mentions"], 1);

  // Reactions count per person and emoji; `mine` is the reader's own.
  const std::string m = sent.body["id"];
  // The editor reacts twice with the same emoji; the repeat adds nothing, so the count is 2, from
  // the editor and the viewer.
  for (const std::string role : {"editor", "viewer", "editor"}) {
    call("POST", "/api/chat/messages/" + m + "/reactions", Json{{"emoji", "🎉"}}, tok(role));
  }
  Json shown = messages(g, "editor")[1]["reactions"];
  EXPECT_EQ(shown, (Json::parse(R"([{"emoji":"🎉","count":2,"mine":true}])")));
  // off removes only the editor's reaction, leaving the viewer's, so mine turns false and count
  // drops to 1.
  call("POST", "/api/chat/messages/" + m + "/reactions", Json{{"emoji", "🎉"}, {"off", true}},
       tok("editor"));
  shown = messages(g, "editor")[1]["reactions"];
  EXPECT_EQ(shown, (Json::parse(R"([{"emoji":"🎉","count":1,"mine":false}])")));
  // An empty emoji is refused with 400.
  EXPECT_EQ(
      call("POST", "/api/chat/messages/" + m + "/reactions", Json{{"emoji", ""}}, tok("editor"))
          .status,
      400);
}

TEST_F(TeamChat, DirectMessagesOnePerPairAndNoNewOnesWhileSwitchedOff) {
  const Reply first =
      call("POST", "/api/chat/dm", Json{{"user_id", id_of("viewer")}}, tok("editor"));
  ASSERT_EQ(first.status, 200);
  // Asking from the other side returns the same channel: there is one DM per pair, whoever starts
  // it.
  const Reply again =
      call("POST", "/api/chat/dm", Json{{"user_id", id_of("editor")}}, tok("viewer"));
  EXPECT_EQ(again.body["id"], first.body["id"]);
  const Json l = listing("viewer");
  ASSERT_EQ(l["channels"].size(), 1u);
  EXPECT_EQ(l["channels"][0]["kind"], "dm");
  EXPECT_EQ(l["channels"][0]["dm_user_id"], id_of("editor"));
  // A DM's name in the listing is the other person's name.
  EXPECT_EQ(l["channels"][0]["name"],
            call("GET", "/api/auth/me", nullptr, tok("editor")).body["name"]);
  // A DM with oneself is 400 and one with an unknown user is 404.
  EXPECT_EQ(call("POST", "/api/chat/dm", Json{{"user_id", id_of("editor")}}, tok("editor")).status,
            400);
  EXPECT_EQ(call("POST", "/api/chat/dm", Json{{"user_id", "nobody"}}, tok("editor")).status, 404);
  // A DM cannot take more members; adding one is 400.
  EXPECT_EQ(call("POST", "/api/chat/channels/" + first.body["id"].get<std::string>() + "/members",
                 Json{{"members", {id_of("admin")}}}, tok("editor"))
                .status,
            400);

  ASSERT_EQ(policy(Json{{"chat_dms_enabled", false}}).status, 200);
  // With DMs switched off, a new pair is refused with 403.
  Reply r = call("POST", "/api/chat/dm", Json{{"user_id", id_of("admin")}}, tok("editor"));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"], "Direct messages are turned off for this company.");
  // An existing pair still answers 200, so the switch stops new DMs but leaves existing ones
  // usable.
  EXPECT_EQ(call("POST", "/api/chat/dm", Json{{"user_id", id_of("viewer")}}, tok("editor")).status,
            200);
}

TEST_F(TeamChat, ChannelsAreDiscoverableAndJoinedGroupsAreNot) {
  // The editor may not create an open channel.
  EXPECT_EQ(call("POST", "/api/chat/channels", Json{{"name", "General"}, {"kind", "channel"}},
                 tok("editor"))
                .status,
            403);
  // A name of spaces only counts as no name.
  EXPECT_EQ(call("POST", "/api/chat/channels", Json{{"name", "  "}}, tok("editor")).body["error"],
            "Give it a name.");
  // The admin may create an open channel, and is then its only member.
  const std::string ch =
      call("POST", "/api/chat/channels",
           Json{{"name", "General"}, {"kind", "channel"}, {"topic", "All"}}, tok("admin"))
          .body["id"];
  Json l = listing("editor");
  ASSERT_EQ(l["discoverable"].size(), 1u);
  // members is a count here: 1, the creator.
  EXPECT_EQ(l["discoverable"][0]["members"], 1);
  // Any user may join an open channel by itself.
  ASSERT_EQ(
      call("POST", "/api/chat/channels/" + ch + "/join", Json::object(), tok("editor")).status,
      200);
  l = listing("editor");
  // Once joined, the channel leaves discoverable and shows among the editor's channels as not
  // private.
  EXPECT_TRUE(l["discoverable"].empty());
  EXPECT_EQ(l["channels"][0]["id"], ch);
  EXPECT_EQ(l["channels"][0]["is_private"], false);
}

TEST_F(TeamChat, LinksGoOnlyToWhatTheSenderCanOpen) {
  // Both boards belong to the owner; the checks below show the editor can open the first but not
  // the second.
  const std::string open_board = make_board("owner", "workspace", false, "Launch plan");
  const std::string item = add_item(open_board, "Pour the slab");
  const std::string hidden = make_board("owner", "private", false, "Board secrets");
  const std::string g = group("editor", {"viewer"});

  // The link names a board and an item; the server builds its label.
  Reply r = send(g, "editor",
                 Json{{"body", "see"}, {"link", {{"board_id", open_board}, {"item_id", item}}}});
  ASSERT_EQ(r.status, 200) << dump(r.body);
  const Json link = r.body["message"]["link"];
  // The label joins the board name and the item name with "›".
  EXPECT_EQ(link["label"], "Launch plan › Pour the slab");
  EXPECT_EQ(link["item_name"], "Pour the slab");
  // A board the sender cannot see is answered as one that does not exist.
  EXPECT_EQ(send(g, "editor", Json{{"body", "x"}, {"link", {{"board_id", hidden}}}}).status, 404);
  // An unknown item on a visible board is 404.
  EXPECT_EQ(send(g, "editor",
                 Json{{"body", "x"}, {"link", {{"board_id", open_board}, {"item_id", "gone"}}}})
                .status,
            404);

  // Search finds only what the user may open; resolve checks again.
  r = call("GET", "/api/links/boards?q=BOARD", nullptr, tok("editor"));
  // "BOARD" could only match "Board secrets", which the editor cannot open, so nothing comes back.
  EXPECT_TRUE(r.body["boards"].empty());
  // Lower-case "launch" finds "Launch plan", so the search ignores case.
  r = call("GET", "/api/links/boards?q=launch", nullptr, tok("editor"));
  ASSERT_EQ(r.body["boards"].size(), 1u);
  EXPECT_EQ(r.body["boards"][0]["id"], open_board);
  r = call("GET", "/api/links/items?board_id=" + open_board + "&q=slab", nullptr, tok("viewer"));
  ASSERT_EQ(r.body["items"].size(), 1u);
  EXPECT_EQ(r.body["items"][0]["id"], item);
  // Item search on a board the caller cannot open is 404, as for a board that does not exist.
  EXPECT_EQ(
      call("GET", "/api/links/items?board_id=" + hidden + "&q=", nullptr, tok("editor")).status,
      404);
  // resolve checks the link again each time it is read, not only when it was sent.
  const std::string resolve = "/api/links/resolve?board_id=" + open_board + "&item_id=" + item;
  r = call("GET", resolve, nullptr, tok("viewer"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["item_id"], item);
  ASSERT_EQ(call("DELETE", "/api/items/" + item, nullptr, tok("owner")).status, 200);
  // Once the item is deleted, resolve answers 404 though the link was valid when sent.
  EXPECT_EQ(call("GET", resolve, nullptr, tok("viewer")).status, 404);
}

TEST_F(TeamChat, TheStreamCarriesMessagesReactionsAndTypingToMembers) {
  const std::string g = group("owner", {"editor"});
  {
    // The reader stops at the typing event, which is triggered last, so the message and reaction
    // frames are already in its text.
    StreamReader s(server(), ticketed(server(), "/api/chat/events", tok("editor")),
                   "event: typing");
    const std::string m = say(g, "owner", "hello there");
    call("POST", "/api/chat/messages/" + m + "/reactions", Json{{"emoji", "👍"}}, tok("owner"));
    call("POST", "/api/chat/channels/" + g + "/typing", Json::object(), tok("owner"));
    const std::string text = s.finish();
    const Json msg = event_data(text, "message");
    EXPECT_EQ(msg["type"], "message");
    EXPECT_EQ(msg["message"]["id"], m);
    EXPECT_EQ(msg["message"]["channel_id"], g);
    EXPECT_EQ(msg["message"]["body"], "hello there");
    const Json reaction = event_data(text, "reaction");
    EXPECT_EQ(reaction["message_id"], m);
    EXPECT_EQ(reaction["user_id"], id_of("owner"));
    // off is false for a reaction being added.
    EXPECT_EQ(reaction["off"], false);
    EXPECT_EQ(event_data(text, "typing")["user_id"], id_of("owner"));
  }
  {
    // The one typing does not hear it; a change of the programmes reaches every stream.
    StreamReader s(server(), ticketed(server(), "/api/chat/events", tok("owner")),
                   "event: programmes");
    // The owner's own typing is not sent to the owner's stream.
    call("POST", "/api/chat/channels/" + g + "/typing", Json::object(), tok("owner"));
    // The editor's programme change reaches the owner's chat stream, though the owner took no part
    // in it.
    ASSERT_EQ(
        call("POST", "/api/programmes", Json{{"programme", {{"name", "P"}}}}, tok("editor")).status,
        200);
    const std::string text = s.finish();
    EXPECT_EQ(text.find("event: typing"), std::string::npos);
    EXPECT_NE(text.find("event: programmes"), std::string::npos);
  }
  // A ticket the server never issued is 401.
  EXPECT_EQ(call("GET", "/api/chat/events?ticket=nope").status, 401);
}

TEST_F(TeamChat, RetentionRemovesMessagesOlderThanThePolicyKeeps) {
  const std::string g = group("owner", {"editor"});
  // "old" is sent at the starting time.
  say(g, "owner", "old");
  // Three days pass before "recent".
  call("POST", "/__test/clock", Json{{"advance_ms", 3 * 86'400'000LL}});
  say(g, "owner", "recent");
  // A 2-day retention hides "old", which is 3 days old.
  ASSERT_EQ(policy(Json{{"chat_retention_days", 2}}).status, 200);
  EXPECT_EQ(bodies(messages(g, "editor")), std::vector<std::string>{"recent"});
  // Unread counts only what retention keeps: 1, not 2.
  EXPECT_EQ(listing("editor")["channels"][0]["unread"], 1);
  // Setting 0 brings "old" back, so changing retention alone removed nothing; 0 keeps everything.
  ASSERT_EQ(policy(Json{{"chat_retention_days", 0}}).status, 200);
  EXPECT_EQ(bodies(messages(g, "editor")), (std::vector<std::string>{"old", "recent"}));
  // A send removes what the retention no longer keeps, for good.
  ASSERT_EQ(policy(Json{{"chat_retention_days", 2}}).status, 200);
  // A send while the 2-day retention holds removes "old" for good.
  say(g, "owner", "newest");
  ASSERT_EQ(policy(Json{{"chat_retention_days", 0}}).status, 200);
  // Back at 0, "old" does not return.
  EXPECT_EQ(bodies(messages(g, "editor")), (std::vector<std::string>{"recent", "newest"}));
}

}  // namespace
}  // namespace velora::testing
