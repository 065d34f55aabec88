// People with capacity and rates, their removal (time kept, unassigned) and erasure (every
// trace that names them), and time entries on items. None of these writes an activity row.
#include <optional>
#include <string>
#include <vector>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/messages.h"
#include "portability/unicode.h"
#include "records/people_cells.h"
#include "records/text_match.h"

namespace velora {

namespace {

// Names shorter than this, and e-mail addresses shorter than the next, are too common to
// search the activity log for.
constexpr size_t kMinNameChars = 3;
// Both limits are compared with records::char_count of the trimmed value in erase_person, not with
// its byte length.
constexpr size_t kMinEmailChars = 5;

// Inserts a person or, when the id already exists, overwrites name, email, colour, time zone and
// capacity, then returns the id used. Optional fields that are left out take their defaults on an
// update as well. So an update without an email clears the stored one, and one without a colour
// resets it.
CommandResult upsert_person(AppContext& ctx, const Args& a) {
  const auto given_id = a.opt_text("id");
  const std::string name = a.text("name");
  const std::string email = a.opt_text("email").value_or("");
  const std::string color = a.opt_text("color").value_or("#6C5CE7");
  const std::string tz = a.opt_text("tz").value_or("Europe/London");
  // Capacity defaults to 40 hours. The test below is written as !(capacity >= 0) so that a NaN,
  // for which every comparison is false, is rejected along with negative values.
  const double capacity = a.opt_f64("capacityHours").value_or(40);
  // Negative hours would turn every load figure upside down.
  if (!(capacity >= 0)) return Fail{std::string(msg::kCapacityNegative)};
  const auto board_id = a.opt_text("boardId");
  // Only an absent id makes a fresh one. A given but empty id is used as it stands.
  const std::string id = given_id ? *given_id : new_id();
  // The database lock is held from here until the function returns, across the single upsert.
  auto db = ctx.lock_db();
  // The avatar and board are set once, when the person is first added.
  db->execute(
      "INSERT INTO people(id,name,email,avatar,color,tz,capacity_hours,board_id) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7,?8) ON CONFLICT(id) DO UPDATE SET name=excluded.name, "
      "email=excluded.email, color=excluded.color, tz=excluded.tz, "
      "capacity_hours=excluded.capacity_hours",
      id, name, email, records::initials(name), color, tz, capacity, board_id);
  return Json(id);
}

// An unknown personId matches no row, and the call still succeeds and returns null.
CommandResult set_person_rate(AppContext& ctx, const Args& a) {
  const std::string person_id = a.text("personId");
  const double rate = a.f64("rate");
  auto db = ctx.lock_db();
  db->execute("UPDATE people SET rate=?1 WHERE id=?2", rate, person_id);
  return Json(nullptr);
}

// Records a finished span of `seconds` that ends now. Started is the current time minus
// seconds*1000 ms, and stopped is the current time. For example, 90 seconds logged at now =
// 1,000,000 ms gives started = 910,000. The row is written without a person.
CommandResult log_time(AppContext& ctx, const Args& a) {
  const std::string item_id = a.text("itemId");
  const int64_t seconds = a.i64("seconds");
  const std::string note = a.opt_text("note").value_or("");
  auto db = ctx.lock_db();
  int64_t span = 0;
  int64_t started = 0;
  const int64_t now = now_ms();
  // The conversion to milliseconds and the subtraction are both checked with the compiler's
  // overflow builtins. An extreme seconds value therefore fails with kDurationTooLong instead of
  // wrapping into a nonsense start time.
  if (__builtin_mul_overflow(seconds, int64_t{1000}, &span) ||
      __builtin_sub_overflow(now, span, &started)) {
    return Fail{std::string(msg::kDurationTooLong)};
  }
  db->execute(
      "INSERT INTO time_entries(id,item_id,started,stopped,seconds,note) VALUES "
      "(?1,?2,?3,?4,?5,?6)",
      new_id(), item_id, started, now_ms(), seconds, note);
  return Json(nullptr);
}

// One cell of a people-type column: the item and column that key it in cells, and its raw stored
// text, which records::without_person rewrites.
struct PeopleCell {
  std::string item_id;
  std::string column_id;
  std::string value;
};

// Every people cell whose stored text contains the id, on any board, deleted items included.
// A row that cannot be read is skipped; a failure while stepping ends the scan.
std::vector<PeopleCell> people_cells_naming(Conn& c, std::string_view person_id) {
  // The LIKE only narrows the rows to cells whose text contains the id somewhere. Callers pass
  // each hit to records::without_person and write back only when it yields a value.
  Stmt st = c.prepare(
      "SELECT c.item_id, c.column_id, c.value FROM cells c JOIN columns_ k ON k.id = c.column_id "
      "WHERE k.type = 'people' AND c.value LIKE ?1 ESCAPE '\\'");
  st.bind(1, records::like_anywhere(person_id));
  std::vector<PeopleCell> out;
  for_each_row(st, [&](const Stmt& s) { out.push_back({s.text(0), s.text(1), s.text(2)}); });
  return out;
}

// Parameters are item, column, then the new value, which is why the value placeholder is ?3.
constexpr std::string_view kWriteCell =
    "UPDATE cells SET value=?3 WHERE item_id=?1 AND column_id=?2";

// Removes the person inside one transaction. It strips the id from every people cell, keeps their
// time entries with person_id cleared, then deletes the row. Any statement that throws leaves the
// transaction uncommitted. Activity rows naming the person are left alone; erase_person is the
// command that removes those.
CommandResult delete_person(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  for (const PeopleCell& cell : people_cells_naming(c, id)) {
    if (auto value = records::without_person(cell.value, id)) {
      c.execute(kWriteCell, cell.item_id, cell.column_id, *value);
    }
  }
  c.execute("UPDATE time_entries SET person_id=NULL WHERE person_id=?1", id);
  c.execute("DELETE FROM people WHERE id=?1", id);
  tx.commit();
  return Json(nullptr);
}

// Runs one statement of the erasure; a failure counts as nothing removed.
template <class... A>
int64_t removed_by(Conn& c, std::string_view sql, const A&... a) {
  try {
    // Returns the number of rows the statement changed, as c.execute reports it. Only Error is
    // caught, so other exceptions still escape.
    return c.execute(sql, a...);
  } catch (const Error&) {
    return 0;
  }
}

// Deletes the activity rows whose before or after text names `name` as a whole word.
int64_t erase_audit_naming(Conn& c, std::string_view name) {
  // Ids are collected before any delete so no row is removed while the SELECT is still stepping.
  // The LIKE is a coarse substring filter, and records::contains_word then keeps only whole-word
  // hits. For example, the name "ord" skips a row whose text only contains "order".
  std::vector<int64_t> ids;
  try {
    Stmt st = c.prepare(
        "SELECT id, before, after FROM audit WHERE before LIKE ?1 ESCAPE '\\' "
        "OR after LIKE ?1 ESCAPE '\\'");
    st.bind(1, records::like_anywhere(name));
    for_each_row(st, [&](const Stmt& s) {
      const auto before = s.opt_text(1);
      const auto after = s.opt_text(2);
      if ((before && records::contains_word(*before, name)) ||
          (after && records::contains_word(*after, name))) {
        ids.push_back(s.i64(0));
      }
    });
  } catch (const Error&) {
    // A failure while preparing or reading reports zero and deletes nothing, even if some ids were
    // already collected.
    return 0;
  }
  int64_t removed = 0;
  // Each row is deleted on its own through removed_by, so one failing delete counts zero and the
  // rest still run.
  for (int64_t row : ids) removed += removed_by(c, "DELETE FROM audit WHERE id=?1", row);
  return removed;
}

// Erases every trace of the person in one transaction and returns the counts. Name and email are
// read first because the people row goes last. Then people cells are scrubbed, and audit rows
// naming the id, the name as a whole word, or the email are deleted. Time entries and the person
// row go last. Unlike delete_person, each step runs through removed_by, so a failing step counts
// zero and the rest continue.
CommandResult erase_person(AppContext& ctx, const Args& a) {
  const std::string id = a.text("id");
  // A blank or whitespace-only id is refused before the lock or the transaction is taken.
  if (trim_white_space(id).empty()) return Fail{std::string(msg::kNoPersonSpecified)};
  auto db = ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);

  std::optional<std::pair<std::string, std::string>> person;
  try {
    Stmt st = c.prepare("SELECT name, email FROM people WHERE id=?1");
    st.bind(1, id);
    // An unknown id leaves person empty, and so does a read error. The name and email passes are
    // then skipped while the id-based deletes still run.
    if (st.step()) person.emplace(st.text(0), st.opt_text(1).value_or(""));
  } catch (const Error&) {
  }

  int64_t scrubbed = 0;
  for (const PeopleCell& cell : people_cells_naming(c, id)) {
    if (auto value = records::without_person(cell.value, id)) {
      // cells_scrubbed counts the cells for which a new value was produced, whether or not
      // removed_by then managed to write it.
      ++scrubbed;
      removed_by(c, kWriteCell, cell.item_id, cell.column_id, *value);
    }
  }

  const std::string id_pattern = records::like_anywhere(id);
  // One statement covers audit rows about the person as an entity and any row whose before or
  // after text contains the id anywhere.
  int64_t audit_entries = removed_by(
      c,
      "DELETE FROM audit WHERE (entity='person' AND entity_id=?1) OR before LIKE ?2 ESCAPE '\\' "
      "OR after LIKE ?2 ESCAPE '\\'",
      id, id_pattern);
  if (person) {
    const std::string name = trim_white_space(person->first);
    // The length is measured after trimming, so surrounding spaces cannot lift a two-character
    // name over the limit.
    if (records::char_count(name) >= kMinNameChars) audit_entries += erase_audit_naming(c, name);
    const std::string email = trim_white_space(person->second);
    // Unlike the name, the email is matched as a plain substring, with no whole-word check.
    if (records::char_count(email) >= kMinEmailChars) {
      audit_entries += removed_by(
          c, "DELETE FROM audit WHERE before LIKE ?1 ESCAPE '\\' OR after LIKE ?1 ESCAPE '\\'",
          records::like_anywhere(email));
    }
  }
  removed_by(c, "DELETE FROM time_entries WHERE person_id=?1", id);
  // Ids are unique, since the upsert relies on ON CONFLICT(id), so this is 1 when the row existed
  // and 0 otherwise.
  const int64_t person_removed = removed_by(c, "DELETE FROM people WHERE id=?1", id);
  tx.commit();
  // VACUUM runs after the commit, since SQLite refuses it inside a transaction. Its failure is
  // ignored and the counts are returned either way.
  try {
    c.exec("VACUUM");
  } catch (const Error&) {
  }
  Json out = Json::object();
  out["audit_entries"] = audit_entries;
  out["cells_scrubbed"] = scrubbed;
  out["person_removed"] = person_removed;
  return out;
}

}  // namespace

// Binds each command name to its handler. register_all_commands calls this together with the other
// groups.
void register_people_commands(CommandTable& t) {
  t.add("upsert_person", upsert_person);
  t.add("set_person_rate", set_person_rate);
  t.add("delete_person", delete_person);
  t.add("erase_person", erase_person);
  t.add("log_time", log_time);
}

}  // namespace velora
