// Notes: saving, listing, pins, order, the recycle bin and due reminders.
#include "commands/notes.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands/board_fixture.h"
#include "core/local_time.h"
#include "support/zone_guard.h"

namespace velora::testing {
namespace {

constexpr int64_t kMin = 60'000;

// Milliseconds since the Unix epoch for a UTC date and time, for example utc(1970, 1, 1) = 0 and
// utc(1970, 1, 2, 1) = 86,400,000 + 3,600,000.
int64_t utc(int64_t y, int m, int d, int h = 0, int mi = 0) {
  return days_from_civil({y, m, d}) * kDayMs + h * 3'600'000 + mi * kMin;
}

class NotesTest : public BoardFixture {
 protected:
  // The command takes the note under a "note" key and returns the note's id.
  std::string save(const Json& note) {
    return ok("note_save", {{"note", note}}).get<std::string>();
  }
  Json list() { return ok("notes_list"); }
  // Looks in the live list first and then in the recycle bin; null when the id is in neither.
  Json note(const std::string& id) {
    for (const Json& n : list()) {
      if (n["id"] == id) return n;
    }
    for (const Json& n : ok("notes_list_deleted")) {
      if (n["id"] == id) return n;
    }
    return nullptr;
  }
  // A note row written directly, for the reminder cases.
  std::string raw(std::optional<int64_t> reminder_at, const std::string& repeat = "",
                  int64_t fired = 0, std::optional<int64_t> deleted_at = std::nullopt) {
    const std::string id = new_id();
    sql("INSERT INTO notes(id,title,reminder_at,reminder_fired,repeat,created_at,updated_at,"
        "deleted_at) VALUES (?1,'t',?2,?3,?4,1,1,?5)",
        id, reminder_at, fired, repeat, deleted_at);
    return id;
  }
  // Calls notes_due_at directly so the test chooses the poll time instead of the clock.
  Json due_at(int64_t now) {
    auto db = app->db->lock();
    return notes_due_at(*db, now).value();
  }
};

TEST_F(NotesTest, SaveNewAndEdit) {
  const std::string body = "<b onclick=\"x()\">Hi</b><script>bad()</script>";
  const std::string id = save({{"title", "Plan"},
                               {"body", body},
                               {"pinned", true},
                               {"reminder_at", 1'800'000'000'000LL},
                               {"repeat", "weekly"},
                               {"links", {{{"board_id", "b"}, {"item_id", "i"}, {"label", "L"}}}}});
  // The id is 36 characters long.
  EXPECT_EQ(id.size(), 36u);
  const Json n = note(id);
  EXPECT_EQ(n["title"], "Plan");
  EXPECT_EQ(n["body"], body);  // stored as given
  EXPECT_EQ(n["color"], "default");
  // The pin given on a create is ignored; a new note starts unpinned.
  EXPECT_EQ(n["pinned"], false);
  EXPECT_EQ(n["reminder_at"], 1'800'000'000'000LL);
  EXPECT_EQ(n["reminder_fired"], false);
  EXPECT_EQ(n["repeat"], "weekly");
  EXPECT_EQ(n["links"][0]["label"], "L");
  EXPECT_EQ(n["deleted_at"], nullptr);
  std::string keys;
  for (auto it = n.begin(); it != n.end(); ++it) keys += it.key() + ",";
  // The full set of keys a note record carries, in the order the object iterates them.
  EXPECT_EQ(keys,
            "body,color,created_at,deleted_at,id,links,pinned,pos,reminder_at,reminder_fired,"
            "repeat,title,updated_at,");

  // An edit sends every field: what is left out is cleared, the pin is never touched.
  ok("note_set_pin", {{"id", id}, {"pinned", true}});
  sql("UPDATE notes SET reminder_fired=1 WHERE id=?1", id);
  EXPECT_EQ(save({{"id", id}, {"title", "Plan 2"}, {"pinned", false}}), id);
  const Json e = note(id);
  EXPECT_EQ(e["title"], "Plan 2");
  EXPECT_EQ(e["body"], "");
  EXPECT_EQ(e["pinned"], true);
  EXPECT_EQ(e["reminder_at"], nullptr);
  EXPECT_EQ(e["reminder_fired"], false);
  EXPECT_EQ(e["repeat"], "");
  EXPECT_EQ(e["links"], Json::array());
}

TEST_F(NotesTest, SaveReadsLooseFields) {
  struct Case {
    const char* what;
    Json note;
    Json reminder_at;
    const char* repeat;
    const char* color;
  };
  // An unknown or wrongly cased repeat reads as none, a reminder time that is not a whole number
  // reads as none, and a colour that is not text reads as default.
  const Case cases[] = {
      {"capital D", {{"repeat", "Daily"}}, nullptr, "", "default"},
      {"unknown word", {{"repeat", "Never"}}, nullptr, "", "default"},
      {"fraction", {{"reminder_at", 1.5e12}}, nullptr, "", "default"},
      {"string time", {{"reminder_at", "1500000000000"}}, nullptr, "", "default"},
      {"colour kept", {{"color", "mint"}, {"repeat", "yearly"}}, nullptr, "yearly", "mint"},
      {"non-string colour", {{"color", 3}}, nullptr, "", "default"},
  };
  for (const Case& c : cases) {
    const Json n = note(save(c.note));
    EXPECT_EQ(n["reminder_at"], c.reminder_at) << c.what;
    EXPECT_EQ(n["repeat"], c.repeat) << c.what;
    EXPECT_EQ(n["color"], c.color) << c.what;
  }
  // A note that is not an object saves an empty note.
  const Json n = note(ok("note_save", {{"note", "text"}}).get<std::string>());
  EXPECT_EQ(n["title"], "");
  // A call with no note at all fails with a message that names the field.
  EXPECT_NE(err("note_save", Json::object()).find("note"), std::string::npos);
}

TEST_F(NotesTest, SavingAGoneNoteSaysSo) {
  const std::string id = save({{"title", "a"}});
  ok("note_delete", {{"id", id}});
  // Saving an id that is in the bin or unknown fails; it neither changes the note nor adds a row.
  EXPECT_EQ(err("note_save", {{"note", {{"id", id}, {"title", "b"}}}}),
            "That note no longer exists.");
  EXPECT_EQ(err("note_save", {{"note", {{"id", "nope"}, {"title", "b"}}}}),
            "That note no longer exists.");
  EXPECT_EQ(note(id)["title"], "a");
  EXPECT_EQ(rows("notes"), 1);
}

// A new note goes one place above the smallest pos of the live notes, with -1 for the first: a
// gets -1, then b gets -1 - 1 = -2.
TEST_F(NotesTest, NewNotesGoOnTop) {
  const std::string a = save({{"title", "a"}});
  const std::string b = save({{"title", "b"}});
  EXPECT_EQ(note(a)["pos"], -1.0);
  EXPECT_EQ(note(b)["pos"], -2.0);
  // Reorder sets each listed note's pos to its index in the list.
  ok("notes_reorder", {{"ids", {a, b}}});
  EXPECT_EQ(note(a)["pos"], 0.0);
  EXPECT_EQ(note(b)["pos"], 1.0);
  const std::string c = save({{"title", "c"}});
  // After the reorder the smallest live pos is 0, so c gets -1.
  EXPECT_EQ(note(c)["pos"], -1.0);
  // Deleted notes do not count for the top place.
  ok("note_delete", {{"id", c}});
  // c, in the bin, still holds -1; d also gets -1 because only live notes count, otherwise it
  // would get -2.
  EXPECT_EQ(note(save({{"title", "d"}}))["pos"], -1.0);
  // An empty id list succeeds.
  ok("notes_reorder", {{"ids", Json::array()}});
}

TEST_F(NotesTest, ListOrderAndRecords) {
  sql("INSERT INTO notes(id,pinned,pos,created_at,updated_at) VALUES "
      "('a',0,1,10,1),('b',1,5,10,1),('c',0,1,20,1),('d',0,0,5,1)");
  // Rows whose values are of the wrong kind are left out; bad links read as [].
  sql("INSERT INTO notes(id,pinned,pos,created_at,updated_at) VALUES ('bad','yes',0,1,1)");
  sql("INSERT INTO notes(id,links,created_at,updated_at,deleted_at) VALUES "
      "('x','not json',1,1,7),('y','[]',1,1,9)");
  std::string order;
  for (const Json& n : list()) order += n["id"].get<std::string>();
  // Pinned b first, then d at pos 0, then c and a, both at pos 1, with c, created at 20, ahead of
  // a, created at 10; 'bad' is absent because its pinned value is text.
  EXPECT_EQ(order, "bdca");
  const Json bin = ok("notes_list_deleted");
  ASSERT_EQ(bin.size(), 2u);
  // The bin lists y, deleted at 9, before x, deleted at 7.
  EXPECT_EQ(bin[0]["id"], "y");
  EXPECT_EQ(bin[0]["links"], Json::array());
  EXPECT_EQ(bin[1]["links"], Json::array());
  EXPECT_EQ(bin[1]["deleted_at"], 7);
  EXPECT_EQ(list()[0]["pinned"], true);
}

TEST_F(NotesTest, RecycleBinAndPurge) {
  const std::string a = save({{"title", "a"}});
  const std::string b = save({{"title", "b"}});
  const std::string c = save({{"title", "c"}});
  const std::string live = save({{"title", "live"}});
  for (const auto& id : {a, b, c}) ok("note_delete", {{"id", id}});
  ok("note_restore", {{"id", c}});
  // Purge only removes notes in the bin, so naming a live note removes nothing and returns 0.
  EXPECT_EQ(ok("notes_purge", {{"id", live}}), 0);
  EXPECT_EQ(ok("notes_purge", {{"id", a}}), 1);
  // Putting the live note in the bin leaves b and it there, so a purge without an id removes 2 and
  // leaves only the restored c.
  sql("UPDATE notes SET deleted_at=5 WHERE id=?1", live);
  EXPECT_EQ(ok("notes_purge"), 2);
  EXPECT_EQ(rows("notes"), 1);
  EXPECT_EQ(list()[0]["id"], c);
  // Unknown ids change nothing and succeed.
  ok("note_delete", {{"id", "nope"}});
  ok("note_set_pin", {{"id", "nope"}, {"pinned", false}});
}

TEST_F(NotesTest, DueRemindersAtOnePoll) {
  ZoneGuard zone("UTC");
  const int64_t now = utc(2026, 12, 14, 12);
  struct Case {
    const char* what;
    std::optional<int64_t> at;
    const char* repeat;
    int64_t fired;
    std::optional<int64_t> deleted;
    bool returned;
    std::optional<int64_t> next;  // the reminder afterwards
    int64_t fired_after;
  };
  // A poll returns a reminder only when it falls due within 90,000 ms up to now, inclusive at both
  // ends; older ones are not returned, but a one-off is still marked fired and a repeat still
  // moves on.
  const Case cases[] = {
      {"once, 10 s ago", now - 10'000, "", 0, {}, true, now - 10'000, 1},
      {"once, 2 min ago", now - 2 * kMin, "", 0, {}, false, now - 2 * kMin, 1},
      {"once, exactly 90,000 ms ago", now - 90'000, "", 0, {}, true, now - 90'000, 1},
      {"once, 90,001 ms ago", now - 90'001, "", 0, {}, false, now - 90'001, 1},
      {"once, due right now", now, "", 0, {}, true, now, 1},
      {"daily, a minute ago", now - kMin, "daily", 0, {}, true, now - kMin + kDayMs, 0},
      {"daily, three days ago",
       utc(2026, 12, 11, 9),
       "daily",
       0,
       {},
       false,
       utc(2026, 12, 15, 9),
       0},
      {"weekdays, Saturday two days ago",
       utc(2026, 12, 12, 9),
       "weekdays",
       0,
       {},
       false,
       utc(2026, 12, 15, 9),
       0},
      {"daily from 1970", 0, "daily", 0, {}, false, 0, 1},
      {"in the future", now + 1, "daily", 0, {}, false, now + 1, 0},
      {"already fired", now - 1000, "", 1, {}, false, now - 1000, 1},
      {"in the recycle bin", now - 1000, "daily", 0, 5, false, now - 1000, 0},
      {"no reminder", std::nullopt, "daily", 0, {}, false, std::nullopt, 0},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) ids.push_back(raw(c.at, c.repeat, c.fired, c.deleted));

  const Json due = due_at(now);
  std::vector<std::string> returned;
  for (const Json& n : due) {
    returned.push_back(n["id"]);
    // A returned entry shows reminder_fired as false, whatever the row holds afterwards.
    EXPECT_EQ(n["reminder_fired"], false);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const bool was_returned = std::find(returned.begin(), returned.end(), ids[i]) != returned.end();
    EXPECT_EQ(was_returned, c.returned) << c.what;
    EXPECT_EQ(int_of("SELECT reminder_at FROM notes WHERE id=?1", ids[i]), c.next) << c.what;
    EXPECT_EQ(int_of("SELECT reminder_fired FROM notes WHERE id=?1", ids[i]), c.fired_after)
        << c.what;
  }
  // Returned in reminder order, each with the time that fell due.
  ASSERT_EQ(due.size(), 4u);
  EXPECT_EQ(due[0]["reminder_at"], now - 90'000);
  EXPECT_EQ(due[1]["reminder_at"], now - kMin);
  EXPECT_EQ(due[3]["reminder_at"], now);
  // Each occurrence is returned once.
  EXPECT_EQ(due_at(now).size(), 0u);
}

TEST_F(NotesTest, FailuresMidway) {
  // A due note whose update fails: the notes handled before it stay handled.
  const int64_t now = now_ms();
  const std::string a = raw(now - 2000);
  const std::string b = raw(now - 1000);
  // The trigger aborts any update of note b, so the poll fails when it reaches b.
  sql("CREATE TRIGGER boom BEFORE UPDATE ON notes WHEN old.id = '" + b +
      "' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  EXPECT_EQ(err("notes_due"), "boom");
  // a, due earlier, was handled before b failed and stays fired, so each note is kept on its own
  // rather than in one transaction for the poll.
  EXPECT_EQ(int_of("SELECT reminder_fired FROM notes WHERE id=?1", a), 1);
  EXPECT_EQ(int_of("SELECT reminder_fired FROM notes WHERE id=?1", b), 0);

  // A reorder that fails rolls back as a whole.
  const std::string c = raw(std::nullopt);
  sql("UPDATE notes SET pos=5 WHERE id=?1", c);
  // c is updated before b fails, and its pos staying at 5 shows the whole reorder was rolled back.
  EXPECT_EQ(err("notes_reorder", {{"ids", {c, b}}}), "boom");
  EXPECT_EQ(one("SELECT pos FROM notes WHERE id=?1", c), 5.0);
}

TEST_F(NotesTest, DueInsideACallersTransactionIsTheCallersToKeep) {
  // A server runs the poll inside its request's transaction: the claim joins it, and a
  // rollback of that transaction leaves the reminder due.
  const int64_t now = now_ms();
  const std::string id = raw(now - 1000);
  {
    auto db = app->db->lock();
    db->exec("BEGIN IMMEDIATE");
    const Json due = notes_due_at(*db, now).value();
    ASSERT_EQ(due.size(), 1u);
    // The poll did not commit the caller's transaction.
    EXPECT_TRUE(db->in_transaction());
    db->exec("ROLLBACK");
  }
  EXPECT_EQ(int_of("SELECT reminder_fired FROM notes WHERE id=?1", id), 0);
  // After the rollback the reminder is still due, and a poll outside any transaction returns it
  // and keeps the fired mark.
  EXPECT_EQ(due_at(now).size(), 1u);
  EXPECT_EQ(int_of("SELECT reminder_fired FROM notes WHERE id=?1", id), 1);
}

TEST_F(NotesTest, SavingRearmsAFiredReminder) {
  const int64_t past = now_ms() - 5000;
  const std::string id = save({{"title", "call"}, {"reminder_at", past}});
  const Json first = ok("notes_due");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["id"], id);
  EXPECT_EQ(ok("notes_due").size(), 0u);
  EXPECT_EQ(note(id)["reminder_fired"], true);
  // Saving again with the same time clears the fired mark, so the reminder is returned once more.
  save({{"id", id}, {"title", "call"}, {"reminder_at", past}});
  EXPECT_EQ(ok("notes_due").size(), 1u);
}

TEST_F(NotesTest, MonthlyReminderThroughLondonSpringGap) {
  ZoneGuard zone("Europe/London");
  // 01:30 on 28 March 2027 does not exist in London; the reminder rings at 02:00 BST and goes
  // on monthly.
  const std::string id = raw(utc(2027, 2, 28, 1, 30), "monthly");
  // Times are UTC; London is on GMT in February and on BST, one hour ahead, in March, April and
  // May.
  const struct {
    int64_t poll;
    int64_t rings_at;
    int64_t next;
  } polls[] = {
      {utc(2027, 2, 28, 1, 31), utc(2027, 2, 28, 1, 30), utc(2027, 3, 28, 1)},
      {utc(2027, 3, 28, 1, 0) + 5000, utc(2027, 3, 28, 1), utc(2027, 4, 28, 1)},
      {utc(2027, 4, 28, 1, 1), utc(2027, 4, 28, 1), utc(2027, 5, 28, 1)},
  };
  for (const auto& p : polls) {
    const Json due = due_at(p.poll);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0]["reminder_at"], p.rings_at);
    EXPECT_EQ(int_of("SELECT reminder_at FROM notes WHERE id=?1", id), p.next);
    // A repeating reminder is moved on rather than marked fired.
    EXPECT_EQ(int_of("SELECT reminder_fired FROM notes WHERE id=?1", id), 0);
  }
}

}  // namespace
}  // namespace velora::testing
