/*
 * Shared chat helpers: reading the company policy from team_settings, looking up conversations and
 * memberships, turning message rows into the client's JSON, and running route handlers inside a
 * store read or write. chat_write lets the handler collect events in a ChatEvents during the
 * transaction and hands them to after_commit only once the write has returned. A second block
 * announces changes to the programme and template lists on every active user's chat stream.
 */
#include "team_server/chat.h"

#include <charconv>

#include "team_server/messages.h"

namespace velora::team {

std::string chat_stream_of(std::string_view user_id) {
  return std::string(kChatStreamPrefix) + std::string(user_id);
}

namespace {

// A missing row and a stored value that is not a JSON object both read as an empty policy: every
// flag on and no retention cutoff. Each caller runs this query afresh.
Json stored_policy(Conn& c) {
  Stmt st = c.prepare("SELECT value FROM team_settings WHERE key = 'policy'");
  if (!st.step()) return Json::object();
  Json j = st.json(0);
  return j.is_object() ? j : Json::object();
}

// Only an explicit false turns a flag off.
bool flag_on(Conn& c, const char* key) {
  const Json p = stored_policy(c);
  auto it = p.find(key);
  // An absent key or a non-boolean value, such as the string "false" or the number 0, counts as
  // on.
  return it == p.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

bool chat_enabled(Conn& c) { return flag_on(c, "chat_enabled"); }
bool chat_dms_enabled(Conn& c) { return flag_on(c, "chat_dms_enabled"); }

int64_t chat_retention_cutoff(Conn& c, int64_t now_ms) {
  const Json p = stored_policy(c);
  auto it = p.find("chat_retention_days");
  if (it == p.end() || !it->is_number()) return 0;
  const double days = it->get<double>();
  // The negated test also turns NaN into no cutoff, as it does anything under one day. Days are
  // truncated: 30 gives now_ms - 30 * kDayMs, and 2.9 counts as 2.
  if (!(days >= 1)) return 0;
  return now_ms - static_cast<int64_t>(days) * kDayMs;
}

Conversation require_conversation(Conn& c, std::string_view id) {
  Stmt st = c.prepare(
      "SELECT id, kind, name, topic, is_private, last_seq FROM team_chat_channels WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kChatNoConversation)};
  // Fields follow the SELECT's column order; any nonzero is_private reads as true.
  return Conversation{st.text(0), st.text(1), st.text(2), st.text(3), st.i64(4) != 0, st.i64(5)};
}

std::optional<Membership> membership(Conn& c, std::string_view channel_id,
                                     std::string_view user_id) {
  Stmt st = c.prepare(
      "SELECT role, last_read_seq, history_from FROM team_chat_members WHERE channel_id = ?1 AND "
      "user_id = ?2");
  st.bind_all(channel_id, user_id);
  if (!st.step()) return std::nullopt;
  return Membership{st.text(0), st.i64(1), st.i64(2)};
}

Membership require_member(Conn& c, std::string_view channel_id, std::string_view user_id) {
  // The conversation is checked first, so a missing conversation answers 404 before a non-member
  // would get 403.
  require_conversation(c, channel_id);
  auto m = membership(c, channel_id, user_id);
  if (!m) throw HttpError{403, std::string(msg::kChatNotMember)};
  return *m;
}

std::vector<std::string> member_ids(Conn& c, std::string_view channel_id) {
  Stmt st = c.prepare("SELECT user_id FROM team_chat_members WHERE channel_id = ?1");
  st.bind(1, channel_id);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// Only is_admin decides; the connection is not used.
bool chat_moderator(Conn&, const Actor& a) { return a.is_admin(); }

namespace {

Json mentions_of(Conn& c, const Json& ids) {
  Json out = Json::array();
  if (!ids.is_array()) return out;
  for (const Json& id : ids) {
    // Non-string entries are skipped; an id with no matching user is still listed, with an empty
    // name.
    if (!id.is_string()) continue;
    Stmt st = c.prepare("SELECT name FROM team_users WHERE id = ?1");
    st.bind(1, id.get<std::string>());
    out.push_back(Json{{"id", id}, {"name", st.step() ? st.text(0) : std::string()}});
  }
  return out;
}

Json reactions_of(Conn& c, std::string_view message_id, std::string_view viewer) {
  // MAX(user_id = ?2) is 1 when the viewer is among an emoji's reactors; emojis are ordered by
  // their earliest reaction, ties by the emoji itself.
  Stmt st = c.prepare(
      "SELECT emoji, COUNT(*), MAX(user_id = ?2) FROM team_chat_reactions WHERE message_id = ?1 "
      "GROUP BY emoji ORDER BY MIN(created_at), emoji");
  st.bind_all(message_id, viewer);
  Json out = Json::array();
  while (st.step()) {
    out.push_back(Json{{"emoji", st.text(0)}, {"count", st.i64(1)}, {"mine", st.i64(2) != 0}});
  }
  return out;
}

Json opt_number(const Stmt& row, int col) {
  return row.is_null(col) ? Json(nullptr) : Json(row.i64(col));
}

}  // namespace

Json message_json(Conn& c, const Stmt& row, std::string_view viewer) {
  const std::string id = row.text(0);
  // Indexes follow kMessageColumns: 14 is deleted_at, 11 the link, 9 the mentions. A deleted
  // message still comes back, with an empty body, no link and no reactions, though its mentions
  // are still resolved.
  const bool deleted = !row.is_null(14);
  // The author fields are empty when the left join found no user; "author_name" and "author" carry
  // the same value.
  const std::string author = row.is_null(4) ? std::string() : row.text(4);
  const std::string avatar = row.is_null(5) ? std::string() : row.text(5);
  Json link = row.is_null(11) ? Json(nullptr) : row.json(11);
  return Json{{"id", id},
              {"channel_id", row.text(1)},
              {"seq", row.i64(2)},
              {"author_id", row.is_null(3) ? Json(nullptr) : Json(row.text(3))},
              {"author_name", author},
              {"author", author},
              {"avatar", avatar.empty() ? Json(nullptr) : Json(avatar)},
              {"kind", row.text(6)},
              {"body", deleted ? std::string() : row.text(7)},
              {"reply_to", row.is_null(8) ? Json(nullptr) : Json(row.text(8))},
              {"mentions", mentions_of(c, row.json(9))},
              {"mention_all", row.i64(10) != 0},
              {"link", deleted || !link.is_object() ? Json(nullptr) : link},
              {"reactions", deleted ? Json::array() : reactions_of(c, id, viewer)},
              {"attachments", Json::array()},
              {"created_at", row.i64(12)},
              {"edited_at", opt_number(row, 13)},
              {"deleted_at", opt_number(row, 14)}};
}

Json message_by_id(Conn& c, std::string_view id, std::string_view viewer) {
  Stmt st = c.prepare("SELECT " + std::string(kMessageColumns) +
                      " FROM team_chat_messages m LEFT JOIN team_users u ON u.id = m.author_id "
                      "WHERE m.id = ?1");
  st.bind(1, id);
  if (!st.step()) return nullptr;
  return message_json(c, st, viewer);
}

void ChatEvents::to_members(Conn& c, std::string_view channel_id, const std::string& event,
                            const std::function<Json(const std::string&)>& per_user) {
  // per_user runs once per member, which is how each user's own "mine" flags reach them.
  for (const std::string& user : member_ids(c, channel_id)) to(user, event, per_user(user));
}

void ChatEvents::publish(Team& team) const {
  if (list.empty()) return;
  // The list is copied into the callback, so the ChatEvents can go out of scope before the commit.
  team.store->after_commit([&hub = team.hub, list = list] {
    for (const One& e : list) hub.publish(chat_stream_of(e.user_id), e.event, e.data);
  });
}

namespace {

void require_chat_on(Conn& c) {
  if (!chat_enabled(c)) throw HttpError{403, std::string(msg::kChatOff)};
}

}  // namespace

Json chat_read(Team& team, const http::Request& req, const ChatRead& f) {
  // The session is resolved before the store is opened.
  const Session s = require_session(team, req);
  return team.store->read([&](Conn& c) {
    const Actor a = load_actor(c, s);
    require_chat_on(c);
    return f(c, a);
  });
}

Json chat_write(Team& team, Call& call, const ChatWrite& f) {
  const Session s = require_session(team, call.req);
  call.body();  // a body that is not an object is refused before anything runs
  ChatEvents events;
  Json out = team.store->write([&](Conn& c) {
    const Actor a = load_actor(c, s);
    require_chat_on(c);
    return f(c, a, events);
  });
  // Reached only when the write returned; if f throws, the collected events are never published.
  events.publish(team);
  return out;
}

std::optional<int64_t> query_number(const http::Request& req, const char* key) {
  // An absent or empty parameter gives nullopt. Otherwise the whole text must parse as a base-10
  // integer: "12a", " 12", "+5" and out-of-range values all answer 400.
  const std::string text = req.param(key);
  if (text.empty()) return std::nullopt;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw HttpError{400, std::string(msg::kChatBadNumber)};
  }
  return n;
}

}  // namespace velora::team

namespace velora::team {

namespace {

// Which shared list a write path changes, if any.
std::string_view shared_list_of(std::string_view path) {
  // Both the collection path and anything under it count.
  if (path == "/api/programmes" || path.starts_with("/api/programmes/")) return "programmes";
  if (path == "/api/doc-templates" || path.starts_with("/api/doc-templates/") ||
      path.starts_with("/api/templates/") || path == "/api/template-builtins") {
    return "templates";
  }
  // Template routes nested under a board also change the shared template list.
  if (path.starts_with("/api/boards/") && path.ends_with("/templates")) return "templates";
  return "";
}

}  // namespace

void announce_shared_lists(Team& team, std::string_view method, std::string_view path, int status) {
  // Only writes that succeeded are announced: a POST answering 201 is, one answering 409 is not.
  if (method == "GET" || method == "OPTIONS" || status < 200 || status >= 300) return;
  const std::string_view list = shared_list_of(path);
  if (list.empty()) return;
  const std::vector<std::string> users = team.store->read([](Conn& c) {
    Stmt st = c.prepare("SELECT id FROM team_users WHERE status = 'active'");
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.text(0));
    return out;
  });
  const Json data{{"type", list}};
  // Published at once rather than through after_commit; the event name and the data's "type" are
  // both the list name.
  for (const std::string& u : users) team.hub.publish(chat_stream_of(u), std::string(list), data);
}

}  // namespace velora::team
