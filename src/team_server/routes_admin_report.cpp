// Team administration reports: the sign-in report over every person, and the export of
// everything one person owns.
#include <sqlite3.h>

#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

// Holds two administrator routes: a per-person sign-in report and an export of one person's data.
// The report runs a single query with correlated subqueries, counting sign-ins since now minus a
// 30-day window, that is 2,592,000,000 ms. The export does its reads inside a write so its audit
// row lands in the same transaction. rows_of turns each related table into an array of objects,
// naming each column by its position.
constexpr int64_t kReportWindowMs = 30LL * 24 * 60 * 60 * 1000;

// A NULL column becomes JSON null; otherwise it becomes a number.
Json opt_i64(Stmt& st, int col) { return st.is_null(col) ? Json() : Json(st.i64(col)); }

// Binds user_id to ?1. keys[i] names result column i, so keys must follow the SELECT order and be
// no longer than it.
Json rows_of(Conn& c, std::string_view sql, const std::string& user_id,
             const std::vector<std::string>& keys) {
  Stmt st = c.prepare(sql);
  st.bind(1, user_id);
  Json out = Json::array();
  while (st.step()) {
    Json row = Json::object();
    for (size_t i = 0; i < keys.size(); ++i) {
      const int col = static_cast<int>(i);
      // Each cell is typed on its own from SQLite's column type. NULL becomes null and INTEGER
      // becomes a number; REAL, BLOB and text all come out as text.
      switch (sqlite3_column_type(st.raw(), col)) {
        case SQLITE_NULL:
          row[keys[i]] = nullptr;
          break;
        case SQLITE_INTEGER:
          row[keys[i]] = st.i64(col);
          break;
        default:
          row[keys[i]] = st.text(col);
      }
    }
    out.push_back(row);
  }
  return out;
}

}  // namespace

void add_admin_report_routes(Router& r, Team& team) {
  r.add("GET", "/api/admin/users/report", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      // The bound is inclusive (g.at >= ?1). For example, now 3,000,000,000 gives since
      // 408,000,000.
      const int64_t since = team.clock.now_ms() - kReportWindowMs;
      Stmt st = c.prepare(
          "SELECT u.name, u.email, u.job_title, u.role, u.status, u.created_at, u.last_login_at,"
          " u.last_failed_login_at,"
          " (SELECT count(*) FROM team_sign_ins g WHERE g.user_id = u.id AND g.ok = 1"
          "  AND g.at >= ?1),"
          " (SELECT count(*) FROM team_sign_ins g WHERE g.user_id = u.id AND g.ok = 0"
          "  AND g.at >= ?1),"
          " (SELECT count(*) FROM team_members m WHERE m.user_id = u.id),"
          " (SELECT count(*) FROM team_board_members bm JOIN boards b ON b.id = bm.board_id"
          "  WHERE bm.user_id = u.id AND bm.role = 'owner' AND b.deleted_at IS NULL)"
          " FROM team_users u ORDER BY u.created_at, u.id");
      st.bind(1, since);
      Json users = Json::array();
      while (st.step()) {
        users.push_back(Json{{"name", st.text(0)},
                             {"email", st.text(1)},
                             {"job_title", st.is_null(2) ? Json() : Json(st.text(2))},
                             {"role", st.text(3)},
                             {"status", st.text(4)},
                             {"created_at", st.i64(5)},
                             {"last_login_at", opt_i64(st, 6)},
                             {"last_failed_login_at", opt_i64(st, 7)},
                             {"logins_30d", st.i64(8)},
                             {"failed_logins_30d", st.i64(9)},
                             {"workspaces", st.i64(10)},
                             {"projects_owned", st.i64(11)}});
      }
      return Json{{"users", users}};
    });
    send_json(res, 200, out);
  });

  // Written as the audit row in the same transaction as the read, so an export is never
  // handed out unrecorded. Secrets (password hash, second-factor secret) are never included.
  r.add("GET", "/api/admin/users/{u}/export", [&team](Call& call, http::Response& res) {
    // A person of any status can be exported, removed ones included.
    const Session s = require_session(team, call.req);
    const std::string& id = call.params[0];
    const Json out = team.store->write([&](Conn& c) {
      const Actor a = require_team_admin(c, s);
      // Checking first means the step below always finds the row.
      if (!find_user(c, id)) throw HttpError{404, std::string(msg::kNoPerson)};
      Stmt st = c.prepare(
          "SELECT id, email, name, role, status, job_title, phone, dob, bio, avatar, created_at,"
          " last_login_at FROM team_users WHERE id = ?1");
      st.bind(1, id);
      st.step();
      Json profile = Json{{"id", st.text(0)},
                          {"email", st.text(1)},
                          {"name", st.text(2)},
                          {"role", st.text(3)},
                          {"status", st.text(4)}};
      // Columns 5 to 9 match these five names in this order, and each is null when the column is
      // NULL.
      const char* const kOptional[] = {"job_title", "phone", "dob", "bio", "avatar"};
      for (int i = 0; i < 5; ++i) {
        profile[kOptional[i]] = st.is_null(5 + i) ? Json() : Json(st.text(5 + i));
      }
      profile["created_at"] = st.i64(10);
      profile["last_login_at"] = opt_i64(st, 11);
      // Ends the profile statement before rows_of prepares its own statements on the same
      // connection.
      st = Stmt();
      Json data{
          {"exported_at", team.clock.now_ms()},
          {"user", profile},
          {"workspaces",
           rows_of(c,
                   "SELECT w.id, w.name, m.role FROM team_members m JOIN team_workspaces w"
                   " ON w.id = m.workspace_id WHERE m.user_id = ?1 ORDER BY w.name, w.id",
                   id, {"id", "name", "role"})},
          {"boards", rows_of(c,
                             "SELECT b.id, b.name, bm.role FROM team_board_members bm JOIN boards"
                             " b ON b.id = bm.board_id WHERE bm.user_id = ?1 AND b.deleted_at IS"
                             " NULL ORDER BY b.name, b.id",
                             id, {"id", "name", "role"})},
          {"checkouts",
           rows_of(c,
                   "SELECT id, board_id, purpose, device, created_at, released_at"
                   " FROM team_checkouts WHERE user_id = ?1 ORDER BY created_at",
                   id, {"id", "board_id", "purpose", "device", "created_at", "released_at"})},
          {"devices", rows_of(c,
                              "SELECT name, os, app_version, last_seen_at FROM team_devices"
                              " WHERE user_id = ?1 ORDER BY last_seen_at",
                              id, {"name", "os", "app_version", "last_seen_at"})},
      };
      // The target is the stored address; for a removed account that is the made-up one.
      audit(c, team.clock.now_ms(), a, "user.export", profile["email"].get<std::string>());
      return data;
    });
    send_json(res, 200, out);
  });
}

}  // namespace velora::team
