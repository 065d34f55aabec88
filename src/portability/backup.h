#pragma once
// Full backups: one archive holding every board that is not deleted (each as a complete
// project archive), all notes and all programmes; reading them back for inspection and
// restore; and the automatic schedule. Each operation throws Error with the sentence.
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "core/db.h"
#include "core/json.h"
#include "core/services.h"
#include "portability/project_archive.h"

namespace velora::files {

// Settings that are the user's work but belong to no one project (the reports' branding): a
// backup carries them beside the notes and programmes. Per-project settings end with the
// board's id and travel in its project archive.
inline constexpr std::array<std::string_view, 1> kCarriedSettings = {"velora.report.branding"};

struct BackupCounts {
  int64_t exported = 0;
  int64_t total = 0;
  int64_t notes = 0;
  int64_t programmes = 0;
};

// Ms since 1970, 0 before it.
int64_t system_clock_ms();

// The entry name for a board of this name, taken in `taken` (".velora" included).
std::string backup_entry_name(std::string_view board_name, std::set<std::string>& taken);

// Writes the backup to `dest`. Everything is read in one read transaction, so a backup taken
// while others write is one consistent state. The file is created readable by the user
// alone, and appears only once complete.
BackupCounts write_global_backup(Conn& c, const AppPaths& paths, const std::filesystem::path& dest,
                                 const Progress& progress = {});

// {ran:false, reason:"disabled"} | {last_auto_backup, ran:false, reason:"not_due"} |
// {at, exported, notes, path, programmes, ran:true, total}
Json check_auto_backup(Conn& c, const AppPaths& paths, int64_t now, const Progress& progress = {});
// {days_since, last_backup_ms, never, should_remind}
Json last_backup_check(Conn& c, int64_t now);
// The file an automatic backup made now would use; creates the folder (user-only).
std::filesystem::path auto_backup_path(const AppPaths& paths, int64_t now);

// Removes every trailing ".velora".
std::string trim_backup_extension(std::string_view name);
// {has_globals, manifest, project_count, projects}
Json inspect_backup(const std::filesystem::path& src);
// {notes_restored, notes_skipped, programmes_restored, programmes_skipped, projects_failed,
// projects_restored}; each project is imported in its own savepoint.
Json restore_backup(Conn& c, const std::filesystem::path& src,
                    const std::filesystem::path& files_root, const Progress& progress = {});

}  // namespace velora::files
