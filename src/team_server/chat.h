#pragma once
// What the chat routes share: the company policy's say over chat, conversations and their
// members, messages as the client reads them, and the events a write sends once committed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "team_server/board_access.h"
#include "team_server/router.h"
#include "team_server/server_clock.h"
#include "team_server/sessions.h"
#include "team_server/team.h"

namespace velora::team {

inline constexpr int kChatPageDefault = 60;
inline constexpr int kChatPageMax = 200;
inline constexpr size_t kChatBodyMax = 20'000;

// The stream channel of one user's chat events; every one starts with the prefix.
inline constexpr std::string_view kChatStreamPrefix = "chat:";
std::string chat_stream_of(std::string_view user_id);

// The policy as stored: chat on unless `chat_enabled` is false, and so on.
bool chat_enabled(Conn& c);
bool chat_dms_enabled(Conn& c);
// Messages older than this are gone (0: every message is kept).
int64_t chat_retention_cutoff(Conn& c, int64_t now_ms);

struct Conversation {
  std::string id;
  std::string kind;  // channel, group or dm
  std::string name;
  std::string topic;
  bool is_private = true;
  int64_t last_seq = 0;
};

struct Membership {
  std::string role;
  int64_t last_read_seq = 0;
  int64_t history_from = 0;
};

// 404 when there is no such conversation.
Conversation require_conversation(Conn& c, std::string_view id);
std::optional<Membership> membership(Conn& c, std::string_view channel_id,
                                     std::string_view user_id);
// A non-member reads nothing of a conversation: 403.
Membership require_member(Conn& c, std::string_view channel_id, std::string_view user_id);
std::vector<std::string> member_ids(Conn& c, std::string_view channel_id);
// Administrators and owners, and the forum's moderators.
bool chat_moderator(Conn& c, const Actor& a);

// The columns message_json reads, after SELECT, with the author joined as `u`.
inline constexpr std::string_view kMessageColumns =
    "m.id, m.channel_id, m.seq, m.author_id, u.name, u.avatar, m.kind, m.body, m.reply_to, "
    "m.mentions, m.mention_all, m.link, m.created_at, m.edited_at, m.deleted_at";
// One row of kMessageColumns as the client reads it; `mine` in the reactions is `viewer`'s.
Json message_json(Conn& c, const Stmt& row, std::string_view viewer);
// One message by id, for `viewer`; null when there is none.
Json message_by_id(Conn& c, std::string_view id, std::string_view viewer);

// Events a chat write sends once its transaction has committed, each to one user's stream.
struct ChatEvents {
  struct One {
    std::string user_id;
    std::string event;
    Json data;
  };
  std::vector<One> list;
  void to(std::string_view user_id, std::string event, Json data) {
    list.push_back({std::string(user_id), std::move(event), std::move(data)});
  }
  // To every member of a conversation; `per_user` builds each one's data (reactions differ).
  void to_members(Conn& c, std::string_view channel_id, const std::string& event,
                  const std::function<Json(const std::string& user_id)>& per_user);
  void publish(Team& team) const;
};

// The signed-in user with chat on: 401 without a session, 403 while chat is off.
using ChatRead = std::function<Json(Conn&, const Actor&)>;
using ChatWrite = std::function<Json(Conn&, const Actor&, ChatEvents&)>;
Json chat_read(Team& team, const http::Request& req, const ChatRead& f);
Json chat_write(Team& team, Call& call, const ChatWrite& f);

// A whole number from the query; `fallback` when absent, 400 when not a number.
std::optional<int64_t> query_number(const http::Request& req, const char* key);

}  // namespace velora::team

namespace velora::team {

// After a write that answered 2xx: a change to the programmes or the templates is announced on
// every chat stream as `programmes` or `templates`, for the pages that list them.
void announce_shared_lists(Team& team, std::string_view method, std::string_view path, int status);

}  // namespace velora::team
