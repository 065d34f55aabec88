// Full backups by hand and on schedule, the backup reminder, and reading backups back. Each
// holds the database for its whole run and reports its progress.
#include "commands/registry.h"
#include "commands/task_progress.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "portability/backup.h"
#include "portability/files_root.h"
#include "portability/path_rules.h"

namespace velora {

void register_backup_commands(CommandTable& t) {
  t.add("bulk_backup_all", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string dest = a.text("destPath");
    if (auto why = files::user_path_refusal(ctx.paths, *ctx.picked, dest)) return Fail{*why};
    auto db = ctx.lock_db();
    const files::BackupCounts counts =
        files::write_global_backup(*db, ctx.paths, dest, progress_events(ctx, "backup"));
    const int64_t at = files::system_clock_ms();
    Tx tx(*db);
    set_setting(*db, "last_backup", std::to_string(at));
    set_setting(*db, "last_auto_backup", std::to_string(at));
    tx.commit();
    SortedJson out;
    out["at"] = at;
    out["exported"] = counts.exported;
    out["notes"] = counts.notes;
    out["path"] = dest;
    out["programmes"] = counts.programmes;
    out["total"] = counts.total;
    return sorted(out);
  });
  t.add("get_default_backup_path", [](AppContext& ctx, const Args&) -> CommandResult {
    return Json(files::auto_backup_path(ctx.paths, files::system_clock_ms()).string());
  });
  t.add("check_auto_backup", [](AppContext& ctx, const Args&) -> CommandResult {
    auto db = ctx.lock_db();
    return files::check_auto_backup(*db, ctx.paths, files::system_clock_ms(),
                                    progress_events(ctx, "backup"));
  });
  t.add("last_backup_check", [](AppContext& ctx, const Args&) -> CommandResult {
    auto db = ctx.lock_db();
    return files::last_backup_check(*db, files::system_clock_ms());
  });
  t.add("inspect_backup", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string src = a.text("srcPath");
    if (auto why = files::user_path_refusal(ctx.paths, *ctx.picked, src)) return Fail{*why};
    return files::inspect_backup(src);
  });
  t.add("restore_backup", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string src = a.text("srcPath");
    if (auto why = files::user_path_refusal(ctx.paths, *ctx.picked, src)) return Fail{*why};
    auto db = ctx.lock_db();
    const auto root = files::ensure_files_root(ctx.paths);
    // One transaction: each project's savepoint nests in it, and a restore cut short by a
    // crash leaves nothing of itself in the database.
    Tx tx(*db);
    Json out = files::restore_backup(*db, src, root, progress_events(ctx, "restore"));
    tx.commit();
    return out;
  });
}

}  // namespace velora
