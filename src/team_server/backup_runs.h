#pragma once
// Running the server's backups: one at a time, recorded in team_backups, written into the data
// folder's "backups" folder, pruned by the policy's retention; and the look at the schedule that
// starts them at the policy's times.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "team_server/team.h"

namespace velora::team {

std::filesystem::path backup_folder(const Team& team);

// The backup's record as the list answers it.
Json backup_json(Stmt& st);
// The columns backup_json reads, in its order.
inline constexpr std::string_view kBackupColumns =
    "id, kind, status, started_at, finished_at, bytes, sha256, boards, items, error";

// Failed runs the store could not take yet, to be listed with the recorded ones.
std::vector<Json> unrecorded_backups();

// Runs one backup now (waiting for one already running); answers its record, whose status is
// "ok" or "failed".
Json run_backup(Team& team, std::string_view kind);

// When the next scheduled backup is due, seen from now; nullopt when none will run.
std::optional<int64_t> next_scheduled_backup(Conn& c, int64_t now_ms);

// One look at the schedule: runs the scheduled backup when its time came since the last look.
// Answers whether one ran.
bool backup_tick(Team& team);

}  // namespace velora::team
