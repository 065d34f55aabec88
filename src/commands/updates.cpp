// Item updates: comments on an item with their attached files.
#include <string>
#include <unordered_map>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/records.h"

namespace velora {

namespace {

// Records an update and its file rows, with the author defaulting to "Me". The new update's id is
// the answer.
CommandResult add_update(AppContext& ctx, const Args& a) {
  const std::string item_id = a.text("itemId");
  const std::string body = a.text("body");
  const auto parent_id = a.opt_text("parentId");
  const auto author = a.opt_short_text("author");
  const auto files = read_file_refs(a, "files");
  auto db = ctx.lock_db();
  Conn& c = *db;
  // The update and its file rows stand or fall together.
  Tx tx(c);
  const std::string id = new_id();
  c.execute(
      "INSERT INTO updates_(id,item_id,parent_id,author,body,created_at) VALUES "
      "(?1,?2,?3,?4,?5,?6)",
      id, item_id, parent_id, author.value_or("Me"), body, now_ms());
  if (!files.empty()) {
    // The files are tagged with the item's board, or with the empty string when the item is not
    // found.
    const std::string board_id =
        try_scalar<std::string>(c, "SELECT board_id FROM items WHERE id=?1", item_id).value_or("");
    for (const FileRef& f : files) {
      // Each file is stamped when it is recorded; the reference's own time is not kept.
      try {
        // A file row that fails to insert is skipped, while the update and the other files still
        // commit.
        c.execute(
            "INSERT INTO files_(id,board_id,item_id,update_id,name,rel_path,bytes,mime,added_at) "
            "VALUES (?1,?2,?3,?4,?5,?6,?7,'',?8)",
            new_id(), board_id, item_id, id, f.name, f.rel, static_cast<int64_t>(f.size), now_ms());
      } catch (const Error&) {
      }
    }
  }
  tx.commit();
  return Json(id);
}

CommandResult list_updates(AppContext& ctx, const Args& a) {
  const std::string item_id = a.text("itemId");
  auto db = ctx.lock_db();
  Conn& c = *db;
  // Updates are ordered by time, with rowid breaking ties between updates made in the same
  // millisecond.
  Stmt st = c.prepare(
      "SELECT id,item_id,parent_id,author,body,created_at FROM updates_ WHERE item_id=?1 "
      "ORDER BY created_at, rowid");
  st.bind(1, item_id);
  Json list = read_list(st, [](const Stmt& s) {
    Json u = Json::object();
    u["id"] = s.text(0);
    u["item_id"] = s.text(1);
    const auto parent = s.opt_text(2);
    u["parent_id"] = parent ? Json(*parent) : Json(nullptr);
    u["author"] = s.text(3);
    u["body"] = s.text(4);
    u["created_at"] = s.i64(5);
    u["files"] = Json::array();
    return u;
  });
  st = Stmt();

  // Maps each update id to its position in the list, so files are attached in one pass.
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < list.size(); ++i) index[list[i]["id"].get<std::string>()] = i;

  Stmt fs = c.prepare(
      "SELECT update_id,name,rel_path,bytes,added_at FROM files_ "
      "WHERE item_id=?1 AND update_id IS NOT NULL ORDER BY rowid");
  fs.bind(1, item_id);
  Json rows = read_list(fs, [](const Stmt& s) {
    const int64_t bytes = s.i64(3);
    // A negative stored size fails the whole list instead of being cast to a huge unsigned value.
    if (bytes < 0) throw Error("negative size");
    FileRef f{s.text(1), s.text(2), static_cast<uint64_t>(bytes), s.i64(4)};
    Json row = Json::object();
    row["update_id"] = s.text(0);
    row["file"] = file_ref_json(f);
    return row;
  });
  // Files whose update is not in the list are left out. Within an update, files keep their
  // insertion order.
  for (const Json& row : rows) {
    auto it = index.find(row["update_id"].get<std::string>());
    if (it != index.end()) list[it->second]["files"].push_back(row["file"]);
  }
  return list;
}

}  // namespace

void register_update_commands(CommandTable& t) {
  t.add("add_update", add_update);
  t.add("list_updates", list_updates);
}

}  // namespace velora
