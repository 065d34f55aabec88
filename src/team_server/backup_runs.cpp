/*
 * Runs team backups one at a time and keeps their list in the team_backups table, where each run
 * moves from a running row to ok or failed. run_backup first writes out failures held in memory,
 * then records the start, writes the file through write_team_backup, records the outcome and
 * prunes by the company policy. backup_tick stores when it last looked, and it starts a scheduled
 * run once the schedule's next time after that look has passed. Failures the store cannot take
 * wait in unrecorded, where unrecorded_backups lists them until a later run writes them.
 */
#include "team_server/backup_runs.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "core/error.h"
#include "share/encoding.h"
#include "team_server/backup_schedule.h"
#include "team_server/backup_writer.h"
#include "team_server/routes.h"
#include "team_server/secrets.h"
#include "team_server/server_clock.h"
#include "team_server/storage_trouble.h"

namespace velora::team {

namespace fs = std::filesystem;

namespace {

// One backup at a time: two would only race for the disk.
std::mutex run_mu;

// Failed runs the store could not take (it was full, or could not be written): listed from
// here, and written to the list once the store takes writes again.
std::mutex unrecorded_mu;
// Guarded by unrecorded_mu and kept oldest first.
std::vector<Json> unrecorded;

// The reason a run failed, in the words the list shows.
std::string reason_of(const std::string& error) {
  // A storage problem that storage_trouble recognizes is shown as its sentence. Any other error is
  // shown as raw text.
  const auto t = storage_trouble(error);
  return t ? std::string(t->sentence) : error;
}

Json unrecorded_failure(const std::string& id, std::string_view kind, int64_t started,
                        int64_t finished, const std::string& error) {
  // Has the same members as backup_json, so a failure kept aside lists like a stored one.
  Json record{{"id", id},
              {"kind", kind},
              {"status", "failed"},
              {"started_at", started},
              {"finished_at", finished},
              {"bytes", 0},
              {"sha256", nullptr},
              {"boards", 0},
              {"items", 0},
              {"error", reason_of(error)}};
  std::lock_guard lk(unrecorded_mu);
  unrecorded.push_back(record);
  return record;
}

// Writes the failures kept aside into the list; those it cannot write stay aside.
void record_unrecorded(Team& team) {
  std::vector<Json> waiting;
  {
    std::lock_guard lk(unrecorded_mu);
    // Swapped out so that the store write happens without holding unrecorded_mu.
    waiting.swap(unrecorded);
  }
  if (waiting.empty()) return;
  try {
    team.store->write([&](Conn& c) {
      for (const Json& r : waiting) {
        // INSERT OR IGNORE leaves an id that already has a row as it is.
        c.execute(
            "INSERT OR IGNORE INTO team_backups (id, kind, status, started_at, finished_at, error)"
            " VALUES (?1, ?2, 'failed', ?3, ?4, ?5)",
            r["id"].get<std::string>(), r["kind"].get<std::string>(),
            r["started_at"].get<int64_t>(), r["finished_at"].get<int64_t>(),
            r["error"].get<std::string>());
      }
    });
  } catch (const Error&) {
    std::lock_guard lk(unrecorded_mu);
    // Puts them back in front, ahead of any failures added in the meantime, so the list stays
    // oldest first.
    unrecorded.insert(unrecorded.begin(), waiting.begin(), waiting.end());
  }
}

std::string new_backup_id(int64_t now_ms) {
  // The start time in milliseconds, a dash, and 8 hex digits from 4 random bytes. Two runs in the
  // same millisecond share an id only if their random bytes match.
  return std::to_string(now_ms) + "-" + share::hex_encode(random_raw(4));
}

fs::path file_of(const Team& team, const std::string& id) {
  return backup_folder(team) / (id + ".json");
}

// The latest backup the schedule counts from: a good one of either kind, or any scheduled
// attempt, so that a failing schedule retries at its next time rather than at once.
std::optional<int64_t> schedule_base(Conn& c) {
  Stmt st = c.prepare(
      "SELECT max(started_at) FROM team_backups WHERE status = 'ok' OR kind = 'scheduled'");
  return st.step() ? st.opt_i64(0) : std::nullopt;
}

// Removes backups older than the retention, keeping at least the newest `keep_min` good ones.
void prune(Team& team, const BackupSchedule& s, int64_t now) {
  if (s.retention_days <= 0) return;
  // Example: with a retention of 30 days and keep_min 3, a backup older than 30 days survives only
  // if it is ok and among the newest 3 ok backups. Older failed runs are all removed.
  const int64_t cutoff = now - s.retention_days * kDayMs;
  std::vector<std::string> doomed;
  team.store->write([&](Conn& c) {
    Stmt st = c.prepare(
        "SELECT id, status, started_at FROM team_backups WHERE status <> 'running'"
        " ORDER BY started_at DESC, id DESC");
    int64_t good = 0;
    while (st.step()) {
      const bool ok = st.text(1) == "ok";
      if (ok) ++good;
      if (st.i64(2) >= cutoff || (ok && good <= s.keep_min)) continue;
      doomed.push_back(st.text(0));
    }
    // Rows are deleted in the same write that chose them. Files go only after that write returns,
    // and a file that cannot be removed is left in place.
    for (const auto& id : doomed) c.execute("DELETE FROM team_backups WHERE id = ?1", id);
  });
  for (const auto& id : doomed) {
    std::error_code ec;
    fs::remove(file_of(team, id), ec);
  }
}

}  // namespace

fs::path backup_folder(const Team& team) { return team.opts.data_dir / "backups"; }

// Reads columns by position (id, kind, status, started_at, finished_at, bytes, sha256, boards,
// items, error), so the query must select them in that order.
Json backup_json(Stmt& st) {
  const auto opt_text = [&](int col) {
    return st.is_null(col) ? Json(nullptr) : Json(st.text(col));
  };
  return Json{{"id", st.text(0)},
              {"kind", st.text(1)},
              {"status", st.text(2)},
              {"started_at", st.i64(3)},
              {"finished_at", st.is_null(4) ? Json(nullptr) : Json(st.i64(4))},
              {"bytes", st.i64(5)},
              {"sha256", opt_text(6)},
              {"boards", st.i64(7)},
              {"items", st.i64(8)},
              {"error", opt_text(9)}};
}

std::vector<Json> unrecorded_backups() {
  std::lock_guard lk(unrecorded_mu);
  // Returns a copy, so the caller reads it without holding the lock.
  return unrecorded;
}

Json run_backup(Team& team, std::string_view kind) {
  // Held for the whole run, so a scheduled backup and a requested one wait for each other.
  std::lock_guard lk(run_mu);
  // Failures kept aside are written before this run's row, since the store may take writes again
  // by now.
  record_unrecorded(team);
  const int64_t started = team.clock.now_ms();
  const std::string id = new_backup_id(started);
  try {
    team.store->write([&](Conn& c) {
      c.execute(
          "INSERT INTO team_backups (id, kind, status, started_at) VALUES (?1, ?2, 'running', ?3)",
          id, kind, started);
    });
  } catch (const Error& e) {
    // If even the running row cannot be written, no file is made and the failure is kept in
    // memory.
    return unrecorded_failure(id, kind, started, team.clock.now_ms(), e.what());
  }
  std::optional<BackupFile> file;
  std::string error;
  try {
    std::error_code ec;
    fs::create_directories(backup_folder(team), ec);
    if (ec) throw Error("cannot create the backup folder: " + ec.message());
    ::chmod(backup_folder(team).c_str(), 0700);
    file = write_team_backup(team.opts.data_dir / "team.db", file_of(team, id), started);
  } catch (const std::exception& e) {
    // Any exception from the folder or the writer becomes the failed row's error text.
    error = reason_of(e.what());
  }
  const int64_t finished = team.clock.now_ms();
  std::pair<Json, BackupSchedule> done;
  try {
    // The outcome, the read-back and the schedule happen in one write, so the returned record is
    // what the list now holds.
    done = team.store->write([&](Conn& c) {
      if (file) {
        c.execute(
            "UPDATE team_backups SET status = 'ok', finished_at = ?2, bytes = ?3, sha256 = ?4,"
            " boards = ?5, items = ?6 WHERE id = ?1",
            id, finished, file->bytes, file->sha256, file->boards, file->items);
      } else {
        c.execute(
            "UPDATE team_backups SET status = 'failed', finished_at = ?2, error = ?3 WHERE id = ?1",
            id, finished, error);
      }
      Stmt st =
          c.prepare("SELECT " + std::string(kBackupColumns) + " FROM team_backups WHERE id = ?1");
      st.bind(1, id);
      st.step();
      return std::pair(backup_json(st), schedule_of(company_policy(c)));
    });
  } catch (const Error& e) {
    // A backup the list cannot name is not kept.
    std::error_code ec;
    // When the row cannot be updated, the file is deleted and the run is kept aside as failed.
    if (file) fs::remove(file_of(team, id), ec);
    return unrecorded_failure(id, kind, started, finished, e.what());
  }
  const auto& [record, schedule] = done;
  // Pruning happens only after a backup has succeeded.
  if (file) prune(team, schedule, finished);
  return record;
}

std::optional<int64_t> next_scheduled_backup(Conn& c, int64_t now_ms) {
  const auto next = next_backup_after(schedule_of(company_policy(c)), now_ms, schedule_base(c));
  if (!next) return std::nullopt;
  // A time that has already passed is reported as now.
  return std::max(*next, now_ms);
}

bool backup_tick(Team& team) {
  const int64_t now = team.clock.now_ms();
  const bool due = team.store->write([&](Conn& c) {
    Stmt st = c.prepare("SELECT value FROM team_settings WHERE key = 'backup_clock'");
    // A missing, non-object or malformed value counts as no earlier look.
    const Json stored = st.step() ? st.json(0) : Json();
    const bool looked = stored.is_object() && stored.contains("checked_at") &&
                        stored["checked_at"].is_number_integer();
    // The schedule counts from the last look, not from now. With a last look at 1000, a next time
    // of 1500 and now at 2000, the run is due.
    const int64_t last = looked ? stored["checked_at"].get<int64_t>() : 0;
    c.execute(
        "INSERT INTO team_settings (key, value) VALUES ('backup_clock', ?1) ON CONFLICT (key) "
        "DO UPDATE SET value = excluded.value",
        dump(Json{{"checked_at", now}}));
    // The first look only starts the clock: a time that passed before it is not owed.
    if (!looked) return false;
    const auto next = next_backup_after(schedule_of(company_policy(c)), last, schedule_base(c));
    return next && *next <= now;
  });
  // The backup runs outside the tick's write, after the new look time is stored.
  if (!due) return false;
  run_backup(team, "scheduled");
  return true;
}

}  // namespace velora::team
