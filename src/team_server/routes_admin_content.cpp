// Team administration of content: every workspace and project with their owners, owner
// changes, deletions, transfers and the forced release of a check-out. An administrator sees
// that a private project exists and who owns it, not what is inside.
#include "team_server/board_writes.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/stream_checks.h"
#include "team_server/users.h"
#include "team_server/workspace_access.h"

namespace velora::team {

namespace {

// SQL NULL becomes JSON null. The owner columns come from LEFT JOINs and are NULL when there is no
// owner.
Json opt_text_of(Stmt& st, int col) { return st.is_null(col) ? Json() : Json(st.text(col)); }

// Builds one object per workspace with its first owner and its member and project counts. The
// default workspace comes first, then the others by name and id. Only active users count as
// members, and deleted projects are not counted.
Json workspaces_json(Conn& c) {
  // The first owner by name stands for the workspace; everyone is in the default one.
  Stmt st = c.prepare(
      "SELECT w.id, w.name, NULLIF(d.icon, ''), COALESCE(d.visibility, ?1), w.id = ?2,"
      " o.id, o.name, o.email, o.status = 'active',"
      " CASE WHEN w.id = ?2 THEN (SELECT count(*) FROM team_users WHERE status = 'active')"
      "  ELSE (SELECT count(*) FROM team_members m JOIN team_users u ON u.id = m.user_id"
      "  WHERE m.workspace_id = w.id AND u.status = 'active') END,"
      " (SELECT count(*) FROM team_boards t JOIN boards b ON b.id = t.board_id"
      "  WHERE t.workspace_id = w.id AND b.deleted_at IS NULL)"
      " FROM team_workspaces w LEFT JOIN team_workspace_details d ON d.workspace_id = w.id"
      " LEFT JOIN team_users o ON o.id = (SELECT m.user_id FROM team_members m JOIN team_users u"
      "  ON u.id = m.user_id WHERE m.workspace_id = w.id AND m.role = 'owner'"
      "  ORDER BY u.status <> 'active', u.name, u.id LIMIT 1)"
      " ORDER BY w.id <> ?2, w.name, w.id");
  // ?1 is the visibility given when a workspace has no details row; ?2 is the default workspace's
  // id.
  st.bind_all(std::string_view("private"), kDefaultWorkspace);
  Json out = Json::array();
  while (st.step()) {
    // Column 4 is `w.id = ?2`, so this is true only for the default workspace.
    const bool is_default = st.i64(4) != 0;
    // The default workspace is always reported as public, whatever is stored for it, and
    // `archived` is always false in this list.
    out.push_back(Json{{"id", st.text(0)},
                       {"name", st.text(1)},
                       {"icon", opt_text_of(st, 2)},
                       {"visibility", is_default ? "public" : st.text(3)},
                       {"is_default", is_default},
                       {"archived", false},
                       {"owner_id", opt_text_of(st, 5)},
                       {"owner_name", opt_text_of(st, 6)},
                       {"owner_email", opt_text_of(st, 7)},
                       {"owner_active", !st.is_null(8) && st.i64(8) != 0},
                       {"members", st.i64(9)},
                       {"projects", st.i64(10)}});
  }
  return out;
}

// Lists every team project, archived and deleted ones included, most recently updated first.
// `members` leaves out owners, `items` leaves out deleted items, and `orphaned` is true when no
// owner is active. The owner shown is the first active owner by name and then id, or an inactive
// one when no owner is active.
Json boards_json(Conn& c) {
  Stmt st = c.prepare(
      "SELECT b.id, b.name, b.icon, COALESCE(w.name, ''), t.visibility, o.id, o.name, o.email,"
      " o.status = 'active',"
      " (SELECT count(*) FROM items i WHERE i.board_id = b.id AND i.deleted_at IS NULL),"
      " (SELECT count(*) FROM team_board_members m WHERE m.board_id = b.id AND m.role <> 'owner'),"
      " b.archived, b.deleted_at IS NOT NULL,"
      " NOT EXISTS (SELECT 1 FROM team_board_members m JOIN team_users u ON u.id = m.user_id"
      "  WHERE m.board_id = b.id AND m.role = 'owner' AND u.status = 'active'),"
      " b.updated_at"
      " FROM team_boards t JOIN boards b ON b.id = t.board_id"
      " LEFT JOIN team_workspaces w ON w.id = t.workspace_id"
      " LEFT JOIN team_users o ON o.id = (SELECT m.user_id FROM team_board_members m JOIN"
      "  team_users u ON u.id = m.user_id WHERE m.board_id = b.id AND m.role = 'owner'"
      "  ORDER BY u.status <> 'active', u.name, u.id LIMIT 1)"
      " ORDER BY b.updated_at DESC, b.id");
  Json out = Json::array();
  while (st.step()) {
    out.push_back(Json{{"id", st.text(0)},
                       {"name", st.text(1)},
                       {"icon", opt_text_of(st, 2)},
                       {"workspace_name", st.text(3)},
                       {"visibility", st.text(4)},
                       {"owner_id", opt_text_of(st, 5)},
                       {"owner_name", opt_text_of(st, 6)},
                       {"owner_email", opt_text_of(st, 7)},
                       {"owner_active", !st.is_null(8) && st.i64(8) != 0},
                       {"items", st.i64(9)},
                       {"members", st.i64(10)},
                       {"archived", st.i64(11) != 0},
                       {"deleted", st.i64(12) != 0},
                       {"orphaned", st.i64(13) != 0},
                       {"updated_at", st.i64(14)}});
  }
  return out;
}

// The new owner of a workspace or project: an existing, active account.
UserRow new_owner(Conn& c, const std::string& id) {
  // Gives 404 when no user has the id and 400 when the user is not active, so a suspended account
  // cannot be given ownership.
  const auto u = find_user(c, id);
  if (!u) throw HttpError{404, std::string(msg::kNoPerson)};
  if (u->status != "active") throw HttpError{400, std::string(msg::kOwnerMustBeActive)};
  return *u;
}

// Also serves as the existence check: an unknown workspace id gives 404 before any other check
// runs.
std::string workspace_name(Conn& c, const std::string& id) {
  Stmt st = c.prepare("SELECT name FROM team_workspaces WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) throw HttpError{404, std::string(msg::kNoSuchWorkspace)};
  return st.text(0);
}

// Used only for audit text; when the project row is gone it falls back to the id itself.
std::string board_name(Conn& c, const std::string& id) {
  Stmt st = c.prepare("SELECT name FROM boards WHERE id = ?1");
  st.bind(1, id);
  return st.step() ? st.text(0) : id;
}

}  // namespace

void add_admin_content_routes(Router& r, Team& team) {
  // Makes sure the default workspace exists in its own write first, so the read that follows
  // always lists it. Both transactions check the administrator role separately.
  r.add("GET", "/api/admin/content", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    team.store->write([&](Conn& c) {
      require_team_admin(c, s);
      ensure_default_workspace(c, team.clock.now_ms());
    });
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      return Json{{"workspaces", workspaces_json(c)}, {"boards", boards_json(c)}};
    });
    send_json(res, 200, out);
  });

  // Changes the owner, or adds one to a workspace that has none; whoever owned it before
  // stays in it as an editor.
  r.add("POST", "/api/admin/workspaces/{w}/owner", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string user_id = call.text("user_id");
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      // Looking up the name first means an unknown id gives 404 before the default workspace gives
      // 400.
      const std::string name = workspace_name(c, id);
      if (id == kDefaultWorkspace) throw HttpError{400, std::string(msg::kDefaultWorkspaceFixed)};
      const UserRow u = new_owner(c, user_id);
      // Demotes any other owner first, then makes the new owner owner through an upsert. If the
      // chosen user already owns it, the UPDATE skips their row and the upsert leaves them owner,
      // so only the audit entry changes.
      c.execute(
          "UPDATE team_members SET role = 'editor' WHERE workspace_id = ?1 AND role = 'owner'"
          " AND user_id <> ?2",
          id, u.id);
      c.execute(
          "INSERT INTO team_members (workspace_id, user_id, role) VALUES (?1, ?2, 'owner')"
          " ON CONFLICT (workspace_id, user_id) DO UPDATE SET role = 'owner'",
          id, u.id);
      // The audit target is the workspace name and the detail is the new owner's e-mail.
      audit(c, team.clock.now_ms(), a, "workspace.owner", name, u.email);
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("DELETE", "/api/admin/workspaces/{w}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    // Runs inside a project write, so the workspace's projects are deleted within that
    // transaction; their count goes into both the answer and the audit detail.
    const Json out = board_write(team, s, "board")([&](BoardTx& tx) {
      const Actor a = require_team_admin(tx.c, s);
      const std::string name = workspace_name(tx.c, id);
      if (id == kDefaultWorkspace) throw HttpError{400, std::string(msg::kDefaultWorkspaceFixed)};
      const size_t deleted = delete_workspace_with_boards(tx, id);
      audit(tx.c, team.clock.now_ms(), a, "workspace.delete", name,
            std::to_string(deleted) + " projects");
      return Json{{"ok", true}, {"deleted_boards", deleted}};
    });
    // Called after the deletion has committed, so it runs with the removed projects already gone.
    end_lost_streams(team);
    send_json(res, 200, out);
  });

  // The new owner takes the project; whoever owned it before stays on it as an editor.
  r.add("POST", "/api/admin/boards/{b}/transfer", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const std::string user_id = call.text("user_id");
    board_write(team, s, "board")([&](BoardTx& tx) {
      const Actor a = require_team_admin(tx.c, s);
      // The project is looked up through tx.board with Need::kManage before any ownership row
      // changes.
      tx.board(id, Need::kManage);
      const UserRow u = new_owner(tx.c, user_id);
      // Same order as the workspace owner change: other owners become editors first, then the
      // upsert makes the new user owner, and an existing member row is updated rather than
      // duplicated.
      tx.c.execute(
          "UPDATE team_board_members SET role = 'editor' WHERE board_id = ?1 AND role = 'owner'"
          " AND user_id <> ?2",
          id, u.id);
      tx.c.execute(
          "INSERT INTO team_board_members (board_id, user_id, role) VALUES (?1, ?2, 'owner')"
          " ON CONFLICT (board_id, user_id) DO UPDATE SET role = 'owner'",
          id, u.id);
      tx.touch(id, "roster");
      audit(tx.c, team.clock.now_ms(), a, "board.transfer", board_name(tx.c, id), u.email);
      return Json();
    });
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("DELETE", "/api/admin/boards/{b}", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    board_write(team, s, "board")([&](BoardTx& tx) {
      const Actor a = require_team_admin(tx.c, s);
      tx.board(id, Need::kManage);
      // The name is read before delete_board runs, so the audit entry keeps the project's name.
      const std::string name = board_name(tx.c, id);
      tx.run("delete_board", Json{{"boardId", id}});
      audit(tx.c, team.clock.now_ms(), a, "board.delete", name);
      return Json();
    });
    end_lost_streams(team);
    send_json(res, 200, Json{{"ok", true}});
  });

  r.add("POST", "/api/checkouts/{k}/force-release", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    std::string reason = call.text("reason");
    // Trims the reason at both ends, so a reason of whitespace alone counts as empty.
    const auto b = reason.find_first_not_of(" \t\r\n");
    reason =
        b == std::string::npos ? "" : reason.substr(b, reason.find_last_not_of(" \t\r\n") - b + 1);
    team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      // The reason is checked after the administrator check, so someone who is not an
      // administrator gets 403 even with no reason.
      if (reason.empty()) throw HttpError{400, std::string(msg::kReleaseReasonRequired)};
      Stmt st = c.prepare(
          "SELECT k.board_id, COALESCE(u.email, '') FROM team_checkouts k LEFT JOIN team_users u"
          " ON u.id = k.user_id WHERE k.id = ?1 AND k.released_at IS NULL");
      st.bind(1, id);
      if (!st.step()) throw HttpError{404, std::string(msg::kCheckoutGone)};
      const std::string board = st.text(0);
      const std::string holder = st.text(1);
      // Replaces the SELECT with an empty statement, so it is no longer held open when the UPDATE
      // runs on the same connection.
      st = Stmt();
      // One timestamp serves both the release and the audit entry, so the two agree.
      const int64_t now = team.clock.now_ms();
      c.execute("UPDATE team_checkouts SET released_at = ?2, released_by = ?3 WHERE id = ?1", id,
                now, a.id);
      // The detail reads as the holder's e-mail, then ": ", then the trimmed reason.
      audit(c, now, a, "checkout.force_release", board_name(c, board), holder + ": " + reason);
    });
    send_json(res, 200, Json{{"ok", true}});
  });
}

}  // namespace velora::team
