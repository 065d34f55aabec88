// A board's project folder: showing it, and removing it with the board's files for good.
#include "portability/project_folders.h"
#include "commands/registry.h"
#include "core/helpers.h"
#include "core/messages.h"

namespace velora {

namespace {

// The board's name, read under the lock; nullopt when no board has that id, deleted or not.
std::optional<std::string> existing_board_name(AppContext& ctx, const std::string& board_id) {
  auto db = ctx.lock_db();
  Stmt st = db->prepare("SELECT 1 FROM boards WHERE id=?1");
  st.bind(1, board_id);
  if (!st.step()) return std::nullopt;
  st = Stmt();
  return board_name(*db, board_id);
}

}  // namespace

void register_project_folder_commands(CommandTable& t) {
  t.add("get_project_folder", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("boardId");
    // An unknown id must neither record a folder name nor absorb a folder named like it.
    const auto name = existing_board_name(ctx, id);
    if (!name) return Fail{std::string(msg::kBoardNotFound)};
    return files::project_folder_info(ctx.paths, id, *name);
  });
  t.add("purge_board_files", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("boardId");
    if (!files::is_plain_id(id)) return Fail{std::string(msg::kInvalidBoardId)};
    // Callers run this after the board's row has been purged, so the row is not read.
    files::purge_board_files(ctx.paths, id);
    return Json(nullptr);
  });
}

}  // namespace velora
