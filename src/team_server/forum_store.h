#pragma once
// The forum's rows as its routes read them: who the user is to the forum, threads and replies
// as the client's records, scores and the poll. Times are seconds.
#include <optional>
#include <string>
#include <string_view>

#include "core/db.h"
#include "core/json.h"
#include "team_server/board_access.h"
#include "team_server/sessions.h"

namespace velora::team {

inline constexpr size_t kThreadTitleMax = 160;
inline constexpr size_t kForumBodyMax = 100'000;
inline constexpr size_t kPollOptionMax = 120;
inline constexpr size_t kPollOptionsMax = 10;

// The forum's keys of the company policy.
struct ForumPolicy {
  bool enabled = true;
  bool admins_post_only = false;
  int64_t edit_minutes = 0;  // 0: no limit
};
ForumPolicy forum_policy(Conn& c);

// The signed-in user on a forum route: refused 403 while the forum is off.
struct ForumUser {
  Actor actor;
  ForumPolicy policy;
  bool moderator = false;  // an administrator, the owner, or a community moderator
};
ForumUser forum_user(Conn& c, const Session& s);
bool is_forum_moderator(Conn& c, const Actor& a);

// A thread or a reply: who wrote it and when, and for threads whether it is locked.
struct ForumEntry {
  std::string author_id;  // "" once the author has left
  std::string thread_id;
  int64_t created_at = 0;
  bool locked = false;
};
// Refused 404 with the thread's or the reply's sentence when there is none.
ForumEntry require_thread(Conn& c, std::string_view id);
ForumEntry require_post(Conn& c, std::string_view id);
// The author's own entry, inside the edit window; refused 403 otherwise.
void require_editable(const ForumUser& u, const ForumEntry& e, int64_t now_s);

// The list of GET /api/nexa/threads: pinned first, then (top) by score, then newest activity.
Json thread_list(Conn& c, std::string_view category, bool top);
// The thread whole, as the user sees it (their votes and poll choices).
Json thread_full(Conn& c, std::string_view id, std::string_view user_id);
// The thread's poll as the user sees it; null when it has none.
Json poll_of(Conn& c, std::string_view thread_id, std::string_view user_id);
int64_t score_of(Conn& c, std::string_view kind, std::string_view id);
int64_t vote_of(Conn& c, std::string_view kind, std::string_view id, std::string_view user_id);

bool known_category(std::string_view key);

}  // namespace velora::team
