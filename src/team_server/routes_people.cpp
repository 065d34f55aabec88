// People of the company and the connections between them, what two people share, and the
// chat directory with everyone's presence.
#include <algorithm>
#include <array>
#include <vector>

#include "team_server/board_read.h"
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/notifications.h"
#include "team_server/routes.h"

namespace velora::team {

namespace {

// A heartbeat older than this reads as offline.
constexpr int64_t kPresenceTtlMs = 120'000;

// Rows are one-way, one per person about the other, so A's state toward B and B's toward A are
// read separately; no row reads as "none".
std::string connection_of(Conn& c, std::string_view user, std::string_view peer) {
  Stmt st = c.prepare("SELECT state FROM team_connections WHERE user_id = ?1 AND peer_id = ?2");
  st.bind_all(user, peer);
  return st.step() ? st.text(0) : std::string("none");
}

void set_connection(Conn& c, std::string_view user, std::string_view peer, std::string_view state,
                    int64_t now) {
  // Upsert on the pair, so each direction holds at most one row and a new state overwrites the old
  // one along with updated_at.
  c.execute(
      "INSERT INTO team_connections (user_id, peer_id, state, updated_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (user_id, peer_id) DO UPDATE SET state = excluded.state, "
      "updated_at = excluded.updated_at",
      user, peer, state, now);
}

void drop_connection(Conn& c, std::string_view user, std::string_view peer) {
  c.execute("DELETE FROM team_connections WHERE user_id = ?1 AND peer_id = ?2", user, peer);
}

// The other person of a connection call: an active user of the team, not the caller.
std::string peer_name(Conn& c, const Actor& a, const std::string& peer) {
  // Checked before the lookup, so asking about yourself gives 400 rather than 404.
  if (peer == a.id) throw HttpError{400, std::string(msg::kNotYourself)};
  Stmt st = c.prepare("SELECT name FROM team_users WHERE id = ?1 AND status = 'active'");
  st.bind(1, peer);
  // An unknown id and a user who is not active give the same 404.
  if (!st.step()) throw HttpError{404, std::string(msg::kNoPerson)};
  return st.text(0);
}

Json notice(std::string_view sentence, const Actor& a) {
  // The title is the sentence filled with the actor's name; user_id is the field the notification
  // list hands back as user_id.
  return Json{{"title", msg::fill(sentence, a.name)}, {"user_id", a.id}, {"user_name", a.name}};
}

void connect_both(Conn& c, const Actor& a, const std::string& peer, int64_t now) {
  // Both directions become connected, and only the peer gets a notification.
  set_connection(c, a.id, peer, "connected", now);
  set_connection(c, peer, a.id, "connected", now);
  record_notification(c, peer, "connection_accepted", notice(msg::kConnectionAccepted, a), now);
}

// Asking: an open request the other way is taken as consent. A peer who blocked or declined
// the caller keeps their state, and the caller is not told.
void request(Conn& c, const Actor& a, const std::string& peer, int64_t now) {
  const std::string mine = connection_of(c, a.id, peer);
  // Repeating a request changes nothing and sends no second notification.
  if (mine == "connected" || mine == "outgoing") return;
  // An incoming row means the peer asked first: A asks B, then B asks A, and B's incoming row
  // makes this connect both and notify A.
  if (mine == "incoming") return connect_both(c, a, peer, now);
  // The caller's own row becomes outgoing whatever the peer's row says, so the answer reads
  // "outgoing" either way.
  set_connection(c, a.id, peer, "outgoing", now);
  const std::string theirs = connection_of(c, peer, a.id);
  if (theirs == "blocked" || theirs == "declined") return;
  // Otherwise the peer's row becomes incoming and the peer is notified.
  set_connection(c, peer, a.id, "incoming", now);
  record_notification(c, peer, "connection_request", notice(msg::kConnectionRequested, a), now);
}

void respond(Conn& c, const Actor& a, const std::string& peer, const std::string& action,
             int64_t now) {
  const std::string mine = connection_of(c, a.id, peer);
  if (action == "accept" || action == "decline") {
    // Accepting or declining needs an open request to the caller; any other state of the caller's
    // row gives 409.
    if (mine != "incoming") throw HttpError{409, std::string(msg::kNoRequestToAnswer)};
    if (action == "accept") return connect_both(c, a, peer, now);
    // Declining changes only the caller's row; the peer's row stays as it was.
    return set_connection(c, a.id, peer, "declined", now);
  }
  if (action == "block") {
    // Blocking overwrites whatever state the caller's row had.
    set_connection(c, a.id, peer, "blocked", now);
    // A connection ends both ways; an open request of theirs stays theirs to see.
    if (connection_of(c, peer, a.id) == "connected") drop_connection(c, peer, a.id);
    return;
  }
  // remove: nothing stays between them, except a block the other person set.
  drop_connection(c, a.id, peer);
  // The peer's row goes too, unless it is a block.
  if (connection_of(c, peer, a.id) != "blocked") drop_connection(c, peer, a.id);
}

Json person_json(Stmt& st) {
  // Reads columns 0 to 4 as id, name, job title, email and avatar, so every select passed in must
  // keep that order; a null job title becomes an empty string while a null avatar stays null.
  Json p{{"id", st.text(0)},
         {"name", st.text(1)},
         {"role", st.is_null(2) ? std::string() : st.text(2)},
         {"email", st.text(3)},
         {"avatar", st.is_null(4) ? Json() : Json(st.text(4))}};
  return p;
}

template <typename... A>
int64_t count_of(Conn& c, std::string_view sql, const A&... params) {
  Stmt st = c.prepare(sql);
  st.bind_all(params...);
  // Answers the first column of the first row, or 0 when there is no row.
  return st.step() ? st.i64(0) : 0;
}

}  // namespace

void add_people_routes(Router& r, Team& team) {
  r.add("GET", "/api/nexa/people", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      // Every active user except the caller, each with the caller's own state toward them ("none"
      // without a row), sorted by name ignoring case and then by id.
      Stmt st = c.prepare(
          "SELECT u.id, u.name, u.job_title, u.email, u.avatar, COALESCE(k.state, 'none') "
          "FROM team_users u LEFT JOIN team_connections k ON k.user_id = ?1 AND k.peer_id = u.id "
          "WHERE u.status = 'active' AND u.id <> ?1 ORDER BY u.name COLLATE NOCASE, u.id");
      st.bind(1, a.id);
      Json people = Json::array();
      while (st.step()) {
        Json p = person_json(st);
        p["connection"] = st.text(5);
        people.push_back(std::move(p));
      }
      return people;
    });
    send_json(res, 200, Json{{"people", out}});
  });

  r.add("POST", "/api/nexa/connections", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string peer = call.text("user_id");
    const std::string state = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      // Validates the peer inside the write before any row changes; a throw here leaves
      // connections untouched.
      peer_name(c, a, peer);
      request(c, a, peer, team.clock.now_ms());
      // The caller's state is read back in the same write, so the answer shows the result, for
      // example "connected" when an incoming request was waiting.
      return connection_of(c, a.id, peer);
    });
    send_json(res, 200, Json{{"ok", true}, {"connection", state}});
  });

  r.add("POST", "/api/nexa/connections/respond", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string peer = call.text("user_id");
    const std::string action = call.text("action");
    static constexpr std::array<std::string_view, 4> kActions = {"accept", "decline", "block",
                                                                 "remove"};
    // Checked before the write begins, so an unknown action gives 400 without touching the store.
    if (std::find(kActions.begin(), kActions.end(), action) == kActions.end()) {
      throw HttpError{400, std::string(msg::kBadConnectionAction)};
    }
    const std::string state = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      peer_name(c, a, peer);
      respond(c, a, peer, action, team.clock.now_ms());
      return connection_of(c, a.id, peer);
    });
    send_json(res, 200, Json{{"ok", true}, {"connection", state}});
  });

  r.add("GET", "/api/nexa/summary", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      return Json{
          {"threads", count_of(c, "SELECT COUNT(*) FROM team_forum_threads")},
          {"pending_requests",
           count_of(c,
                    "SELECT COUNT(*) FROM team_connections k JOIN team_users u ON u.id = k.peer_id "
                    "WHERE k.user_id = ?1 AND k.state = 'incoming' AND u.status = 'active'",
                    a.id)},
          {"connections",
           count_of(c,
                    "SELECT COUNT(*) FROM team_connections k JOIN team_users u ON u.id = k.peer_id "
                    "WHERE k.user_id = ?1 AND k.state = 'connected' AND u.status = 'active'",
                    a.id)},
      };
    });
    send_json(res, 200, out);
  });

  // Projects both are members of: those the caller manages by name, the rest as a number.
  r.add("GET", "/api/nexa/shared/{u}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string peer = call.params[0];
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      peer_name(c, a, peer);
      // Boards where both people are members, leaving out deleted boards and boards with no
      // team_boards row, sorted by name ignoring case and then by id.
      Stmt st = c.prepare(
          "SELECT b.id, b.name FROM team_board_members m JOIN team_board_members mine "
          "ON mine.board_id = m.board_id AND mine.user_id = ?2 JOIN boards b ON b.id = m.board_id "
          "JOIN team_boards t ON t.board_id = b.id WHERE m.user_id = ?1 AND b.deleted_at IS NULL "
          "ORDER BY b.name COLLATE NOCASE, b.id");
      st.bind_all(peer, a.id);
      std::vector<std::pair<std::string, std::string>> shared;
      while (st.step()) shared.emplace_back(st.text(0), st.text(1));
      // Finishes the select before find_board_access runs on the same connection.
      st = Stmt();
      Json projects = Json::array();
      int64_t others = 0;
      for (const auto& [id, name] : shared) {
        auto acc = find_board_access(c, a, id);
        // Boards where the caller's role ranks at admin or above are listed by name; the rest are
        // only counted: with three shared boards and admin on one, the answer has one project and
        // other_projects 2.
        if (acc && role_rank(acc->role) >= role_rank("admin")) {
          projects.push_back(Json{{"id", id}, {"name", name}});
        } else {
          ++others;
        }
      }
      const int64_t open_tasks = count_of(
          c,
          "SELECT COUNT(*) FROM team_tasks WHERE status <> 'done' AND ((creator_id = ?1 AND "
          "assignee_id = ?2) OR (creator_id = ?2 AND assignee_id = ?1))",
          a.id, peer);
      return Json{{"projects", projects}, {"other_projects", others}, {"open_tasks", open_tasks}};
    });
    send_json(res, 200, out);
  });

  r.add("GET", "/api/chat/directory", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // Computed once per request: at now 1,000,000, presence seen at 880,000 reads offline and seen
    // at 880,001 keeps its status; with no presence row the comparison is null and reads offline
    // too.
    const int64_t fresh_after = team.clock.now_ms() - kPresenceTtlMs;
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      // People the caller blocked are left out of their directory.
      Stmt st = c.prepare(
          "SELECT u.id, u.name, u.job_title, u.email, u.avatar, "
          "CASE WHEN p.seen_at > ?2 THEN p.status ELSE 'offline' END FROM team_users u "
          "LEFT JOIN team_presence p ON p.user_id = u.id WHERE u.status = 'active' AND NOT EXISTS "
          "(SELECT 1 FROM team_connections k WHERE k.user_id = ?1 AND k.peer_id = u.id AND "
          "k.state = 'blocked') ORDER BY u.name COLLATE NOCASE, u.id");
      // The caller is not excluded, so the directory lists them as well.
      st.bind_all(a.id, fresh_after);
      Json users = Json::array();
      while (st.step()) {
        Json p = person_json(st);
        p["presence"] = st.text(5);
        users.push_back(std::move(p));
      }
      return users;
    });
    send_json(res, 200, Json{{"users", out}});
  });

  r.add("GET", "/api/chat/presence", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const int64_t fresh_after = team.clock.now_ms() - kPresenceTtlMs;
    const Json out = board_read(team, s, [&](Conn& c, const Actor&) {
      // All active users by id, blocked or not, with the same freshness rule as the directory.
      Stmt st = c.prepare(
          "SELECT u.id, CASE WHEN p.seen_at > ?1 THEN p.status ELSE 'offline' END "
          "FROM team_users u LEFT JOIN team_presence p ON p.user_id = u.id "
          "WHERE u.status = 'active'");
      st.bind(1, fresh_after);
      Json map = Json::object();
      while (st.step()) map[st.text(0)] = st.text(1);
      return map;
    });
    send_json(res, 200, Json{{"presence", out}});
  });

  r.add("POST", "/api/chat/presence", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string status = call.text("status");
    // Any status other than these four gives 400 before anything is written.
    if (status != "online" && status != "away" && status != "busy" && status != "offline") {
      throw HttpError{400, std::string(msg::kBadPresence)};
    }
    team.store->write([&](Conn& c) {
      // Each post restamps seen_at with the current time, so posting the same status again keeps
      // the person fresh for another 120 seconds.
      c.execute(
          "INSERT INTO team_presence (user_id, status, seen_at) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (user_id) DO UPDATE SET status = excluded.status, seen_at = "
          "excluded.seen_at",
          s.user_id, status, team.clock.now_ms());
    });
    send_json(res, 200, Json{{"ok", true}, {"status", status}});
  });
}

}  // namespace velora::team
