// People, rates, time entries, and removing or erasing a person.
#include <string>

#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class PeopleTest : public BoardFixture {
 protected:
  // A board with one people column and one item, for cells and time entries.
  void SetUp() override {
    b = board();
    people_col = column(b, "Owner", "people");
    text_col = column(b, "Notes", "text");
    it = item(b);
  }
  // Upserts under a caller-chosen id and returns the id the command answers.
  std::string person(const std::string& id, const std::string& name,
                     const std::string& email = "") {
    return ok("upsert_person", {{"id", id}, {"name", name}, {"email", email}}).get<std::string>();
  }
  // Each call makes a new item, so every people cell a test writes sits on its own row and can be
  // checked separately.
  std::string people_cell(const std::string& value) {
    const std::string i = item(b);
    cell(i, people_col, value);
    return i;
  }
  OptStr cell_of(const std::string& i, const std::string& col) {
    return text_of("SELECT value FROM cells WHERE item_id=?1 AND column_id=?2", i, col);
  }
  // Inserted by SQL rather than by a command, so the row can name any person id, including one
  // with no people row.
  void time_entry(const std::string& person_id) {
    sql("INSERT INTO time_entries(id,item_id,person_id,started,stopped,seconds) VALUES "
        "(?1,?2,?3,0,1000,1)",
        new_id(), it, person_id);
  }

  std::string b, people_col, text_col, it;
};

TEST_F(PeopleTest, UpsertPerson) {
  // With no id given, the command draws a 36-character one and builds the avatar from the name's
  // initials: Ada Lovelace gives AL.
  const std::string id = ok("upsert_person", {{"name", "Ada Lovelace"}}).get<std::string>();
  EXPECT_EQ(id.size(), 36u);
  const auto row = [&](const char* col) {
    return text_of(std::string("SELECT ") + col + " FROM people WHERE id=?1", id);
  };
  EXPECT_EQ(row("avatar"), "AL");
  EXPECT_EQ(row("color"), "#6C5CE7");
  EXPECT_EQ(row("tz"), "Europe/London");
  EXPECT_EQ(row("capacity_hours"), "40.0");
  EXPECT_EQ(row("board_id"), std::nullopt);

  ok("upsert_person", {{"id", id},
                       {"name", "Ada"},
                       {"email", "ada@x.org"},
                       {"color", "#111111"},
                       {"tz", "UTC"},
                       {"capacityHours", 30.5},
                       {"boardId", b}});
  // The rate is set apart from upsert_person, and the name-only upsert below must not reset it.
  ok("set_person_rate", {{"personId", id}, {"rate", 85.5}});
  EXPECT_EQ(row("capacity_hours"), "30.5");
  EXPECT_EQ(row("board_id"), std::nullopt);  // the board of the first insert stays
  // Only the name again: the other fields go back to their defaults; avatar and rate stay.
  ok("upsert_person", {{"id", id}, {"name", "Countess"}});
  EXPECT_EQ(row("name"), "Countess");
  EXPECT_EQ(row("avatar"), "AL");
  EXPECT_EQ(row("email"), "");
  EXPECT_EQ(row("color"), "#6C5CE7");
  EXPECT_EQ(row("tz"), "Europe/London");
  EXPECT_EQ(row("capacity_hours"), "40.0");
  EXPECT_EQ(row("rate"), "85.5");
  ok("set_person_rate", {{"personId", id}, {"rate", 0}});
  EXPECT_EQ(row("rate"), "0.0");

  // A caller-chosen id, the empty one included.
  EXPECT_EQ(ok("upsert_person", {{"id", ""}, {"name", "  x  y z "}, {"boardId", b}}), "");
  EXPECT_EQ(text_of("SELECT avatar || '|' || board_id FROM people WHERE id=''"), "XY|" + b);
  // A rate for an id with no person row must still succeed.
  ok("set_person_rate", {{"personId", "nobody"}, {"rate", 1}});
}

TEST_F(PeopleTest, NegativeCapacityRefused) {
  const std::string id = person("p1", "Ada");
  // The refused upsert changes nothing, so the capacity stays at its 40.0 default, while zero
  // itself is accepted below.
  EXPECT_EQ(err("upsert_person", {{"id", id}, {"name", "Ada"}, {"capacityHours", -5}}),
            "Weekly capacity cannot be below zero.");
  EXPECT_EQ(text_of("SELECT capacity_hours FROM people WHERE id=?1", id), "40.0");
  ok("upsert_person", {{"id", id}, {"name", "Ada"}, {"capacityHours", 0}});
  EXPECT_EQ(text_of("SELECT capacity_hours FROM people WHERE id=?1", id), "0.0");
}

TEST_F(PeopleTest, LogTime) {
  const int64_t before = now_ms();
  // With no personId, the entry is logged unassigned.
  EXPECT_EQ(ok("log_time", {{"itemId", it}, {"seconds", 3600}, {"note", "call"}}), nullptr);
  const int64_t after = now_ms();
  EXPECT_EQ(rows("time_entries WHERE person_id IS NULL AND seconds=3600 AND note='call'"), 1);
  const int64_t started = *int_of("SELECT started FROM time_entries");
  const int64_t stopped = *int_of("SELECT stopped FROM time_entries");
  // started lies seconds times 1000 before stopped, so the gap is the hour plus at most the time
  // the call took. The lower bound on started rules out a start taken before the call began.
  EXPECT_GE(stopped - started, 3'600'000);
  EXPECT_LE(stopped - started, 3'600'000 + (after - before));
  EXPECT_GE(started, before - 3'600'000);

  EXPECT_EQ(err("log_time", {{"itemId", "nope"}, {"seconds", 1}}), "FOREIGN KEY constraint failed");
  EXPECT_NE(err("log_time", {{"itemId", it}, {"seconds", 1.5}}).find("seconds"), std::string::npos);
  // INT64_MAX/10 seconds times 1000 exceeds INT64_MAX, so it cannot become millisecond timestamps
  // like started and stopped; the call is refused.
  EXPECT_EQ(err("log_time", {{"itemId", it}, {"seconds", INT64_MAX / 10}}),
            "That much time cannot be logged.");
  // None of the three refused calls added a row.
  EXPECT_EQ(rows("time_entries"), 1);
}

TEST_F(PeopleTest, DeleteKeepsTimeUnassigned) {
  person("p1", "Pat Smith");
  const std::string both = people_cell(R"({"ids":["p1","p2"]})");
  // p10 begins with p1, so keeping it shows ids are matched whole, not by prefix.
  const std::string other = people_cell(R"({"ids":["p10"]})");
  time_entry("p1");
  // Deletion writes nothing to the activity log, so this count must hold afterwards.
  const int64_t audits = rows("audit");
  ok("delete_person", {{"id", "p1"}});
  EXPECT_EQ(cell_of(both, people_col), R"({"ids":["p2"]})");
  EXPECT_EQ(cell_of(other, people_col), R"({"ids":["p10"]})");
  // The removed person's time stays, with person_id set to null.
  EXPECT_EQ(rows("time_entries WHERE person_id IS NULL"), 1);
  EXPECT_EQ(rows("people"), 0);
  EXPECT_EQ(rows("audit"), audits);
  // Deleting an id with no people row also succeeds.
  ok("delete_person", {{"id", "nobody"}});
}

TEST_F(PeopleTest, EraseRemovesEveryTrace) {
  person("p1", "Ann", "ann@example.com");
  person("p2", "Bob");
  const std::string both = people_cell(R"({"ids":["p1","p2","p1"]})");
  const std::string other = people_cell(R"({"ids":["p10"]})");
  cell(other, text_col, "p1 in a text column");
  time_entry("p1");
  time_entry("p2");
  struct Row {
    const char* entity;
    const char* entity_id;
    OptStr before;
    OptStr after;
    bool erased;
  };
  // Rows marked erased mention p1 by id in a people value, by name in any letter case or as a
  // possessive, or by e-mail. Planning and Anna hold the name's letters inside a longer word and
  // stay, as do the rows about p2 and Bob.
  const Row rows_[] = {
      {"person", "p1", std::nullopt, std::nullopt, true},
      {"item", "i1", std::nullopt, std::string(R"({"ids":["p1"]})"), true},
      {"item", "i2", std::string("Assigned to Ann"), std::nullopt, true},
      {"item", "i3", std::nullopt, std::string("ann's review"), true},
      {"item", "i4", std::string("mail ann@example.com"), std::nullopt, true},
      {"item", "i5", std::nullopt, std::string("Planning"), false},
      {"item", "i6", std::nullopt, std::string("Anna"), false},
      {"item", "i7", std::string("Bob"), std::nullopt, false},
      {"person", "p2", std::nullopt, std::nullopt, false},
  };
  std::vector<int64_t> ids;
  for (const Row& r : rows_)
    ids.push_back(audit(b, r.entity, r.entity_id, "update", std::nullopt, r.before, r.after));

  const Json res = ok("erase_person", {{"id", "p1"}});
  // Five audit rows go, one for each row marked erased. One cell is rewritten, and both copies of
  // p1 in it are dropped.
  EXPECT_EQ(dump(res), R"({"audit_entries":5,"cells_scrubbed":1,"person_removed":1})");
  for (size_t i = 0; i < std::size(rows_); ++i) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE id=?1", ids[i]), rows_[i].erased ? 0 : 1)
        << rows_[i].entity_id;
  }
  EXPECT_EQ(cell_of(both, people_col), R"({"ids":["p2"]})");
  EXPECT_EQ(cell_of(other, people_col), R"({"ids":["p10"]})");
  // Free text in a text column is not scrubbed, even when it holds the id.
  EXPECT_EQ(cell_of(other, text_col), "p1 in a text column");
  // Erasure, unlike deletion, removes p1's time entry; p2's stays.
  EXPECT_EQ(rows("time_entries"), 1);
  EXPECT_EQ(rows("people"), 1);
}

TEST_F(PeopleTest, FailedStatements) {
  person("p1", "Pat Smith");
  const std::string c = people_cell(R"({"ids":["p1"]})");
  time_entry("p1");
  // These triggers make every delete on time_entries and on people abort with a known message.
  sql("CREATE TRIGGER keep BEFORE DELETE ON time_entries BEGIN SELECT RAISE(ABORT, 'kept'); END");
  sql("CREATE TRIGGER hold BEFORE DELETE ON people BEGIN SELECT RAISE(ABORT, 'held'); END");
  // Removal is all or nothing.
  EXPECT_EQ(err("delete_person", {{"id", "p1"}}), "held");
  EXPECT_EQ(cell_of(c, people_col), R"({"ids":["p1"]})");
  EXPECT_EQ(rows("time_entries WHERE person_id='p1'"), 1);
  // Erasure goes on past the statements that fail and counts them as nothing removed.
  EXPECT_EQ(dump(ok("erase_person", {{"id", "p1"}})),
            R"({"audit_entries":0,"cells_scrubbed":1,"person_removed":0})");
  // The cell is scrubbed while the aborted deletes leave the person and the time entry, so
  // person_removed is 0. Removing the only id leaves an empty list in the cell.
  EXPECT_EQ(cell_of(c, people_col), R"({"ids":[]})");
}

TEST_F(PeopleTest, EraseThresholdsAndSpecials) {
  struct Case {
    const char* what;
    const char* id;
    const char* name;
    const char* email;
    const char* text;
    bool erased;
  };
  // Names shorter than three characters after trimming, and e-mails shorter than five, are not
  // searched. Length counts characters, not bytes: Zoë at four bytes qualifies, and 李明 at six does
  // not. Underscores are matched literally, in names and in ids.
  const Case cases[] = {
      {"a two-letter name is not searched", "q1", "Al", "", "Al did it", false},
      {"three characters are, even when they are two bytes each", "q2", "Zoë", "", "Zoë did it",
       true},
      {"a name is trimmed before it is counted", "q3", "  Al ", "", "Al did it", false},
      {"LIKE specials in a name are literal", "q4", "A_n", "", "Ann did it", false},
      {"the name itself with its special", "q5", "A_n", "", "A_n did it", true},
      {"a four-character e-mail is not searched", "q6", "Xy", "a@bc", "a@bc", false},
      {"a five-character e-mail is", "q7", "Xy", "a@b.c", "to a@b.c", true},
      {"LIKE specials in an id are literal", "p_1", "Xy", "", "pX1 done", false},
      {"two characters of three bytes each are not searched", "q8", "李明", "", "李明 did it",
       false},
  };
  for (const Case& c : cases) {
    person(c.id, c.name, c.email);
    // Each case checks only its own audit row by id, so rows kept by earlier cases do not disturb
    // the count.
    const int64_t row = audit(b, "item", "i", "update", std::nullopt, std::string(c.text));
    ok("erase_person", {{"id", c.id}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE id=?1", row), c.erased ? 0 : 1) << c.what;
  }

  // Empty and whitespace-only ids are refused with the same message.
  for (const char* id : {"", "   ", "\t\n"}) {
    EXPECT_EQ(err("erase_person", {{"id", id}}), "No person was specified.");
  }
  // An id that names no person still leaves cells and the activity log.
  const std::string i = people_cell(R"({"ids":["ghost","p2"]})");
  audit(b, "person", "ghost", "update");
  // ghost has no people row, yet its id is scrubbed from the cell and its one audit row removed;
  // person_removed reports 0.
  EXPECT_EQ(dump(ok("erase_person", {{"id", "ghost"}})),
            R"({"audit_entries":1,"cells_scrubbed":1,"person_removed":0})");
  EXPECT_EQ(cell_of(i, people_col), R"({"ids":["p2"]})");
}

}  // namespace
}  // namespace velora::testing
