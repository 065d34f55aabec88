// Keeping the forum in order: pin and lock, removal of threads and replies, and the community
// moderators whom owners and administrators appoint. Moderators never rewrite anyone's words.
#include "team_server/forum_store.h"
#include "team_server/messages.h"
#include "team_server/route_helpers.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// The moderator flag is the one forum_user resolved for this session.
void require_moderator(const ForumUser& u) {
  if (!u.moderator) throw HttpError{403, std::string(msg::kForumModeratorsOnly)};
}

// An author may remove their own; a moderator anyone's.
void require_remover(const ForumUser& u, const ForumEntry& e) {
  // An empty author id never matches, so an entry without an author can be removed only by a
  // moderator.
  if (u.moderator || (!e.author_id.empty() && e.author_id == u.actor.id)) return;
  throw HttpError{403, std::string(msg::kForumModeratorsOnly)};
}

// Ids only, sorted by user id, so the list comes back in the same order on every call.
Json moderator_list(Conn& c) {
  Json out = Json::array();
  Stmt st = c.prepare("SELECT user_id FROM team_forum_moderators ORDER BY user_id");
  while (st.step()) out.push_back(Json{{"user_id", st.text(0)}});
  return out;
}

}  // namespace

void add_forum_moderation_routes(Router& r, Team& team) {
  r.add("PATCH", "/api/nexa/threads/{t}/moderate", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json& b = call.body();
    const Json out = team.store->write([&](Conn& c) {
      const ForumUser u = forum_user(c, s);
      // The thread is checked before the role, so an unknown thread gives its own error even to a
      // non-moderator.
      require_thread(c, id);
      require_moderator(u);
      // Each of the two fields is applied on its own: an absent or null one is left as stored, and
      // both may be sent at once.
      for (const char* key : {"pinned", "locked"}) {
        const auto it = b.find(key);
        if (it == b.end() || it->is_null()) continue;
        if (!it->is_boolean()) throw HttpError{400, std::string(msg::kBodyFieldType)};
        // The column is one of this list's two names, never the request's text.
        c.execute(std::string("UPDATE team_forum_threads SET ") + key + " = ?2 WHERE id = ?1", id,
                  it->get<bool>() ? 1 : 0);
      }
      // Read back after the updates, so the answer shows the stored state. The step is not checked
      // because require_thread found the row in this same write.
      Stmt st = c.prepare("SELECT pinned, locked FROM team_forum_threads WHERE id = ?1");
      st.bind(1, id);
      st.step();
      return Json{{"ok", true}, {"pinned", st.i64(0) != 0}, {"locked", st.i64(1) != 0}};
    });
    send_json(res, 200, out);
  });

  r.add("DELETE", "/api/nexa/threads/{t}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      const ForumUser u = forum_user(c, s);
      require_remover(u, require_thread(c, id));
      // Votes are keyed by kind and item id, so this removes the thread's votes and its replies'
      // votes before the thread row is deleted.
      c.execute(
          "DELETE FROM team_forum_votes WHERE (kind = 'thread' AND item_id = ?1) OR (kind = "
          "'post' AND item_id IN (SELECT id FROM team_forum_posts WHERE thread_id = ?1))",
          id);
      c.execute("DELETE FROM team_forum_threads WHERE id = ?1", id);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("DELETE", "/api/nexa/posts/{p}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    team.store->write([&](Conn& c) {
      const ForumUser u = forum_user(c, s);
      require_remover(u, require_post(c, id));
      // The reply's votes go first, matched by kind and id like the thread's above.
      c.execute("DELETE FROM team_forum_votes WHERE kind = 'post' AND item_id = ?1", id);
      c.execute("DELETE FROM team_forum_posts WHERE id = ?1", id);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  // The moderators stay readable and changeable while the forum is off, so that the
  // administration page can show and prepare them.
  r.add("GET", "/api/nexa/forum-admins", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json admins = team.store->read([&](Conn& c) {
      // Called only so that a session with no actor is refused; any signed-in member may read the
      // list.
      load_actor(c, s);
      return moderator_list(c);
    });
    send_json(res, 200, Json{{"admins", admins}});
  });
  r.add("POST", "/api/nexa/forum-admins", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string user = call.text("user_id");
    // allowed defaults to false, so a request without the flag removes the user.
    const bool allowed = call.flag("allowed", false);
    const Json admins = team.store->write([&](Conn& c) {
      if (!load_actor(c, s).is_admin()) throw HttpError{403, std::string(msg::kAdminsOnly)};
      if (!find_user(c, user)) throw HttpError{404, std::string(msg::kUserUnknown)};
      if (allowed) {
        // INSERT OR IGNORE makes a repeat appointment do nothing, just as removing someone who is
        // not a moderator deletes nothing; both still return the list.
        c.execute("INSERT OR IGNORE INTO team_forum_moderators (user_id) VALUES (?1)", user);
      } else {
        c.execute("DELETE FROM team_forum_moderators WHERE user_id = ?1", user);
      }
      return moderator_list(c);
    });
    send_json(res, 200, Json{{"ok", true}, {"admins", admins}});
  });
}

}  // namespace velora::team
