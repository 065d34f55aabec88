// Who is on a board and with which role, and requests for more access to a board. Only the
// board's managers add, change or remove members and answer requests.
#include "core/ids.h"
#include "team_server/board_read.h"
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/stream_checks.h"

namespace velora::team {

namespace {

constexpr size_t kNoteMax = 1000;

// Owners come first, then names in case-insensitive order, with the user id breaking ties.
Json members_of(Conn& c, const std::string& board) {
  Stmt st = c.prepare(
      "SELECT u.id, u.name, u.email, u.avatar, m.role FROM team_board_members m JOIN team_users "
      "u ON u.id = m.user_id WHERE m.board_id = ?1 ORDER BY CASE m.role WHEN 'owner' THEN 0 "
      "ELSE 1 END, u.name COLLATE NOCASE, u.id");
  st.bind(1, board);
  Json out = Json::array();
  while (st.step()) {
    out.push_back(Json{{"user_id", st.text(0)},
                       {"name", st.text(1)},
                       {"email", st.text(2)},
                       {"avatar", st.is_null(3) ? Json() : Json(st.text(3))},
                       {"role", st.text(4)}});
  }
  return out;
}

// Returns an empty string for a non-member. Callers treat empty as "not a member", and role_rank
// ranks it below every real role.
std::string member_role(Conn& c, const std::string& board, const std::string& user) {
  Stmt st = c.prepare("SELECT role FROM team_board_members WHERE board_id = ?1 AND user_id = ?2");
  st.bind_all(board, user);
  return st.step() ? st.text(0) : std::string();
}

int64_t owners_of(Conn& c, const std::string& board) {
  Stmt st =
      c.prepare("SELECT COUNT(*) FROM team_board_members WHERE board_id = ?1 AND role = 'owner'");
  st.bind(1, board);
  return st.step() ? st.i64(0) : 0;
}

// The board keeps an owner: its only owner is neither removed nor given another role.
void keep_an_owner(Conn& c, const std::string& board, const std::string& user,
                   const std::string& new_role) {
  // For example, a board whose only owner is A refuses to make A an editor or to remove A
  // (new_role ""); with a second owner both are allowed.
  if (member_role(c, board, user) == "owner" && new_role != "owner" && owners_of(c, board) <= 1) {
    throw HttpError{400, std::string(msg::kLastOwner)};
  }
}

// Inserts the membership, or overwrites the role when the person is already a member.
void set_member(Conn& c, const std::string& board, const std::string& user,
                const std::string& role) {
  c.execute(
      "INSERT INTO team_board_members (board_id, user_id, role) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (board_id, user_id) DO UPDATE SET role = excluded.role",
      board, user, role);
}

// These are the roles an access request may ask for, and the only roles a manager may give someone
// who is not yet a member.
bool asked_role_ok(const std::string& role) {
  return role == "viewer" || role == "commenter" || role == "editor";
}

// Column list shared by both request listings. The LEFT JOIN gives an empty board_name when the
// board row is missing, and the trailing space lets a WHERE clause be appended.
const char* kRequestColumns =
    "SELECT r.id, r.user_id, u.name, r.want_role, r.board_id, COALESCE(b.name, ''), r.note, "
    "r.status, r.created_at FROM team_access_requests r JOIN team_users u ON u.id = r.user_id "
    "LEFT JOIN boards b ON b.id = r.board_id ";

Json request_json(Stmt& st) {
  return Json{{"id", st.text(0)},        {"user_id", st.text(1)},  {"user_name", st.text(2)},
              {"want_role", st.text(3)}, {"board_id", st.text(4)}, {"board_name", st.text(5)},
              {"note", st.text(6)},      {"status", st.text(7)},   {"created_at", st.i64(8)}};
}

}  // namespace

void add_board_member_routes(Router& r, Team& team) {
  r.add("GET", "/api/boards/{b}/members", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const Json out = board_read(team, s, [&](Conn& c, const Actor& a) {
      const BoardAccess acc = require_board(c, a, board, Need::kRead);
      return Json{{"members", members_of(c, board)},
                  {"your_role", acc.role},
                  {"can_manage", role_rank(acc.role) >= role_rank("admin")}};
    });
    send_json(res, 200, out);
  });

  // Adds someone with view, comment or edit access, or changes a member's role.
  r.add("POST", "/api/boards/{b}/members", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const std::string user = call.text("user_id");
    const std::string role = call.text("role");
    // An unknown role, one that role_rank ranks below zero, is refused before the write begins.
    if (role_rank(role) < 0) throw HttpError{400, std::string(msg::kBadRole)};
    const Json out = board_write(team, s, "board")([&](BoardTx& tx) {
      tx.board(board, Need::kManage);
      // Only an active user can be added or changed.
      Stmt st = tx.c.prepare("SELECT 1 FROM team_users WHERE id = ?1 AND status = 'active'");
      st.bind(1, user);
      if (!st.step()) throw HttpError{404, std::string(msg::kNoPerson)};
      st = Stmt();
      // A newcomer can join only as viewer, commenter or editor. An existing member can be moved
      // to any valid role, subject to the owner rule.
      if (member_role(tx.c, board, user).empty() && !asked_role_ok(role)) {
        throw HttpError{403, std::string(msg::kInviteRoleBoard)};
      }
      keep_an_owner(tx.c, board, user, role);
      set_member(tx.c, board, user, role);
      // Logs the change on the board, and end_lost_streams runs after the commit, as it does on
      // removal.
      tx.touch(board);
      return Json{{"ok", true}, {"members", members_of(tx.c, board)}};
    });
    end_lost_streams(team);
    send_json(res, 200, out);
  });

  r.add("DELETE", "/api/boards/{b}/members/{u}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    const std::string& user = call.params[1];
    board_write(team, s, "board")([&](BoardTx& tx) {
      tx.board(board, Need::kManage);
      // Removing someone who is not a member answers 404 rather than succeeding silently.
      if (member_role(tx.c, board, user).empty()) {
        throw HttpError{404, std::string(msg::kNotAMember)};
      }
      keep_an_owner(tx.c, board, user, "");
      tx.c.execute("DELETE FROM team_board_members WHERE board_id = ?1 AND user_id = ?2", board,
                   user);
      tx.touch(board);
      return Json();
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  // One open request per person and board: asking again updates it.
  r.add("POST", "/api/boards/{b}/access-requests", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& board = call.params[0];
    std::string want = call.text("want_role");
    // A missing want_role means "editor".
    if (want.empty()) want = "editor";
    if (!asked_role_ok(want)) throw HttpError{400, std::string(msg::kBadWantRole)};
    const std::string note = call.text("note");
    // The note limit counts bytes, not characters.
    if (note.size() > kNoteMax) throw HttpError{400, std::string(msg::kNoteTooLong)};
    const std::string id = team.store->write([&](Conn& c) {
      const Actor a = load_actor(c, s);
      const BoardAccess acc = require_board(c, a, board, Need::kRead);
      // The asker must already be able to read the board. Asking for a role at or below the one
      // held is refused.
      if (role_rank(acc.role) >= role_rank(want)) {
        throw HttpError{400, std::string(msg::kAlreadyHaveAccess)};
      }
      // Outside team administrators, the team-wide role caps what may be asked. For example, a
      // team "viewer" cannot ask for "editor".
      if (!a.is_admin() && role_rank(a.role) < role_rank(want)) {
        throw HttpError{403, msg::fill(msg::kTeamRoleCapsAsk, a.role)};
      }
      Stmt st = c.prepare(
          "SELECT id FROM team_access_requests WHERE board_id = ?1 AND user_id = ?2 AND "
          "status = 'open'");
      st.bind_all(board, a.id);
      // An open request by this person for this board is updated in place and keeps its id;
      // otherwise a new request is inserted.
      if (st.step()) {
        const std::string open = st.text(0);
        st = Stmt();
        c.execute("UPDATE team_access_requests SET want_role = ?1, note = ?2 WHERE id = ?3", want,
                  note, open);
        return open;
      }
      st = Stmt();
      const std::string fresh = new_id();
      c.execute(
          "INSERT INTO team_access_requests (id, board_id, user_id, want_role, note, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          fresh, board, a.id, want, note, team.clock.now_ms());
      return fresh;
    });
    send_json(res, 200, Json{{"ok", true}, {"id", id}});
  });

  // Open requests to the boards the user manages.
  r.add("GET", "/api/access-requests", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      // Every open request on a board not marked deleted is read, then filtered by the caller's
      // access.
      Stmt st = c.prepare(std::string(kRequestColumns) +
                          "WHERE r.status = 'open' AND b.deleted_at IS NULL "
                          "ORDER BY r.created_at DESC, r.id");
      std::vector<Json> open;
      while (st.step()) open.push_back(request_json(st));
      st = Stmt();
      Json list = Json::array();
      for (Json& req : open) {
        auto acc = find_board_access(c, a, req["board_id"].get<std::string>());
        // Only requests on boards where the caller ranks at least "admin" are kept.
        if (acc && role_rank(acc->role) >= role_rank("admin")) list.push_back(std::move(req));
      }
      return list;
    });
    send_json(res, 200, Json{{"requests", out}});
  });

  r.add("GET", "/api/access-requests/mine", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = board_read(team, s, [](Conn& c, const Actor& a) {
      Stmt st = c.prepare(std::string(kRequestColumns) +
                          "WHERE r.user_id = ?1 ORDER BY r.created_at DESC, r.id LIMIT 200");
      st.bind(1, a.id);
      Json list = Json::array();
      while (st.step()) list.push_back(request_json(st));
      return list;
    });
    send_json(res, 200, Json{{"requests", out}});
  });

  // Answers a request: `grant` true makes the person a member with the asked role (never
  // lowering a higher one).
  r.add("PATCH", "/api/access-requests/{r}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // grant defaults to false, so a PATCH without it declines the request.
    const bool grant = call.flag("grant", false);
    const Json out = board_write(team, s, "board")([&](BoardTx& tx) {
      Stmt st = tx.c.prepare(
          "SELECT board_id, user_id, want_role, status FROM team_access_requests WHERE id = ?1");
      st.bind(1, id);
      if (!st.step()) throw HttpError{404, std::string(msg::kNoAccessRequest)};
      const std::string board = st.text(0), user = st.text(1), want = st.text(2);
      const bool open = st.text(3) == "open";
      st = Stmt();
      // Manage access is checked before the status, so only a manager learns that a request was
      // already answered (409).
      tx.board(board, Need::kManage);
      if (!open) throw HttpError{409, std::string(msg::kRequestAnswered)};
      if (grant) {
        Stmt who = tx.c.prepare("SELECT role FROM team_users WHERE id = ?1");
        who.bind(1, user);
        const std::string team_role = who.step() ? who.text(0) : std::string();
        // A team role below both "admin" and the wanted role blocks the grant. For example, a team
        // "commenter" cannot be granted "editor".
        if (role_rank(team_role) < role_rank("admin") && role_rank(team_role) < role_rank(want)) {
          throw HttpError{409, msg::fill(msg::kTeamRoleCapsGrant, team_role)};
        }
      }
      // A grant only raises a role. A member who already holds "editor" keeps it when "viewer" is
      // granted, yet the request is still marked granted.
      if (grant && role_rank(member_role(tx.c, board, user)) < role_rank(want)) {
        set_member(tx.c, board, user, want);
        tx.touch(board);
      }
      // Either answer records who answered and when, so the request is no longer open.
      tx.c.execute(
          "UPDATE team_access_requests SET status = ?1, answered_by = ?2, answered_at = ?3 "
          "WHERE id = ?4",
          grant ? "granted" : "declined", tx.actor.id, team.clock.now_ms(), id);
      return Json{{"ok", true}, {"status", grant ? "granted" : "declined"}};
    });
    send_json(res, 200, out);
  });
}

}  // namespace velora::team
