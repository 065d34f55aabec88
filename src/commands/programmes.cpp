// Programmes: named, ordered groups of boards with a colour, a description and an archive
// flag. They belong to no board and write no activity rows.
#include <string>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"
#include "portability/unicode.h"

namespace velora {

namespace {

// Stored board ids that do not parse read as an empty list.
Json board_ids_of(const std::string& text) { return parse_bounded(text).value_or(Json::array()); }

// One programmes_list row as a Programme, keys in byte order. A description or archive flag
// of the wrong kind falls back instead of dropping the row.
Json read_programme(const Stmt& s) {
  Json p = Json::object();
  int64_t archived = 0;
  try {
    // A read error on archived (column 7) or description (column 6) keeps 0 or empty text. Errors
    // on the other columns still propagate.
    archived = s.i64(7);
  } catch (const Error&) {
  }
  std::string description;
  try {
    description = s.text(6);
  } catch (const Error&) {
  }
  p["archived"] = archived;
  p["board_ids"] = board_ids_of(s.text(3));
  p["color"] = s.text(2);
  p["created_at"] = s.i64(5);
  p["description"] = std::move(description);
  p["id"] = s.text(0);
  p["name"] = s.text(1);
  p["pos"] = s.f64(4);
  return p;
}

// Lists every programme, archived ones included, ordered by pos with creation time breaking ties.
CommandResult programmes_list(AppContext& ctx, const Args&) {
  auto db = ctx.lock_db();
  Stmt st = db->prepare(
      "SELECT id,name,color,board_ids,pos,created_at,description,archived FROM programmes "
      "ORDER BY pos ASC, created_at ASC");
  return read_list(st, read_programme);
}

// A missing key and a value of any non-string kind both read as empty text.
std::string text_or_empty(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A non-object argument is treated as an empty object, so it fails for lack of a name. With a
// non-empty id the call updates that programme and fails with kProgrammeGone when no row matched.
// Otherwise it inserts a new programme at the end of the order and returns its id.
CommandResult programme_save(AppContext& ctx, const Args& a) {
  const Json given = a.value("programme");
  const Json prog = given.is_object() ? given : Json::object();
  const std::string id = text_or_empty(prog, "id");
  const std::string name = trim_white_space(text_or_empty(prog, "name"));
  const std::string color = text_or_empty(prog, "color");
  const std::string description = text_or_empty(prog, "description");
  std::string board_ids = "[]";
  // The first of these keys present wins, and its value is stored as canonical JSON whatever its
  // kind. When none is present the list becomes empty, on an update too.
  for (const char* key : {"board_ids", "projectIds", "project_ids"}) {
    if (auto it = prog.find(key); it != prog.end()) {
      board_ids = canonical(*it);
      break;
    }
  }
  // The name is checked after trimming, so a whitespace-only name fails here.
  if (name.empty()) return Fail{std::string(msg::kProgrammeNeedsName)};

  auto db = ctx.lock_db();
  Conn& c = *db;
  const int64_t now = now_ms();
  if (!id.empty()) {
    const int64_t changed = c.execute(
        "UPDATE programmes SET name=?2, color=?3, description=?4, board_ids=?5, updated_at=?6 "
        "WHERE id=?1",
        id, name, color, description, board_ids, now);
    if (changed == 0) return Fail{std::string(msg::kProgrammeGone)};
    return Json(id);
  }
  const std::string new_prog = new_id();
  // A new programme goes after the highest pos. With pos 1, 2 and 4 in use the next gets 5; an
  // empty table or a failed read gives 1.
  const double pos =
      try_scalar<double>(c, "SELECT COALESCE(MAX(pos),0) FROM programmes").value_or(0) + 1;
  c.execute(
      "INSERT INTO programmes(id,name,color,description,board_ids,pos,created_at,updated_at) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?7)",
      new_prog, name, color, description, board_ids, pos, now);
  return Json(new_prog);
}

// Stores 1 or 0 and refreshes updated_at. An unknown id changes nothing and still succeeds.
CommandResult programme_set_archived(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  const bool archived = a.boolean("archived");
  auto db = ctx.lock_db();
  db->execute("UPDATE programmes SET archived=?2, updated_at=?3 WHERE id=?1", id, archived ? 1 : 0,
              now_ms());
  return Json(nullptr);
}

// Only the programme row is deleted; the boards it lists are not touched here.
CommandResult programme_delete(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  db->execute("DELETE FROM programmes WHERE id=?1", id);
  return Json(nullptr);
}

}  // namespace

// Binds the four programme command names to their handlers.
void register_programme_commands(CommandTable& t) {
  t.add("programmes_list", programmes_list);
  t.add("programme_save", programme_save);
  t.add("programme_set_archived", programme_set_archived);
  t.add("programme_delete", programme_delete);
}

}  // namespace velora
