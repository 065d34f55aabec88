// Chat conversations: listing, creating and joining them, direct messages, members with the
// history they see, read marks, typing, the mentions list and the chat stream.
#include <algorithm>

#include "core/ids.h"
#include "team_server/chat.h"
#include "team_server/messages.h"
#include "team_server/routes.h"

namespace velora::team {

namespace {

// Strips spaces, tabs, carriage returns and newlines from both ends. The trailing ones go first by
// popping, then the leading ones are skipped by index and cut off with one substr. For example, "
// Ops \n" becomes "Ops", and an all-blank string becomes empty.
std::string trim(std::string s) {
  const auto blank = [](unsigned char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
  };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// The messages a member has not read: after their mark, from their history, not their own,
// not deleted, and still kept.
int64_t unread_of(Conn& c, std::string_view channel_id, std::string_view user_id,
                  const Membership& m, int64_t cutoff) {
  // Counts the messages with a seq above the member's read mark. It counts only text messages that
  // are not deleted. Messages with no author are counted; the member's own messages are not.
  Stmt st = c.prepare(
      "SELECT COUNT(*) FROM team_chat_messages WHERE channel_id = ?1 AND seq > ?2 AND "
      "created_at >= ?3 AND deleted_at IS NULL AND kind = 'text' AND "
      "(author_id IS NULL OR author_id != ?4)");
  // The later of the member's history start and the retention cutoff bounds created_at. For
  // example, history_from 0 with cutoff 5000 gives 5000, and history_from 8000 with cutoff 5000
  // gives 8000.
  st.bind_all(channel_id, m.last_read_seq, std::max(m.history_from, cutoff), user_id);
  // A COUNT(*) query yields one row; the fallback of 0 covers a failed step.
  return st.step() ? st.i64(0) : 0;
}

// Counts every membership row of the conversation, whatever the role.
int64_t member_count(Conn& c, std::string_view channel_id) {
  Stmt st = c.prepare("SELECT COUNT(*) FROM team_chat_members WHERE channel_id = ?1");
  st.bind(1, channel_id);
  return st.step() ? st.i64(0) : 0;
}

// A direct message reads as the other person.
std::pair<std::string, std::string> dm_other(Conn& c, std::string_view channel_id,
                                             std::string_view me) {
  // Takes the first member who is not the caller. A conversation with no such member yields an
  // empty id and name.
  Stmt st = c.prepare(
      "SELECT u.id, u.name FROM team_chat_members m JOIN team_users u ON u.id = m.user_id "
      "WHERE m.channel_id = ?1 AND m.user_id != ?2");
  st.bind_all(channel_id, me);
  if (!st.step()) return {"", ""};
  return {st.text(0), st.text(1)};
}

// Lists the caller's own conversations, the most recently active first. A conversation with no
// message yet sorts by its creation time, and ties go by name, then id.
Json conversations(Conn& c, const Actor& a, int64_t cutoff) {
  Stmt st = c.prepare(
      "SELECT ch.id, ch.kind, ch.name, ch.topic, ch.is_private, ch.last_seq, ch.last_message_at, "
      "m.role, m.last_read_seq, m.history_from FROM team_chat_channels ch JOIN "
      "team_chat_members m ON m.channel_id = ch.id AND m.user_id = ?1 "
      "ORDER BY COALESCE(ch.last_message_at, ch.created_at) DESC, ch.name, ch.id");
  st.bind(1, a.id);
  // The membership is kept next to each row so the unread count can use its read mark and history
  // start once the listing statement is done.
  struct Row {
    Json j;
    Membership m;
  };
  std::vector<Row> rows;
  while (st.step()) {
    Json j{{"id", st.text(0)},
           {"kind", st.text(1)},
           {"name", st.text(2)},
           {"topic", st.text(3)},
           {"is_private", st.i64(4) != 0},
           {"last_seq", st.i64(5)},
           {"last_message_at", st.is_null(6) ? Json(nullptr) : Json(st.i64(6))},
           {"joined", true},
           {"dm_user_id", nullptr}};
    // Columns 7, 8 and 9 are the caller's role, last_read_seq and history_from, in that order.
    rows.push_back({std::move(j), Membership{st.text(7), st.i64(8), st.i64(9)}});
  }
  // Finishes the listing statement before the per-row queries below run on the same connection.
  st = Stmt();
  Json out = Json::array();
  for (Row& r : rows) {
    const std::string id = r.j["id"];
    // A direct message is created without a name, so its name and dm_user_id come from the other
    // member.
    if (r.j["kind"] == "dm") {
      auto [other, name] = dm_other(c, id, a.id);
      r.j["dm_user_id"] = other;
      r.j["name"] = name;
    }
    // Each row runs its own count and unread queries, so the cost grows with the number of
    // conversations.
    r.j["member_count"] = member_count(c, id);
    r.j["unread"] = unread_of(c, id, a.id, r.m, cutoff);
    out.push_back(std::move(r.j));
  }
  return out;
}

// Only open company channels the caller has not joined. Groups, direct messages and private
// channels never show here because of the kind and is_private filters.
Json discoverable(Conn& c, const Actor& a) {
  Stmt st = c.prepare(
      "SELECT ch.id, ch.name, ch.topic, (SELECT COUNT(*) FROM team_chat_members x WHERE "
      "x.channel_id = ch.id) FROM team_chat_channels ch WHERE ch.kind = 'channel' AND "
      "ch.is_private = 0 AND NOT EXISTS (SELECT 1 FROM team_chat_members m WHERE m.channel_id = "
      "ch.id AND m.user_id = ?1) ORDER BY ch.name, ch.id");
  st.bind(1, a.id);
  Json out = Json::array();
  while (st.step()) {
    out.push_back(Json{
        {"id", st.text(0)}, {"name", st.text(1)}, {"topic", st.text(2)}, {"members", st.i64(3)}});
  }
  return out;
}

// Counts unread mentions across all conversations. Joining the member table drops mentions in
// conversations the user no longer belongs to. Mentions older than their history start or the
// retention cutoff are also dropped.
int64_t unread_mentions(Conn& c, const Actor& a, int64_t cutoff) {
  Stmt st = c.prepare(
      "SELECT COUNT(*) FROM team_chat_mentions x JOIN team_chat_messages m ON m.id = x.message_id "
      "JOIN team_chat_members mb ON mb.channel_id = m.channel_id AND mb.user_id = x.user_id "
      "WHERE x.user_id = ?1 AND x.read_at IS NULL AND m.deleted_at IS NULL AND m.created_at >= ?2 "
      "AND m.created_at >= mb.history_from");
  st.bind_all(a.id, cutoff);
  return st.step() ? st.i64(0) : 0;
}

// True only for a user row whose status is 'active'; unknown ids and other statuses are both
// false.
bool active_user(Conn& c, std::string_view id) {
  Stmt st = c.prepare("SELECT 1 FROM team_users WHERE id = ?1 AND status = 'active'");
  st.bind(1, id);
  return st.step();
}

// OR IGNORE makes a conflicting insert a silent no-op, so a row already present keeps its role and
// history start. The read mark is not set here.
void add_member(Conn& c, std::string_view channel_id, std::string_view user_id,
                std::string_view role, int64_t history_from, int64_t now) {
  c.execute(
      "INSERT OR IGNORE INTO team_chat_members (channel_id, user_id, role, history_from, "
      "joined_at) VALUES (?1, ?2, ?3, ?4, ?5)",
      channel_id, user_id, role, history_from, now);
}

// Everyone in the conversation hears that it changed (so their lists are read again).
void announce(Conn& c, ChatEvents& ev, std::string_view channel_id, std::string_view reason) {
  // One payload is built once, and the same one is handed to every member.
  const Json data{{"type", "channel"}, {"channel_id", channel_id}, {"reason", reason}};
  ev.to_members(c, channel_id, "channel", [&](const std::string&) { return data; });
}

// Turns the history choice into the earliest created_at a new member may see. For example, "days7"
// with now = 1,000,000,000 gives 1,000,000,000 − 7·kDayMs. "new" gives now, so only later messages
// are visible. Empty and "all" give 0.
int64_t history_start(const std::string& history, int64_t now) {
  if (history.empty() || history == "all") return 0;
  if (history == "days30") return now - 30 * kDayMs;
  if (history == "days7") return now - 7 * kDayMs;
  if (history == "new") return now;
  throw HttpError{400, std::string(msg::kChatBadHistory)};
}

// Collects the string entries of the array under key, dropping repeats but keeping first-seen
// order. A missing key or a non-array gives an empty list, and non-string entries are skipped.
std::vector<std::string> id_list(const Json& body, const char* key) {
  std::vector<std::string> out;
  auto it = body.find(key);
  if (it == body.end() || !it->is_array()) return out;
  for (const Json& v : *it) {
    if (v.is_string() && std::find(out.begin(), out.end(), v.get<std::string>()) == out.end()) {
      out.push_back(v.get<std::string>());
    }
  }
  return out;
}

}  // namespace

void add_chat_routes(Router& r, Team& team) {
  // Returns the caller's conversations, the joinable channels, the unread mention count and the
  // caller's id in one reply.
  r.add("GET", "/api/chat/channels", [&team](Call& call, http::Response& res) {
    send_json(res, 200, chat_read(team, call.req, [&](Conn& c, const Actor& a) {
                // One cutoff is computed and shared by the unread counts and the mention count, so
                // all of them use the same time bound.
                const int64_t cutoff = chat_retention_cutoff(c, team.clock.now_ms());
                return Json{{"channels", conversations(c, a, cutoff)},
                            {"discoverable", discoverable(c, a)},
                            {"unread_mentions", unread_mentions(c, a, cutoff)},
                            {"me", a.id}};
              }));
  });

  // A private group (anyone) or a company channel (moderators), its creator its owner.
  r.add("POST", "/api/chat/channels", [&team](Call& call, http::Response& res) {
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
                const Json& b = call.body();
                // An absent kind defaults to a private group.
                std::string kind = call.text("kind");
                if (kind.empty()) kind = "group";
                if (kind != "group" && kind != "channel") {
                  throw HttpError{400, std::string(msg::kChatBadKind)};
                }
                // The name is trimmed before the empty and length checks, so a name made only of
                // blanks is refused.
                const std::string name = trim(call.text("name"));
                if (name.empty()) throw HttpError{400, std::string(msg::kChatNameRequired)};
                // Lengths are in bytes. The topic is measured before it is trimmed for storage.
                if (name.size() > 200 || call.text("topic").size() > 2000) {
                  throw HttpError{400, std::string(msg::kFieldTooLong)};
                }
                // The moderator check comes after the input checks, so bad input from anyone gets
                // 400 before any 403.
                if (kind == "channel" && !chat_moderator(c, a)) {
                  throw HttpError{403, std::string(msg::kChatChannelsByModerators)};
                }
                // A group is always private; a channel is open unless asked otherwise.
                const bool is_private = kind == "group" || call.flag("is_private", false);
                const int64_t now = team.clock.now_ms();
                const std::string id = new_id();
                c.execute(
                    "INSERT INTO team_chat_channels (id, kind, name, topic, is_private, "
                    "created_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    id, kind, name, trim(call.text("topic")), is_private ? 1 : 0, a.id, now);
                // The creator becomes owner with history from 0, so every message is visible to
                // them.
                add_member(c, id, a.id, "owner", 0, now);
                for (const std::string& u : id_list(b, "members")) {
                  // Ids that are unknown or inactive are skipped without error. Listed members
                  // also start with full history.
                  if (active_user(c, u)) add_member(c, id, u, "member", 0, now);
                }
                // Announced after the inserts, so the members just added receive the event too.
                announce(c, ev, id, "created");
                return Json{{"id", id}};
              }));
  });

  r.add("POST", "/api/chat/channels/{c}/join", [&team](Call& call, http::Response& res) {
    // The conversation id from the path; the lambda captures it by reference and uses it inside
    // the write.
    const std::string& id = call.params[0];
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
                // A missing conversation fails here before membership is considered.
                const Conversation conv = require_conversation(c, id);
                // Joining again while already a member returns ok without inserting or announcing.
                if (!membership(c, id, a.id)) {
                  // Only open company channels can be joined this way; groups, direct messages and
                  // private channels are refused.
                  if (conv.kind != "channel" || conv.is_private) {
                    throw HttpError{403, std::string(msg::kChatCannotJoin)};
                  }
                  // Joiners by this route see the whole history (history_from 0).
                  add_member(c, id, a.id, "member", 0, team.clock.now_ms());
                  announce(c, ev, id, "joined");
                }
                return Json{{"ok", true}, {"id", id}};
              }));
  });

  // One direct message per pair: the existing one, or a new one while the policy allows.
  r.add("POST", "/api/chat/dm", [&team](Call& call, http::Response& res) {
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
                const std::string other = call.text("user_id");
                // A request to message oneself is refused before the target is looked up.
                if (other == a.id) throw HttpError{400, std::string(msg::kChatSelfDm)};
                if (other.empty() || !active_user(c, other)) {
                  throw HttpError{404, std::string(msg::kUserUnknown)};
                }
                // Orders the two ids so both people produce the same key. For example, ids "b7"
                // and "a3" give "a3|b7" whichever of them asks.
                const std::string key = std::min(a.id, other) + "|" + std::max(a.id, other);
                Stmt st = c.prepare("SELECT id FROM team_chat_channels WHERE dm_key = ?1");
                st.bind(1, key);
                // An existing direct message is returned even while the policy forbids new ones;
                // only creation is blocked below.
                if (st.step()) return Json{{"id", st.text(0)}};
                // Finishes the lookup statement before the inserts run.
                st = Stmt();
                if (!chat_dms_enabled(c)) throw HttpError{403, std::string(msg::kChatDmsOff)};
                const int64_t now = team.clock.now_ms();
                const std::string id = new_id();
                c.execute(
                    "INSERT INTO team_chat_channels (id, kind, is_private, dm_key, created_by, "
                    "created_at) VALUES (?1, 'dm', 1, ?2, ?3, ?4)",
                    id, key, a.id, now);
                // Both people join as plain members with full history; a direct message has no
                // owner.
                add_member(c, id, a.id, "member", 0, now);
                add_member(c, id, other, "member", 0, now);
                announce(c, ev, id, "created");
                return Json{{"id", id}};
              }));
  });

  r.add("GET", "/api/chat/channels/{c}/members", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(res, 200, chat_read(team, call.req, [&](Conn& c, const Actor& a) {
                require_member(c, id, a.id);
                // The membership check runs first, so non-members cannot list a conversation's
                // members.
                Stmt st = c.prepare(
                    "SELECT u.id, u.name, u.avatar, m.role, m.last_read_seq, m.history_from FROM "
                    "team_chat_members m JOIN team_users u ON u.id = m.user_id WHERE "
                    "m.channel_id = ?1 ORDER BY m.role = 'owner' DESC, u.name, u.id");
                st.bind(1, id);
                Json out = Json::array();
                while (st.step()) {
                  // A NULL and an empty avatar both come out as JSON null.
                  const std::string avatar = st.is_null(2) ? std::string() : st.text(2);
                  out.push_back(Json{{"id", st.text(0)},
                                     {"name", st.text(1)},
                                     {"avatar", avatar.empty() ? Json(nullptr) : Json(avatar)},
                                     {"role", st.text(3)},
                                     {"last_read_seq", st.i64(4)},
                                     {"history_from", st.i64(5)}});
                }
                return Json{{"members", out}};
              }));
  });

  r.add("POST", "/api/chat/channels/{c}/members", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
                require_member(c, id, a.id);
                // Members cannot be added to a direct message. This is checked after membership,
                // so outsiders get the membership error instead.
                if (require_conversation(c, id).kind == "dm") {
                  throw HttpError{400, std::string(msg::kChatDmClosed)};
                }
                const int64_t now = team.clock.now_ms();
                // The history choice is checked before any insert, so an unknown value adds
                // nobody.
                const int64_t from = history_start(call.text("history"), now);
                int64_t added = 0;
                for (const std::string& u : id_list(call.body(), "members")) {
                  // Existing members are skipped and keep their own history start; only new rows
                  // are counted in added.
                  if (!active_user(c, u) || membership(c, id, u)) continue;
                  add_member(c, id, u, "member", from, now);
                  ++added;
                }
                // Nothing is announced when every listed id was skipped.
                if (added > 0) announce(c, ev, id, "members");
                return Json{{"ok", true}, {"added", added}};
              }));
  });

  // The mark only moves forward, and never past the last message.
  r.add("POST", "/api/chat/channels/{c}/read", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents&) {
                require_member(c, id, a.id);
                const Json& b = call.body();
                auto it = b.find("seq");
                if (it == b.end() || !it->is_number()) {
                  throw HttpError{400, std::string(msg::kChatBadNumber)};
                }
                // JSON numbers are read as double and truncated toward zero, so 12.9 becomes 12.
                const int64_t seq = static_cast<int64_t>(it->get<double>());
                // The mark becomes MAX(current, MIN(seq, last_seq)). With a mark of 10 and
                // last_seq 15, a seq of 20 gives 15, and a seq of 5 leaves 10.
                c.execute(
                    "UPDATE team_chat_members SET last_read_seq = MAX(last_read_seq, MIN(?3, "
                    "(SELECT last_seq FROM team_chat_channels WHERE id = ?1))) WHERE "
                    "channel_id = ?1 AND user_id = ?2",
                    id, a.id, seq);
                return Json{{"ok", true}};
              }));
  });

  r.add("POST", "/api/chat/channels/{c}/typing", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
                require_member(c, id, a.id);
                // Typing is not stored; the event is only pushed to the other members.
                const Json data{
                    {"type", "typing"}, {"channel_id", id}, {"user_id", a.id}, {"name", a.name}};
                // Sent one by one to each member id, skipping the sender.
                for (const std::string& u : member_ids(c, id)) {
                  if (u != a.id) ev.to(u, "typing", data);
                }
                return Json{{"ok", true}};
              }));
  });

  r.add("GET", "/api/chat/mentions", [&team](Call& call, http::Response& res) {
    send_json(
        res, 200, chat_read(team, call.req, [&](Conn& c, const Actor& a) {
          const int64_t cutoff = chat_retention_cutoff(c, team.clock.now_ms());
          Stmt st = c.prepare(
              "SELECT m.id, m.channel_id, ch.kind, ch.name, m.author_id, u.name, m.body, "
              "m.created_at, x.read_at FROM team_chat_mentions x JOIN "
              "team_chat_messages m ON m.id = x.message_id JOIN team_chat_channels ch ON "
              "ch.id = m.channel_id JOIN team_chat_members mb ON mb.channel_id = m.channel_id "
              "AND mb.user_id = x.user_id LEFT JOIN team_users u ON u.id = m.author_id WHERE "
              "x.user_id = ?1 AND m.deleted_at IS NULL AND m.created_at >= ?2 AND "
              "m.created_at >= mb.history_from ORDER BY m.created_at DESC, m.id LIMIT 100");
          st.bind_all(a.id, cutoff);
          Json out = Json::array();
          // Counts unread only among the 100 rows returned. With more than 100 mentions it can be
          // lower than the unread_mentions figure from the channel list.
          int64_t unread = 0;
          while (st.step()) {
            // A NULL read_at means the mention is still unread.
            const bool read = !st.is_null(8);
            if (!read) ++unread;
            out.push_back(Json{{"id", st.text(0)},
                               {"message_id", st.text(0)},
                               {"channel_id", st.text(1)},
                               {"channel_kind", st.text(2)},
                               {"channel_name", st.text(3)},
                               {"author_id", st.is_null(4) ? Json(nullptr) : Json(st.text(4))},
                               {"author_name", st.is_null(5) ? std::string() : st.text(5)},
                               {"body", st.text(6)},
                               {"created_at", st.i64(7)},
                               {"read_at", read ? Json(st.i64(8)) : Json(nullptr)}});
          }
          st = Stmt();
          for (Json& m : out) {
            // A direct message has no stored name, so its mentions are labelled with the author's
            // name instead.
            if (m["channel_kind"] == "dm") m["channel_name"] = m["author_name"];
          }
          return Json{{"mentions", out}, {"unread", unread}};
        }));
  });

  r.add("POST", "/api/chat/mentions/read", [&team](Call& call, http::Response& res) {
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents&) {
                // Marks every unread mention of the caller read at once, with no per-message
                // choice and no event sent.
                c.execute(
                    "UPDATE team_chat_mentions SET read_at = ?2 WHERE user_id = ?1 AND read_at "
                    "IS NULL",
                    a.id, team.clock.now_ms());
                return Json{{"ok", true}};
              }));
  });

  // Opened with a stream ticket (see the stream routes).
  r.add("GET", "/api/chat/events", [&team](Call& call, http::Response& res) {
    // Marked before the checks: chat switched off, or the session ended, between them and the
    // stream's start still ends it.
    const uint64_t admitted_at = team.hub.mark();
    // Sessions given by stream ticket, not cookie.
    const Session s = require_stream_ticket(team, call.req);
    team.store->read([&](Conn& c) {
      load_actor(c, s);
      // A disabled chat fails here, before any stream header is set.
      if (!chat_enabled(c)) throw HttpError{403, std::string(msg::kChatOff)};
    });
    res.status = 200;
    res.content_type = "text/event-stream; charset=utf-8";
    // Tells an nginx-style proxy not to buffer, so each event reaches the client as it is written.
    res.headers.emplace_back("X-Accel-Buffering", "no");
    // Each user listens on their own stream channel, derived from the user id.
    const std::string channel = chat_stream_of(s.user_id);
    // The handler returns before the stream runs, so channel, admitted_at and the session are
    // captured by value; team is captured by reference.
    res.stream = [&team, channel, admitted_at, s](http::StreamWriter& out) {
      team.hub.serve(channel, out, StreamOwner{s.id, s.user_id}, admitted_at);
    };
  });
}

}  // namespace velora::team
