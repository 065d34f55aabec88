// Personal notes: list, save, pin, order, recycle bin and due reminders. They belong to no
// board, so no command here writes an activity row or touches the search index.
#include "commands/notes.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"
#include "records/repeat_rule.h"

namespace velora {

namespace {

#define NOTE_COLUMNS                                                                       \
  "id,title,body,color,pinned,pos,reminder_at,reminder_fired,links,created_at,updated_at," \
  "repeat,deleted_at"

// A reminder is returned while it is at most this old.
constexpr int64_t kDueWindowMs = 90'000;

Json opt_int(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// Stored links that do not parse read as an empty list.
Json links_of(const std::string& text) {
  Json v = Json::parse(text, nullptr, false);
  return v.is_discarded() ? Json::array() : v;
}

// One row of NOTE_COLUMNS as a Note, keys in byte order; a value of the wrong kind throws.
Json read_note(const Stmt& s) {
  Json n = Json::object();
  n["body"] = s.text(2);
  n["color"] = s.text(3);
  n["created_at"] = s.i64(9);
  n["deleted_at"] = opt_int(s.opt_i64(12));
  n["id"] = s.text(0);
  n["links"] = links_of(s.text(8));
  n["pinned"] = s.i64(4) != 0;
  n["pos"] = s.f64(5);
  n["reminder_at"] = opt_int(s.opt_i64(6));
  n["reminder_fired"] = s.i64(7) != 0;
  n["repeat"] = s.text(11);
  n["title"] = s.text(1);
  n["updated_at"] = s.i64(10);
  return n;
}

Json list_notes(Conn& c, std::string_view sql) {
  Stmt st = c.prepare(sql);
  return read_list(st, read_note);
}

CommandResult notes_list(AppContext& ctx, const Args&) {
  auto db = ctx.lock_db();
  return list_notes(*db, "SELECT " NOTE_COLUMNS
                         " FROM notes WHERE deleted_at IS NULL "
                         "ORDER BY pinned DESC, pos ASC, created_at DESC");
}

CommandResult notes_list_deleted(AppContext& ctx, const Args&) {
  auto db = ctx.lock_db();
  return list_notes(*db, "SELECT " NOTE_COLUMNS
                         " FROM notes WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC");
}

std::string text_or(const Json& obj, const char* key, std::string fallback) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

CommandResult note_save(AppContext& ctx, const Args& a) {
  const Json given = a.value("note");
  const Json note = given.is_object() ? given : Json::object();
  const std::string id = text_or(note, "id", "");
  const std::string title = text_or(note, "title", "");
  // The body is the editor's HTML, kept as given; it is shown only through the sanitiser.
  const std::string body = text_or(note, "body", "");
  const std::string color = text_or(note, "color", "default");
  std::optional<int64_t> reminder_at;
  if (auto it = note.find("reminder_at"); it != note.end()) reminder_at = json_i64(*it);
  std::string links = "[]";
  if (auto it = note.find("links"); it != note.end()) links = canonical(*it);
  std::string repeat = text_or(note, "repeat", "");
  if (!records::parse_repeat(repeat)) repeat.clear();

  auto db = ctx.lock_db();
  Conn& c = *db;
  const int64_t now = now_ms();
  if (!id.empty()) {
    const int64_t changed = c.execute(
        "UPDATE notes SET title=?2, body=?3, color=?4, reminder_at=?5, reminder_fired=0, "
        "links=?6, updated_at=?7, repeat=?8 WHERE id=?1 AND deleted_at IS NULL",
        id, title, body, color, reminder_at, links, now, repeat);
    if (changed == 0) return Fail{std::string(msg::kNoteGone)};
    return Json(id);
  }
  const std::string new_note = new_id();
  const double pos =
      try_scalar<double>(c, "SELECT COALESCE(MIN(pos),0) FROM notes WHERE deleted_at IS NULL")
          .value_or(0) -
      1;
  c.execute(
      "INSERT INTO notes(id,title,body,color,pinned,pos,reminder_at,reminder_fired,links,"
      "created_at,updated_at,repeat) VALUES (?1,?2,?3,?4,0,?5,?6,0,?7,?8,?8,?9)",
      new_note, title, body, color, pos, reminder_at, links, now, repeat);
  return Json(new_note);
}

CommandResult note_set_pin(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  const bool pinned = a.boolean("pinned");
  auto db = ctx.lock_db();
  db->execute("UPDATE notes SET pinned=?2, updated_at=?3 WHERE id=?1", id, pinned ? 1 : 0,
              now_ms());
  return Json(nullptr);
}

CommandResult notes_reorder(AppContext& ctx, const Args& a) {
  const auto ids = a.text_list("ids");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  for (size_t i = 0; i < ids.size(); ++i) {
    c.execute("UPDATE notes SET pos=?2, updated_at=?3 WHERE id=?1", ids[i], static_cast<double>(i),
              now_ms());
  }
  tx.commit();
  return Json(nullptr);
}

CommandResult note_delete(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  db->execute("UPDATE notes SET deleted_at=?2, updated_at=?2 WHERE id=?1", id, now_ms());
  return Json(nullptr);
}

CommandResult note_restore(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  db->execute("UPDATE notes SET deleted_at=NULL, updated_at=?2 WHERE id=?1", id, now_ms());
  return Json(nullptr);
}

CommandResult notes_purge(AppContext& ctx, const Args& a) {
  const auto id = a.opt_text("id");
  auto db = ctx.lock_db();
  Conn& c = *db;
  const int64_t removed =
      c.execute("DELETE FROM notes WHERE deleted_at IS NOT NULL AND (?1 IS NULL OR id = ?1)", id);
  try {
    c.exec("VACUUM");
  } catch (const Error&) {
  }
  return Json(removed);
}

CommandResult notes_due(AppContext& ctx, const Args&) {
  auto db = ctx.lock_db();
  return notes_due_at(*db, now_ms());
}

struct DueNote {
  Json note;
  std::string id;
  int64_t at;
  std::string rule;
};

}  // namespace

Json notes_due_at(Conn& c, int64_t now) {
  std::vector<DueNote> due;
  {
    Stmt st = c.prepare("SELECT " NOTE_COLUMNS
                        " FROM notes WHERE deleted_at IS NULL AND reminder_fired=0 "
                        "AND reminder_at IS NOT NULL AND reminder_at<=?1 ORDER BY reminder_at");
    st.bind(1, now);
    for_each_row(st, [&](const Stmt& s) {
      Json n = read_note(s);
      due.push_back({std::move(n), s.text(0), s.i64(6), s.text(11)});
    });
  }
  Json out = Json::array();
  if (due.empty()) return out;
  // One commit for the whole poll. The changes stand one by one: a failed statement keeps the
  // notes handled before it, so what was done is committed before the error is answered.
  c.exec("BEGIN DEFERRED");
  try {
    for (DueNote& d : due) {
      if (const auto next = records::next_reminder(d.at, d.rule, now)) {
        c.execute("UPDATE notes SET reminder_at=?2, reminder_fired=0 WHERE id=?1", d.id, *next);
      } else {
        c.execute("UPDATE notes SET reminder_fired=1 WHERE id=?1", d.id);
      }
      if (d.at >= now - kDueWindowMs) out.push_back(std::move(d.note));
    }
  } catch (const Error&) {
    if (c.in_transaction()) c.exec("COMMIT");
    throw;
  }
  c.exec("COMMIT");
  return out;
}

void register_note_commands(CommandTable& t) {
  t.add("notes_list", notes_list);
  t.add("notes_list_deleted", notes_list_deleted);
  t.add("note_save", note_save);
  t.add("note_set_pin", note_set_pin);
  t.add("notes_reorder", notes_reorder);
  t.add("note_delete", note_delete);
  t.add("note_restore", note_restore);
  t.add("notes_purge", notes_purge);
  t.add("notes_due", notes_due);
}

}  // namespace velora
