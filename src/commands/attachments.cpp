// Attached files: storing, opening, listing and removing them, and the team-server client's
// two file services. The database is locked only to read records, never while files are
// copied or looked for.
#include "portability/attachments.h"
#include "commands/registry.h"
#include "core/helpers.h"
#include "core/records.h"
#include "portability/project_archive.h"
#include "portability/project_extras.h"
#include "portability/stored_files.h"

namespace velora {

namespace {

// The files of a board's live items' updates, newest first, and which of all the files its
// records name (files cells, updates, the project's uploads) are gone from the store.
CommandResult list_board_files(AppContext& ctx, const Args& a) {
  // Collects the relative paths named by update files, files cells and view configs under the
  // lock, then releases the lock before asking the store which of them are missing.
  const std::string board_id = a.text("boardId");
  Json updates = Json::array();
  std::vector<std::string> rels;
  {
    auto db = ctx.lock_db();
    Conn& c = *db;
    Stmt up = c.prepare(
        "SELECT f.item_id,f.name,f.rel_path,f.bytes,f.added_at FROM files_ f "
        "JOIN items i ON i.id=f.item_id WHERE i.board_id=?1 AND i.deleted_at IS NULL AND "
        "f.update_id IS NOT NULL ORDER BY f.added_at DESC, f.rowid");
    up.bind(1, board_id);
    for_each_row(up, [&](Stmt& s) {
      // A negative stored size is reported as 0 bytes.
      const int64_t bytes = s.i64(3);
      Json f = file_ref_json(
          FileRef{s.text(1), s.text(2), bytes < 0 ? 0 : static_cast<uint64_t>(bytes), s.i64(4)});
      f["item_id"] = s.text(0);
      rels.push_back(s.text(2));
      updates.push_back(std::move(f));
    });
    Stmt cells = c.prepare(
        "SELECT c.value FROM cells c JOIN items i ON i.id=c.item_id JOIN columns_ k ON "
        "k.id=c.column_id WHERE i.board_id=?1 AND i.deleted_at IS NULL AND k.type='files'");
    cells.bind(1, board_id);
    for_each_row(cells, [&](Stmt& s) { files::add_cell_rels(s.text(0), rels); });
    Stmt views = c.prepare("SELECT config FROM views_ WHERE board_id=?1");
    views.bind(1, board_id);
    for_each_row(views, [&](Stmt& s) { files::add_view_config_rels(s.text(0), rels); });
  }
  // missing_stored_files runs after the lock scope has closed, so other commands can use the
  // database while the store is checked.
  Json missing = Json::array();
  for (const std::string& rel : files::missing_stored_files(ctx.paths, rels)) {
    missing.push_back(rel);
  }
  return Json{{"missing", std::move(missing)}, {"updates", std::move(updates)}};
}

}  // namespace

void register_attachment_commands(CommandTable& t) {
  t.add("attach_files", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string id = a.text("boardId");
    const std::vector<std::string> srcs = a.text_list("srcs");
    std::string name;
    {
      auto db = ctx.lock_db();
      // Only the board's name is read under the lock; attach_files then runs with the database
      // released.
      name = board_name(*db, id);
    }
    return files::attach_files(ctx.paths, *ctx.picked, id, name, srcs);
  });
  t.add("open_attachment", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string rel = a.text("rel");
    // Opening goes through the services' opener; the command itself answers null.
    files::open_attachment(ctx.paths, *ctx.services.opener, rel);
    return Json(nullptr);
  });
  t.add("list_board_files", list_board_files);
  t.add("remove_attachment", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string rel = a.text("rel");
    files::remove_attachment(ctx.paths, rel);
    return Json(nullptr);
  });
  t.add("read_attachment_source", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string path = a.text("path");
    // The source path is passed along with the picked-path record, and the command answers
    // whatever read_attachment_source returns.
    return files::read_attachment_source(ctx.paths, *ctx.picked, path);
  });
  t.add("open_server_file", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string name = a.text("name");
    const std::string data = a.text("data");
    // The name and data text are handed to open_server_file together with the opener; the command
    // answers null.
    files::open_server_file(ctx.paths, *ctx.services.opener, name, data);
    return Json(nullptr);
  });
}

}  // namespace velora
