// A board's project folder: showing it, and removing it with the board's files for good.
#include "portability/project_folders.h"
#include "commands/registry.h"
#include "core/helpers.h"
#include "core/messages.h"

namespace velora {

namespace {

std::string locked_board_name(AppContext& ctx, const std::string& board_id) {
  auto db = ctx.lock_db();
  return board_name(*db, board_id);
}

}  // namespace

void register_project_folder_commands(CommandTable& t) {
  t.add("get_project_folder", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("boardId");
    const std::string name = locked_board_name(ctx, id);
    return files::project_folder_info(ctx.paths, id, name);
  });
  t.add("purge_board_files", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("boardId");
    if (!files::is_plain_id(id)) return Fail{std::string(msg::kInvalidBoardId)};
    const std::string name = locked_board_name(ctx, id);
    files::purge_board_files(ctx.paths, id, name);
    return Json(nullptr);
  });
}

}  // namespace velora
