// Single-project archives: exporting a board to a file the user chose and importing one as a
// new board. Both hold the database for their whole run and report their progress.
#include "commands/registry.h"
#include "commands/task_progress.h"
#include "core/messages.h"
#include "portability/files_root.h"
#include "portability/path_rules.h"
#include "portability/project_archive.h"

namespace velora {

void register_archive_commands(CommandTable& t) {
  t.add("export_project", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string board_id = a.text("boardId");
    const std::string dest = a.text("dest");
    if (auto why = files::user_path_refusal(ctx.paths, *ctx.picked, dest)) return Fail{*why};
    auto db = ctx.lock_db();
    const auto root = files::ensure_files_root(ctx.paths);
    const files::Progress progress = progress_events(ctx, "export");
    Json out(files::export_project_archive(*db, board_id, dest, root, progress));
    progress(1.0);
    return out;
  });
  t.add("import_project", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string src = a.text("src");
    if (auto why = files::user_path_refusal(ctx.paths, *ctx.picked, src)) return Fail{*why};
    auto db = ctx.lock_db();
    Tx tx(*db);
    const auto root = files::ensure_files_root(ctx.paths);
    files::ImportedFiles written;
    const std::string id =
        files::import_project_archive(*db, src, root, written, progress_events(ctx, "import"));
    tx.commit();  // on failure `written` takes the files away again
    written.keep();
    return Json(id);
  });
}

}  // namespace velora
