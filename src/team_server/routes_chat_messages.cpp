// Chat messages: pages by seq, sending with replies, mentions and links, edits, deletions,
// reactions, and the retention that removes old messages.
#include <algorithm>
#include <set>

#include "core/ids.h"
#include "team_server/chat.h"
#include "team_server/chat_links.h"
#include "team_server/messages.h"
#include "team_server/routes.h"

namespace velora::team {

namespace {

// Prefixes the shared message columns and author join to a caller-supplied WHERE clause. The
// clause is appended as is, so callers pass fixed text with placeholders.
std::string select_messages(std::string_view where) {
  return "SELECT " + std::string(kMessageColumns) +
         " FROM team_chat_messages m LEFT JOIN team_users u ON u.id = m.author_id WHERE " +
         std::string(where);
}

// Removes the messages past the policy's retention; their conversations read again.
void apply_retention(Conn& c, ChatEvents& ev, int64_t now) {
  // A cutoff of zero or less means nothing is old enough, and nothing is removed.
  const int64_t cutoff = chat_retention_cutoff(c, now);
  if (cutoff <= 0) return;
  // The affected conversations are collected before the delete, since afterward their old rows are
  // gone.
  Stmt st = c.prepare("SELECT DISTINCT channel_id FROM team_chat_messages WHERE created_at < ?1");
  st.bind(1, cutoff);
  std::vector<std::string> touched;
  while (st.step()) touched.push_back(st.text(0));
  st = Stmt();
  // With nothing old there is no delete and no resync event.
  if (touched.empty()) return;
  c.execute("DELETE FROM team_chat_messages WHERE created_at < ?1", cutoff);
  for (const std::string& ch : touched) {
    const Json data{{"type", "resync"}, {"channel_id", ch}};
    // Members of each touched conversation get a resync so they reload what remains.
    ev.to_members(c, ch, "resync", [&](const std::string&) { return data; });
  }
}

// The author id is empty when the stored author is NULL.
struct MessageRow {
  std::string channel_id;
  std::string author_id;
  bool deleted = false;
};

// A missing message gives 404; the deleted flag comes from deleted_at being set.
MessageRow require_message(Conn& c, std::string_view id) {
  Stmt st = c.prepare(
      "SELECT channel_id, COALESCE(author_id, ''), deleted_at IS NOT NULL FROM "
      "team_chat_messages WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kChatNoMessage)};
  return MessageRow{st.text(0), st.text(1), st.i64(2) != 0};
}

// The message as a member may see it: in a conversation they belong to, from their history on.
MessageRow require_visible_message(Conn& c, std::string_view id, const Actor& a) {
  const MessageRow m = require_message(c, id);
  // Requires membership in the message's conversation before anything else is checked.
  const Membership mb = require_member(c, m.channel_id, a.id);
  Stmt st = c.prepare("SELECT created_at FROM team_chat_messages WHERE id = ?1");
  st.bind(1, id);
  // A message from before the member's history start gets the same 404 as one that does not exist.
  if (!st.step() || st.i64(0) < mb.history_from) {
    throw HttpError{404, std::string(msg::kChatNoMessage)};
  }
  return m;
}

// Each member's payload is built through message_by_id with that member's id, so every recipient
// gets the message as seen from their side.
void send_to_members(Conn& c, ChatEvents& ev, std::string_view channel_id, std::string_view id,
                     const char* event) {
  const std::string type = event;
  ev.to_members(c, channel_id, event, [&](const std::string& user) {
    return Json{
        {"type", type}, {"channel_id", channel_id}, {"message", message_by_id(c, id, user)}};
  });
}

// Accepts mentions as plain id strings or as objects with a string id. Empty ids and repeats are
// dropped, and first-seen order is kept.
std::vector<std::string> mention_ids(const Json& body) {
  std::vector<std::string> out;
  auto it = body.find("mentions");
  if (it == body.end() || !it->is_array()) return out;
  for (const Json& v : *it) {
    std::string id;
    if (v.is_string()) id = v.get<std::string>();
    if (v.is_object() && v.contains("id") && v["id"].is_string()) id = v["id"];
    if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

}  // namespace

void add_chat_message_routes(Router& r, Team& team) {
  // The latest page (before_seq, or none), or the page after after_seq, oldest first.
  r.add("GET", "/api/chat/channels/{c}/messages", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    const auto after = query_number(call.req, "after_seq");
    const auto before = query_number(call.req, "before_seq");
    // The limit defaults to kChatPageDefault and is clamped to 1 through kChatPageMax, so 0 gives
    // 1.
    const int64_t limit = std::clamp<int64_t>(
        query_number(call.req, "limit").value_or(kChatPageDefault), 1, kChatPageMax);
    send_json(
        res, 200, chat_read(team, call.req, [&](Conn& c, const Actor& a) {
          const Membership mb = require_member(c, id, a.id);
          // The later of history start and retention cutoff is the oldest created_at returned.
          const int64_t from =
              std::max(mb.history_from, chat_retention_cutoff(c, team.clock.now_ms()));
          Stmt st = c.prepare(select_messages(
              after ? "m.channel_id = ?1 AND m.created_at >= ?2 AND m.seq > ?3 AND m.seq < ?4 "
                      "ORDER BY m.seq ASC LIMIT ?5"
                    : "m.channel_id = ?1 AND m.created_at >= ?2 AND m.seq > ?3 AND m.seq < ?4 "
                      "ORDER BY m.seq DESC LIMIT ?5"));
          // A missing bound becomes 0 or INT64_MAX, which leaves that side of the seq range open.
          st.bind_all(id, from, after.value_or(0), before.value_or(INT64_MAX), limit);
          Json out = Json::array();
          while (st.step()) out.push_back(message_json(c, st, a.id));
          // The descending page is reversed, so 49, 48, 47 is sent as 47, 48, 49.
          if (!after) std::reverse(out.begin(), out.end());
          return Json{{"messages", out}};
        }));
  });

  r.add("POST", "/api/chat/channels/{c}/messages", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(
        res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
          require_member(c, id, a.id);
          const Json& b = call.body();
          const std::string body = call.text("body");
          Json link = nullptr;
          if (auto it = b.find("link"); it != b.end() && it->is_object()) {
            // A link object is checked for this user by resolve_link, and the checked result is
            // stored instead.
            link = resolve_link(c, a, *it);
          }
          // A blank body is accepted when a link is attached. The length limit below counts bytes.
          if (body.find_first_not_of(" \t\r\n") == std::string::npos && link.is_null()) {
            throw HttpError{400, std::string(msg::kChatEmpty)};
          }
          if (body.size() > kChatBodyMax) throw HttpError{400, std::string(msg::kChatTooLong)};
          const std::string reply_to = call.text("reply_to");
          if (!reply_to.empty()) {
            // The replied-to message must be in the same conversation. Its deletion state and age
            // are not checked.
            Stmt st =
                c.prepare("SELECT 1 FROM team_chat_messages WHERE id = ?1 AND channel_id = ?2");
            st.bind_all(reply_to, id);
            if (!st.step()) throw HttpError{400, std::string(msg::kChatBadReply)};
          }
          const int64_t now = team.clock.now_ms();
          // Retention runs before the new message is written, so old messages are removed on each
          // send.
          apply_retention(c, ev, now);
          // Only members are mentioned; everyone else of the conversation by @here.
          const std::vector<std::string> members = member_ids(c, id);
          const bool all = call.flag("mention_all", false);
          Json mentioned = Json::array();
          std::set<std::string> told;
          for (const std::string& u : mention_ids(b)) {
            // Ids that are not members are dropped, both from the stored list and from
            // notification.
            if (std::find(members.begin(), members.end(), u) == members.end()) continue;
            mentioned.push_back(u);
            // Mentioning oneself is stored in the message but creates no mention row.
            if (u != a.id) told.insert(u);
          }
          // With mention_all, every other member is notified, but the stored mentions list stays
          // as given.
          if (all) {
            for (const std::string& u : members) {
              if (u != a.id) told.insert(u);
            }
          }
          // The conversation's counter is raised, then read back within this write. For example,
          // last_seq 41 gives this message seq 42.
          c.execute(
              "UPDATE team_chat_channels SET last_seq = last_seq + 1, "
              "last_message_at = ?2 WHERE id = ?1",
              id, now);
          Stmt st = c.prepare("SELECT last_seq FROM team_chat_channels WHERE id = ?1");
          st.bind(1, id);
          st.step();
          const int64_t seq = st.i64(0);
          st = Stmt();
          const std::string mid = new_id();
          c.execute(
              "INSERT INTO team_chat_messages (id, channel_id, seq, author_id, kind, body, "
              "reply_to, mentions, mention_all, link, created_at) VALUES (?1, ?2, ?3, ?4, "
              "'text', ?5, ?6, ?7, ?8, ?9, ?10)",
              mid, id, seq, a.id, body, reply_to.empty() ? std::optional<std::string>() : reply_to,
              dump(mentioned), all ? 1 : 0,
              link.is_null() ? std::optional<std::string>() : std::optional(dump(link)), now);
          // One mention row per notified user; OR IGNORE lets a conflicting row be skipped.
          for (const std::string& u : told) {
            c.execute(
                "INSERT OR IGNORE INTO team_chat_mentions (message_id, user_id, created_at) "
                "VALUES (?1, ?2, ?3)",
                mid, u, now);
          }
          // Sending reads the conversation up to one's own message.
          c.execute(
              "UPDATE team_chat_members SET last_read_seq = ?3 WHERE channel_id = ?1 AND "
              "user_id = ?2",
              id, a.id, seq);
          // Every member, the sender included, gets the message as seen from their side.
          send_to_members(c, ev, id, mid, "message");
          return Json{{"id", mid}, {"seq", seq}, {"message", message_by_id(c, mid, a.id)}};
        }));
  });

  r.add("PATCH", "/api/chat/messages/{m}", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
                const MessageRow m = require_visible_message(c, id, a);
                // Only the author may edit, even a moderator, and a deleted message cannot be
                // edited.
                if (m.author_id != a.id) throw HttpError{403, std::string(msg::kChatOwnEditsOnly)};
                if (m.deleted) throw HttpError{409, std::string(msg::kChatDeleted)};
                const std::string body = call.text("body");
                // The same blank and byte-length checks as sending apply. The link and mentions
                // are left as they were.
                if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
                  throw HttpError{400, std::string(msg::kChatEmpty)};
                }
                if (body.size() > kChatBodyMax)
                  throw HttpError{400, std::string(msg::kChatTooLong)};
                c.execute("UPDATE team_chat_messages SET body = ?2, edited_at = ?3 WHERE id = ?1",
                          id, body, team.clock.now_ms());
                send_to_members(c, ev, m.channel_id, id, "edit");
                return Json{{"ok", true}, {"message", message_by_id(c, id, a.id)}};
              }));
  });

  // One's own message, or, outside direct messages, anyone's for a moderator.
  r.add("DELETE", "/api/chat/messages/{m}", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
                const MessageRow m = require_visible_message(c, id, a);
                const bool own = m.author_id == a.id;
                // Moderator power does not reach direct messages, so there only the author may
                // delete.
                const bool moderates =
                    chat_moderator(c, a) && require_conversation(c, m.channel_id).kind != "dm";
                if (!own && !moderates) throw HttpError{403, std::string(msg::kChatDeleteRefused)};
                // Deleting keeps the row but clears body and link and removes its reactions.
                // Deleting an already deleted message returns ok without an event.
                if (!m.deleted) {
                  c.execute(
                      "UPDATE team_chat_messages SET deleted_at = ?2, body = '', link = NULL "
                      "WHERE id = ?1",
                      id, team.clock.now_ms());
                  c.execute("DELETE FROM team_chat_reactions WHERE message_id = ?1", id);
                  const Json data{{"type", "delete"}, {"id", id}, {"channel_id", m.channel_id}};
                  ev.to_members(c, m.channel_id, "delete",
                                [&](const std::string&) { return data; });
                }
                return Json{{"ok", true}};
              }));
  });

  r.add("POST", "/api/chat/messages/{m}/reactions", [&team](Call& call, http::Response& res) {
    const std::string& id = call.params[0];
    send_json(
        res, 200, chat_write(team, call, [&](Conn& c, const Actor& a, ChatEvents& ev) {
          const MessageRow m = require_visible_message(c, id, a);
          if (m.deleted) throw HttpError{409, std::string(msg::kChatDeleted)};
          const std::string emoji = call.text("emoji");
          // An emoji must be 1 to 32 bytes with no whitespace.
          if (emoji.empty() || emoji.size() > 32 ||
              emoji.find_first_of(" \t\r\n") != std::string::npos) {
            throw HttpError{400, std::string(msg::kChatBadEmoji)};
          }
          const bool off = call.flag("off", false);
          // The number of rows changed shows whether a reaction was actually added or removed; a
          // repeat add is skipped by OR IGNORE.
          const int64_t changed =
              off ? c.execute(
                        "DELETE FROM team_chat_reactions WHERE message_id = ?1 AND "
                        "user_id = ?2 AND emoji = ?3",
                        id, a.id, emoji)
                  : c.execute(
                        "INSERT OR IGNORE INTO team_chat_reactions (message_id, user_id, "
                        "emoji, created_at) VALUES (?1, ?2, ?3, ?4)",
                        id, a.id, emoji, team.clock.now_ms());
          // Members hear only of real changes, so repeated adds or removals send no event.
          if (changed > 0) {
            const Json data{{"type", "reaction"}, {"message_id", id}, {"channel_id", m.channel_id},
                            {"user_id", a.id},    {"emoji", emoji},   {"off", off}};
            ev.to_members(c, m.channel_id, "reaction", [&](const std::string&) { return data; });
          }
          return Json{{"ok", true}};
        }));
  });
}

}  // namespace velora::team
