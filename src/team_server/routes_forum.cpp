// The company forum: threads in five categories, replies, votes and polls. Every route is
// refused while the company has the forum switched off.
#include <set>

#include "core/ids.h"
#include "team_server/forum_store.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"
#include "team_server/text_fields.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// A body as stored: trimmed, not empty, not over the limit.
std::string body_field(Call& call, std::string_view empty) {
  // Trimmed before the emptiness and length checks, so a body of blanks counts as empty. The
  // caller picks the empty-body message, which lets threads and replies refuse with different
  // words.
  std::string body = trim_blanks(call.text("body"));
  if (body.empty()) throw HttpError{400, std::string(empty)};
  if (utf8_length(body) > kForumBodyMax) throw HttpError{400, std::string(msg::kFieldTooLong)};
  return body;
}

// Takes the typed text rather than the call, so PATCH can pass a title it has already checked is a
// JSON string.
std::string title_field(const std::string& typed) {
  std::string title = trim_blanks(typed);
  if (title.empty()) throw HttpError{400, std::string(msg::kThreadTitle)};
  if (utf8_length(title) > kThreadTitleMax) throw HttpError{400, std::string(msg::kFieldTooLong)};
  return title;
}

// The options keep the order in which they were sent, after blanks and case-duplicates are
// dropped. The insert loop numbers them from 0 in that order. multi is enforced when someone
// votes.
struct NewPoll {
  bool multi = false;
  std::vector<std::string> options;
};

// The poll sent with a new thread: absent, or 2 to 10 options that differ without regard to
// case (blank ones are passed over).
std::optional<NewPoll> poll_field(const Json& body) {
  // A "poll" that is missing or null both mean the thread has no poll.
  const auto it = body.find("poll");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw HttpError{400, std::string(msg::kBodyFieldType)};
  NewPoll poll;
  poll.multi = it->value("multi", false);
  std::set<std::string> seen;
  // Missing options read as an empty list, which ends in "no poll" below rather than an error.
  for (const Json& o : it->value("options", Json::array())) {
    if (!o.is_string()) throw HttpError{400, std::string(msg::kBodyFieldType)};
    std::string label = trim_blanks(o.get<std::string>());
    if (label.empty()) continue;
    if (utf8_length(label) > kPollOptionMax) throw HttpError{400, std::string(msg::kFieldTooLong)};
    std::string key = label;
    // The lowered copy is used only as the key that catches duplicates; the label stored is the
    // one typed.
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // "Yes" and "yes" are one answer: the first spelling is kept.
    if (seen.insert(key).second) poll.options.push_back(std::move(label));
  }
  // Options that are all blank give no poll rather than a refusal. The count is checked after
  // duplicates are merged: ["Yes", "yes"] leaves one option and is refused, while ["Yes", "yes",
  // "No"] leaves two and passes.
  if (poll.options.empty()) return std::nullopt;
  if (poll.options.size() < 2 || poll.options.size() > kPollOptionsMax) {
    throw HttpError{400, std::string(msg::kPollOptions)};
  }
  return poll;
}

// forum_user runs on the same connection before f. Any refusal it raises therefore comes before
// f's own queries, and f sees the user as of that same read.
template <class F>
Json forum_read(Team& team, const Session& s, F&& f) {
  return team.store->read([&](Conn& c) { return f(c, forum_user(c, s)); });
}

template <class F>
Json forum_write(Team& team, const Session& s, F&& f) {
  return team.store->write([&](Conn& c) { return f(c, forum_user(c, s)); });
}

void add_thread_routes(Router& r, Team& team) {
  r.add("GET", "/api/nexa/threads", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string category = call.req.param("category");
    // Any sort value other than "top", including none, gives thread_list's other order.
    const bool top = call.req.param("sort") == "top";
    send_json(res, 200, forum_read(team, s, [&](Conn& c, const ForumUser&) {
                return Json{{"threads", thread_list(c, category, top)}};
              }));
  });

  // Title, body, category and poll are all checked before the write begins, so a malformed request
  // never opens a write.
  r.add("POST", "/api/nexa/threads", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string title = title_field(call.text("title"));
    const std::string body = body_field(call, msg::kThreadBody);
    std::string category = call.text("category");
    if (category.empty()) category = "general";
    if (!known_category(category)) throw HttpError{400, std::string(msg::kForumCategory)};
    const std::optional<NewPoll> poll = poll_field(call.body());
    const Json out = forum_write(team, s, [&](Conn& c, const ForumUser& u) {
      // Checked inside the write because the policy comes from forum_user, which reads it there.
      if (u.policy.admins_post_only && !u.actor.is_admin()) {
        throw HttpError{403, std::string(msg::kForumAdminsPost)};
      }
      const std::string id = new_id();
      // Forum times are kept in seconds (now_s), unlike the millisecond times used for files and
      // jobs.
      const int64_t now = team.clock.now_s();
      // ?6 is bound once and fills both created_at and updated_at, so a new thread starts with the
      // two equal.
      c.execute(
          "INSERT INTO team_forum_threads (id, category, title, body, author_id, created_at, "
          "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
          id, category, title, body, u.actor.id, now);
      if (poll) {
        c.execute("INSERT INTO team_forum_polls (thread_id, multi) VALUES (?1, ?2)", id,
                  poll->multi ? 1 : 0);
        // pos starts at 0 and follows the order of the options after merging.
        int pos = 0;
        for (const std::string& label : poll->options) {
          c.execute(
              "INSERT INTO team_forum_poll_options (id, thread_id, pos, label) VALUES (?1, ?2, "
              "?3, ?4)",
              new_id(), id, pos++, label);
        }
      }
      return Json{{"id", id}};
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/nexa/threads/{t}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    send_json(res, 200, forum_read(team, s, [&](Conn& c, const ForumUser& u) {
                return thread_full(c, call.params[0], u.actor.id);
              }));
  });

  // The author's edit of the title (when sent) and the first post.
  r.add("PATCH", "/api/nexa/threads/{t}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // A title that is absent or null leaves the stored one unchanged, and a non-string is refused.
    // A string is checked like a new title. The body must always be sent.
    const auto title_it = call.body().find("title");
    const bool has_title = title_it != call.body().end() && !title_it->is_null();
    if (has_title && !title_it->is_string()) throw HttpError{400, std::string(msg::kBodyFieldType)};
    const std::string title = has_title ? title_field(title_it->get<std::string>()) : "";
    const std::string body = body_field(call, msg::kThreadBody);
    forum_write(team, s, [&](Conn& c, const ForumUser& u) {
      const int64_t now = team.clock.now_s();
      require_editable(u, require_thread(c, id), now);
      c.execute(
          "UPDATE team_forum_threads SET title = CASE WHEN ?2 = 1 THEN ?3 ELSE title END, body "
          "= ?4, edited_at = ?5 WHERE id = ?1",
          id, has_title ? 1 : 0, title, body, now);
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });
}

void add_post_routes(Router& r, Team& team) {
  r.add("POST", "/api/nexa/threads/{t}/posts", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& thread = call.params[0];
    const std::string body = body_field(call, msg::kReplyBody);
    const Json out = forum_write(team, s, [&](Conn& c, const ForumUser& u) {
      // Only new replies are refused on a locked thread; editing an existing post below makes no
      // lock check here.
      if (require_thread(c, thread).locked) throw HttpError{403, std::string(msg::kThreadLocked)};
      const std::string id = new_id();
      const int64_t now = team.clock.now_s();
      c.execute(
          "INSERT INTO team_forum_posts (id, thread_id, author_id, body, created_at) VALUES "
          "(?1, ?2, ?3, ?4, ?5)",
          id, thread, u.actor.id, body, now);
      // Raises the thread's updated_at to the reply's time, so its last-activity time follows the
      // newest reply.
      c.execute("UPDATE team_forum_threads SET updated_at = ?2 WHERE id = ?1", thread, now);
      return Json{{"id", id}};
    });
    send_json(res, 200, out);
  });

  r.add("PATCH", "/api/nexa/posts/{p}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string body = body_field(call, msg::kReplyBody);
    forum_write(team, s, [&](Conn& c, const ForumUser& u) {
      const int64_t now = team.clock.now_s();
      require_editable(u, require_post(c, id), now);
      c.execute("UPDATE team_forum_posts SET body = ?2, edited_at = ?3 WHERE id = ?1", id, body,
                now);
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });
}

void add_vote_routes(Router& r, Team& team) {
  // One vote per person and item: 1 or -1 sets it, 0 takes it back.
  r.add("POST", "/api/nexa/vote", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string kind = call.text("kind");
    const std::string id = call.text("id");
    const Json value = call.body().value("value", Json());
    // value must be a JSON integer from -1 to 1. So 2, 0.5, "1" or a missing value are all refused
    // before anything is read.
    if ((kind != "thread" && kind != "post") || !value.is_number_integer() ||
        value.get<int64_t>() < -1 || value.get<int64_t>() > 1) {
      throw HttpError{400, std::string(msg::kVoteInvalid)};
    }
    const int64_t v = value.get<int64_t>();
    const Json out = forum_write(team, s, [&](Conn& c, const ForumUser& u) {
      // The item has to exist in the table that kind names; the vote row itself only records kind
      // and id.
      if (kind == "thread") {
        require_thread(c, id);
      } else {
        require_post(c, id);
      }
      // Taking back a vote that was never cast deletes nothing and still succeeds.
      if (v == 0) {
        c.execute("DELETE FROM team_forum_votes WHERE kind = ?1 AND item_id = ?2 AND user_id = ?3",
                  kind, id, u.actor.id);
      } else {
        // The upsert on (kind, item_id, user_id) keeps at most one row per person and item.
        // Changing 1 to -1 overwrites the value in place.
        c.execute(
            "INSERT INTO team_forum_votes (kind, item_id, user_id, value) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (kind, item_id, user_id) DO UPDATE SET value = excluded.value",
            kind, id, u.actor.id, v);
      }
      // The answer is read after the change, so the score already includes it.
      return Json{{"score", score_of(c, kind, id)}, {"my_vote", vote_of(c, kind, id, u.actor.id)}};
    });
    send_json(res, 200, out);
  });

  // The user's whole choice: the options sent replace the ones chosen before (none: no vote).
  r.add("POST", "/api/nexa/threads/{t}/poll", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& thread = call.params[0];
    // A missing option_ids reads as an empty list, which clears the user's votes on this poll.
    const Json ids = call.body().value("option_ids", Json::array());
    if (!ids.is_array()) throw HttpError{400, std::string(msg::kBodyFieldType)};
    // The set merges repeated ids: ["a", "a"] counts as one choice and passes a single-choice
    // poll.
    std::set<std::string> chosen;
    for (const Json& id : ids) {
      if (!id.is_string()) throw HttpError{400, std::string(msg::kBodyFieldType)};
      chosen.insert(id.get<std::string>());
    }
    const Json out = forum_write(team, s, [&](Conn& c, const ForumUser& u) {
      require_thread(c, thread);
      Stmt st = c.prepare("SELECT multi FROM team_forum_polls WHERE thread_id = ?1");
      st.bind(1, thread);
      if (!st.step()) throw HttpError{404, std::string(msg::kNoPoll)};
      const bool multi = st.i64(0) != 0;
      // Ends the poll read before the writes that follow on the same connection.
      st = Stmt();
      if (!multi && chosen.size() > 1) throw HttpError{400, std::string(msg::kPollChoice)};
      // Every chosen id must be an option of this thread. One bad id refuses the request before
      // the delete below, so the earlier choice stays.
      for (const std::string& option : chosen) {
        Stmt o =
            c.prepare("SELECT 1 FROM team_forum_poll_options WHERE id = ?1 AND thread_id = ?2");
        o.bind_all(option, thread);
        if (!o.step()) throw HttpError{400, std::string(msg::kPollChoice)};
      }
      // Removes only this user's votes on this thread's options, then writes the new set.
      c.execute(
          "DELETE FROM team_forum_poll_votes WHERE user_id = ?2 AND option_id IN (SELECT id FROM "
          "team_forum_poll_options WHERE thread_id = ?1)",
          thread, u.actor.id);
      for (const std::string& option : chosen) {
        c.execute("INSERT INTO team_forum_poll_votes (option_id, user_id) VALUES (?1, ?2)", option,
                  u.actor.id);
      }
      return Json{{"poll", poll_of(c, thread, u.actor.id)}};
    });
    send_json(res, 200, out);
  });
}

}  // namespace

// The three groups register independent routes, so their order here changes nothing in how
// requests are matched.
void add_forum_routes(Router& r, Team& team) {
  add_thread_routes(r, team);
  add_post_routes(r, team);
  add_vote_routes(r, team);
}

}  // namespace velora::team
