// Team administration of the server's backups: the list with the schedule's next run, a run
// now, and the download of a good backup.
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "team_server/attachment.h"
#include "team_server/backup_runs.h"
#include "team_server/backup_schedule.h"
#include "team_server/messages.h"
#include "team_server/routes.h"
#include "team_server/storage_trouble.h"

namespace velora::team {

namespace {

Json settings_json(const BackupSchedule& s) {
  return Json{{"enabled", s.enabled},
              {"mode", s.mode},
              {"hour", s.hour},
              {"minute", s.minute},
              {"tz_offset_min", s.tz_offset_min},
              {"days", s.days},
              {"interval_hours", s.interval_hours},
              {"retention_days", s.retention_days},
              {"keep_min", s.keep_min}};
}

}  // namespace

void add_admin_backup_routes(Router& r, Team& team) {
  r.add("GET", "/api/admin/backups", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const Json out = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      Json list = Json::array();
      Stmt st = c.prepare("SELECT " + std::string(kBackupColumns) +
                          " FROM team_backups ORDER BY started_at DESC, id DESC");
      while (st.step()) list.push_back(backup_json(st));
      // Newest first: the failures the store could not take yet are the newest.
      for (Json& r : unrecorded_backups()) list.insert(list.begin(), std::move(r));
      const auto next = next_scheduled_backup(c, team.clock.now_ms());
      return Json{{"backups", list},
                  {"directory", backup_folder(team).string()},
                  {"settings", settings_json(schedule_of(company_policy(c)))},
                  {"next_run_at", next ? Json(*next) : Json(nullptr)}};
    });
    send_json(res, 200, out);
  });

  r.add("POST", "/api/admin/backups/run", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    // A backup takes a while: the database must not wait on this request's answer for it.
    JoinedWrites::leave(*team.store);
    try {
      team.store->write([&](Conn& c) {
        const Actor a = require_team_admin(c, s);
        audit(c, team.clock.now_ms(), a, "backup.run", "");
      });
    } catch (const Error& e) {
      // On storage that takes no writes the run goes on, to fail and keep its reason.
      if (!storage_trouble(e.what())) throw;
    }
    const Json record = run_backup(team, "manual");
    if (record["status"] != "ok") {
      const Json& error = record["error"];
      const std::string reason =
          error.is_string() ? error.get<std::string>() : std::string(msg::kBackupNotGood);
      const int status = reason == msg::kStorageFull       ? 507
                         : reason == msg::kStorageReadOnly ? 503
                                                           : 500;
      throw HttpError{status, reason};
    }
    send_json(res, 200, record);
  });

  r.add("GET", "/api/admin/backups/{b}/download", [&team](Call& call, http::Response& res) {
    const Session s = require_session(team, call.req);
    const std::string id = team.store->read([&](Conn& c) {
      require_team_admin(c, s);
      Stmt st = c.prepare("SELECT id, status FROM team_backups WHERE id = ?1");
      st.bind(1, call.params[0]);
      if (!st.step()) throw HttpError{404, std::string(msg::kBackupUnknown)};
      if (st.text(1) != "ok") throw HttpError{409, std::string(msg::kBackupNotGood)};
      return st.text(0);
    });
    std::ifstream in(backup_folder(team) / (id + ".json"), std::ios::binary);
    if (!in) throw HttpError{410, std::string(msg::kBackupFileMissing)};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    send_attachment(res, std::move(bytes).str(), "velora-backup-" + id + ".json");
  });

  if (team.opts.test_hooks) {
    // One look at the schedule now, after the test has moved the clock.
    r.add("POST", "/__test/backups/tick", [&team](Call&, http::Response& res) {
      send_json(res, 200, Json{{"ran", backup_tick(team)}});
    });
  }
}

}  // namespace velora::team
