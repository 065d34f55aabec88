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
#include "core/json_writer.h"
#include "core/messages.h"
#include "records/repeat_rule.h"

namespace velora {

namespace {

#define NOTE_COLUMNS                                                                       \
  "id,title,body,color,pinned,pos,reminder_at,reminder_fired,links,created_at,updated_at," \
  "repeat,deleted_at"

// A reminder is returned while it is at most this old.
constexpr int64_t kDueWindowMs = 90'000;

// Writes one row of NOTE_COLUMNS as a Note, keys in byte order. A value of the wrong kind
// throws Error and leaves nothing of the row in `w`. Stored links are written as they stand
// once they are known to parse; text that does not parse reads as an empty list.
void write_note(JsonWriter& w, const Stmt& s) {
  const JsonWriter::Mark m = w.mark();
  const auto opt_int = [&](int col) {
    if (s.is_null(col)) {
      w.null();
    } else {
      w.i64(s.i64(col));
    }
  };
  try {
    w.begin_object();
    w.key("body");
    w.string(s.text(2));
    w.key("color");
    w.string(s.text(3));
    w.key("created_at");
    w.i64(s.i64(9));
    w.key("deleted_at");
    opt_int(12);
    w.key("id");
    w.string(s.text(0));
    w.key("links");
    const std::string links = s.text(8);
    if (SortedJson::accept(links)) {
      w.raw(links);
    } else {
      w.raw("[]");
    }
    w.key("pinned");
    w.raw(s.i64(4) != 0 ? "true" : "false");
    w.key("pos");
    w.f64(s.f64(5));
    w.key("reminder_at");
    opt_int(6);
    w.key("reminder_fired");
    w.raw(s.i64(7) != 0 ? "true" : "false");
    w.key("repeat");
    w.string(s.text(11));
    w.key("title");
    w.string(s.text(1));
    w.key("updated_at");
    w.i64(s.i64(10));
    w.end_object();
  } catch (const Error&) {
    w.rewind(m);
    throw;
  }
}

// A list of notes, written as text: the lists can be long and are polled.
CommandResult list_notes(Conn& c, std::string_view sql) {
  Stmt st = c.prepare(sql);
  JsonWriter w;
  w.begin_array();
  for_each_row(st, [&](const Stmt& row) { write_note(w, row); });
  w.end_array();
  return CommandResult::json_text(std::move(w.text()));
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
  std::string note;  // the Note as JSON text, as it was read
  int64_t rowid;
  int64_t at;
  std::string rule;
};

}  // namespace

CommandResult notes_due_at(Conn& c, int64_t now) {
  std::vector<DueNote> due;
  {
    Stmt st = c.prepare("SELECT " NOTE_COLUMNS
                        ",rowid FROM notes WHERE deleted_at IS NULL AND reminder_fired=0 "
                        "AND reminder_at IS NOT NULL AND reminder_at<=?1 ORDER BY reminder_at");
    st.bind(1, now);
    for_each_row(st, [&](const Stmt& s) {
      JsonWriter w;
      write_note(w, s);
      due.push_back({std::move(w.text()), s.i64(13), s.i64(6), s.text(11)});
    });
  }
  std::string out = "[";
  // One commit for the whole poll. The changes stand one by one: a failed statement keeps the
  // notes handled before it, so what was done is committed before the error is answered.
  // Inside a caller's transaction the caller commits or rolls back.
  const bool own_tx = !due.empty() && !c.in_transaction();
  if (own_tx) c.exec("BEGIN IMMEDIATE");
  try {
    for (const DueNote& d : due) {
      if (const auto next = records::next_reminder(d.at, d.rule, now)) {
        c.execute("UPDATE notes SET reminder_at=?2, reminder_fired=0 WHERE rowid=?1", d.rowid,
                  *next);
      } else {
        c.execute("UPDATE notes SET reminder_fired=1 WHERE rowid=?1", d.rowid);
      }
      if (d.at >= now - kDueWindowMs) {
        if (out.size() > 1) out += ',';
        out += d.note;
      }
    }
  } catch (const Error&) {
    if (own_tx && c.in_transaction()) c.exec("COMMIT");
    throw;
  }
  if (own_tx && c.in_transaction()) c.exec("COMMIT");
  out += ']';
  return CommandResult::json_text(std::move(out));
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
