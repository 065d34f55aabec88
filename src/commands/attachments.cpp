// Attached files: storing, opening and removing them, and the team-server client's two file
// services. The database is locked only to read a board's name.
#include "portability/attachments.h"
#include "commands/registry.h"
#include "core/helpers.h"

namespace velora {

void register_attachment_commands(CommandTable& t) {
  t.add("attach_files", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("boardId");
    const std::vector<std::string> srcs = a.text_list("srcs");
    std::string name;
    {
      auto db = ctx.lock_db();
      name = board_name(*db, id);
    }
    return files::attach_files(ctx.paths, *ctx.picked, id, name, srcs);
  });
  t.add("open_attachment", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string rel = a.text("rel");
    files::open_attachment(ctx.paths, *ctx.services.opener, rel);
    return Json(nullptr);
  });
  t.add("remove_attachment", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string rel = a.text("rel");
    files::remove_attachment(ctx.paths, rel);
    return Json(nullptr);
  });
  t.add("read_attachment_source", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string path = a.text("path");
    return files::read_attachment_source(ctx.paths, *ctx.picked, path);
  });
  t.add("open_server_file", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string name = a.text("name");
    const std::string data = a.text("data");
    files::open_server_file(ctx.paths, *ctx.services.opener, name, data);
    return Json(nullptr);
  });
}

}  // namespace velora
