/*
 * Reads the forum's tables into the JSON records its routes return, and checks who may act on
 * them. The forum policy comes from the company policy's forum keys. forum_user joins that policy
 * with the actor and moderator status and throws 403 while the forum is off. The require calls
 * load an entry or throw 404, and require_editable throws 403 for anyone but the author and for
 * late edits. Scores are sums of the value column in team_forum_votes, keyed by kind and item id.
 * thread_list and thread_full share one column list, which summary_of reads by position.
 */
#include "team_server/forum_store.h"

#include "team_server/messages.h"
#include "team_server/router.h"
#include "team_server/routes.h"
#include "team_server/text_fields.h"

namespace velora::team {

namespace {

constexpr std::string_view kCategories[] = {"general", "announcements", "projects", "help",
                                            "offtopic"};

// A NULL column, such as an edited_at that was never set, becomes JSON null rather than 0.
Json opt_time(const Stmt& st, int col) { return st.is_null(col) ? Json() : Json(st.i64(col)); }

// The columns every thread read shares, in this order.
constexpr std::string_view kThreadColumns =
    "t.id, t.title, t.body, t.category, COALESCE(t.author_id, ''), t.pinned, t.locked, "
    "COALESCE((SELECT SUM(value) FROM team_forum_votes v WHERE v.kind = 'thread' AND "
    "v.item_id = t.id), 0), (SELECT COUNT(*) FROM team_forum_posts p WHERE p.thread_id = t.id), "
    "t.created_at, t.updated_at, t.edited_at";

// Positions follow kThreadColumns: column 2 is the body, cut down to a preview here, and column 11
// (edited_at) is left for thread_full to read. A missing author arrives as "" through COALESCE.
Json summary_of(const Stmt& st) {
  return Json{
      {"id", st.text(0)},         {"title", st.text(1)},     {"preview", preview_of(st.text(2))},
      {"category", st.text(3)},   {"author_id", st.text(4)}, {"pinned", st.i64(5) != 0},
      {"locked", st.i64(6) != 0}, {"score", st.i64(7)},      {"replies", st.i64(8)},
      {"created_at", st.i64(9)},  {"updated_at", st.i64(10)}};
}

}  // namespace

bool known_category(std::string_view key) {
  for (std::string_view k : kCategories) {
    if (k == key) return true;
  }
  return false;
}

ForumPolicy forum_policy(Conn& c) {
  const Json p = company_policy(c);
  ForumPolicy out;
  const auto enabled = p.find("forum_enabled");
  // The forum counts as enabled unless forum_enabled is present and exactly false; a missing key,
  // or a value of any other type, leaves it on.
  out.enabled = !(enabled != p.end() && enabled->is_boolean() && !enabled->get<bool>());
  // Only the string "admins" limits posting; any other value, or none, leaves it open.
  out.admins_post_only = p.value("forum_who_can_post", Json()) == "admins";
  const auto minutes = p.find("forum_edit_minutes");
  if (minutes != p.end() && minutes->is_number()) {
    // Minutes are rounded to the nearest whole number and floored at 0: 2.4 gives 2, 2.5 gives 3,
    // and -5 gives 0, which means no limit.
    out.edit_minutes = std::max<int64_t>(0, static_cast<int64_t>(minutes->get<double>() + 0.5));
  }
  return out;
}

bool is_forum_moderator(Conn& c, const Actor& a) {
  // Administrators need no row; for anyone else, one row in team_forum_moderators is enough.
  if (a.is_admin()) return true;
  Stmt st = c.prepare("SELECT 1 FROM team_forum_moderators WHERE user_id = ?1");
  st.bind(1, a.id);
  return st.step();
}

ForumUser forum_user(Conn& c, const Session& s) {
  ForumUser u{load_actor(c, s), forum_policy(c), false};
  // The policy is checked before the moderator query, so a forum that is off costs no further
  // lookup.
  if (!u.policy.enabled) throw HttpError{403, std::string(msg::kForumOff)};
  u.moderator = is_forum_moderator(c, u.actor);
  return u;
}

ForumEntry require_thread(Conn& c, std::string_view id) {
  Stmt st = c.prepare(
      "SELECT COALESCE(author_id, ''), created_at, locked FROM team_forum_threads WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kThreadGone)};
  // A thread's thread_id is its own id, so callers can treat threads and replies alike.
  return ForumEntry{st.text(0), std::string(id), st.i64(1), st.i64(2) != 0};
}

ForumEntry require_post(Conn& c, std::string_view id) {
  Stmt st = c.prepare(
      "SELECT COALESCE(p.author_id, ''), p.thread_id, p.created_at, t.locked FROM "
      "team_forum_posts p JOIN team_forum_threads t ON t.id = p.thread_id WHERE p.id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kReplyGone)};
  // locked comes from the reply's thread, through the join.
  return ForumEntry{st.text(0), st.text(1), st.i64(2), st.i64(3) != 0};
}

void require_editable(const ForumUser& u, const ForumEntry& e, int64_t now_s) {
  // When the author has left (author ""), this check lets no one edit the entry, moderators
  // included.
  if (e.author_id.empty() || e.author_id != u.actor.id) {
    throw HttpError{403, std::string(msg::kForumAuthorOnly)};
  }
  // With edit_minutes 15, an entry created at 1000 s can be edited through 1900 s and is refused
  // from 1901 s on.
  if (u.policy.edit_minutes > 0 && now_s - e.created_at > u.policy.edit_minutes * 60) {
    throw HttpError{403, std::string(msg::kForumEditWindow)};
  }
}

int64_t score_of(Conn& c, std::string_view kind, std::string_view id) {
  Stmt st = c.prepare(
      "SELECT COALESCE(SUM(value), 0) FROM team_forum_votes WHERE kind = ?1 AND item_id = ?2");
  st.bind_all(kind, id);
  // SUM over no rows is NULL, hence the COALESCE: an item with no votes scores 0.
  return st.step() ? st.i64(0) : 0;
}

int64_t vote_of(Conn& c, std::string_view kind, std::string_view id, std::string_view user_id) {
  Stmt st = c.prepare(
      "SELECT value FROM team_forum_votes WHERE kind = ?1 AND item_id = ?2 AND user_id = ?3");
  st.bind_all(kind, id, user_id);
  // 0 also stands for a user who has not voted on the item.
  return st.step() ? st.i64(0) : 0;
}

Json thread_list(Conn& c, std::string_view category, bool top) {
  // Sorted by score only for "top": the choice is a bound number, the SQL stays fixed.
  Stmt st = c.prepare(
      std::string("SELECT ") + std::string(kThreadColumns) +
      ", CASE WHEN ?2 = 1 THEN COALESCE((SELECT SUM(value) FROM team_forum_votes v WHERE v.kind "
      "= 'thread' AND v.item_id = t.id), 0) ELSE 0 END AS top_rank FROM team_forum_threads t WHERE "
      "(?1 = '' OR t.category = ?1) ORDER BY t.pinned DESC, top_rank DESC, t.updated_at DESC, "
      "t.created_at DESC, t.id");
  // ?1 set to "" lists every category. ?2 makes top_rank the score only for "top" and 0 otherwise,
  // so ordering falls through to pinned, then updated_at and created_at newest first, with id
  // breaking ties.
  st.bind_all(category, top ? 1 : 0);
  Json out = Json::array();
  while (st.step()) out.push_back(summary_of(st));
  return out;
}

Json poll_of(Conn& c, std::string_view thread_id, std::string_view user_id) {
  Stmt st = c.prepare("SELECT multi FROM team_forum_polls WHERE thread_id = ?1");
  st.bind(1, thread_id);
  if (!st.step()) return Json();
  const bool multi = st.i64(0) != 0;
  st = Stmt();
  Json options = Json::array();
  bool voted = false;
  Stmt o = c.prepare(
      "SELECT o.id, o.label, (SELECT COUNT(*) FROM team_forum_poll_votes v WHERE v.option_id = "
      "o.id), EXISTS (SELECT 1 FROM team_forum_poll_votes v WHERE v.option_id = o.id AND "
      "v.user_id = ?2) FROM team_forum_poll_options o WHERE o.thread_id = ?1 ORDER BY o.pos");
  o.bind_all(thread_id, user_id);
  while (o.step()) {
    const bool mine = o.i64(3) != 0;
    // my_choices becomes true as soon as the user has picked any option.
    voted = voted || mine;
    options.push_back(
        Json{{"id", o.text(0)}, {"label", o.text(1)}, {"votes", o.i64(2)}, {"mine", mine}});
  }
  o = Stmt();
  Stmt v = c.prepare(
      "SELECT COUNT(DISTINCT v.user_id) FROM team_forum_poll_votes v JOIN "
      "team_forum_poll_options o ON o.id = v.option_id WHERE o.thread_id = ?1");
  v.bind(1, thread_id);
  // voters counts distinct users, so in a multi-choice poll one person who picks three options
  // adds 3 across the options' votes but only 1 to voters.
  const int64_t voters = v.step() ? v.i64(0) : 0;
  return Json{{"multi", multi}, {"voters", voters}, {"my_choices", voted}, {"options", options}};
}

Json thread_full(Conn& c, std::string_view id, std::string_view user_id) {
  Stmt st = c.prepare(std::string("SELECT ") + std::string(kThreadColumns) +
                      " FROM team_forum_threads t WHERE t.id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kThreadGone)};
  Json t = summary_of(st);
  // The full body is added next to the summary's "preview", which stays in the record.
  t["body"] = st.text(2);
  t["edited_at"] = opt_time(st, 11);
  st = Stmt();
  t["my_vote"] = vote_of(c, "thread", id, user_id);
  t["poll"] = poll_of(c, id, user_id);
  Json posts = Json::array();
  // Replies come oldest first, with rowid ordering those created in the same second. my_vote is 0
  // where the user has not voted.
  Stmt p = c.prepare(
      "SELECT p.id, COALESCE(p.author_id, ''), p.body, p.created_at, p.edited_at, "
      "COALESCE((SELECT SUM(value) FROM team_forum_votes v WHERE v.kind = 'post' AND v.item_id "
      "= p.id), 0), COALESCE((SELECT value FROM team_forum_votes v WHERE v.kind = 'post' AND "
      "v.item_id = p.id AND v.user_id = ?2), 0) FROM team_forum_posts p WHERE p.thread_id = ?1 "
      "ORDER BY p.created_at, p.rowid");
  p.bind_all(id, user_id);
  while (p.step()) {
    posts.push_back(Json{{"id", p.text(0)},
                         {"author_id", p.text(1)},
                         {"body", p.text(2)},
                         {"created_at", p.i64(3)},
                         {"edited_at", opt_time(p, 4)},
                         {"score", p.i64(5)},
                         {"my_vote", p.i64(6)}});
  }
  t["posts"] = posts;
  return t;
}

}  // namespace velora::team
