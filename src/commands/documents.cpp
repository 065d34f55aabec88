// Generated documents kept among a board's files, and exported text written where the user
// chose. The database is locked only to read a board's name.
#include "portability/documents.h"
#include "commands/registry.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "portability/project_folders.h"

namespace velora {

void register_document_commands(CommandTable& t) {
  t.add("save_document", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("boardId");
    const std::string doc = a.text("name");
    const std::string html = a.text("html");
    if (!files::is_plain_id(id)) return Fail{std::string(msg::kInvalidBoardId)};
    std::string name;
    {
      auto db = ctx.lock_db();
      name = board_name(*db, id);
    }
    return files::save_document(ctx.paths, id, name, doc, html);
  });
  t.add("write_text_file", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string dest = a.text("dest");
    const std::string contents = a.text("contents");
    files::write_text_file(ctx.paths, *ctx.picked, dest, contents);
    return Json(dest);
  });
}

}  // namespace velora
