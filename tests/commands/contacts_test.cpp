// Project contacts: adding, editing, order and deleting, with their activity rows.
#include <string>

#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class ContactsTest : public BoardFixture {
 protected:
  // Each test gets a fresh board b.
  void SetUp() override { b = board(); }
  Json contacts(const std::string& board_id) {
    return ok("list_contacts", {{"boardId", board_id}});
  }
  std::string b;
};

TEST_F(ContactsTest, AddEditDelete) {
  const std::string a = ok("upsert_contact", {{"boardId", b},
                                              {"name", " Dee "},
                                              {"role", "Buyer"},
                                              {"company", "Acme"},
                                              {"email", "dee@acme.test"},
                                              {"phone", "+44 1"},
                                              {"notes", "Mornings"}})
                            .get<std::string>();
  const std::string c2 = ok("upsert_contact", {{"boardId", b}, {"name", "Eli"}}).get<std::string>();
  const std::string other = board();
  ok("upsert_contact", {{"boardId", other}, {"name", "Fay"}});
  Json list = contacts(b);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], " Dee ");  // stored as sent
  // Positions are counted per board from 1.0. The second contact gets 2.0, and the first contact
  // on the other board gets 1.0 again.
  EXPECT_EQ(list[0]["pos"], 1.0);
  EXPECT_EQ(list[1]["pos"], 2.0);
  EXPECT_EQ(contacts(other)[0]["pos"], 1.0);
  std::string keys;
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys += it.key() + ",";
  // Each listed contact carries exactly these nine fields.
  EXPECT_EQ(keys, "company,created_at,email,id,name,notes,phone,pos,role,");
  // A create is logged with the contact's name as after.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity='contact' AND action='create' AND "
                  "board_id=?1 AND after='Eli'",
                  b),
            1);

  // An edit with only the name empties the other texts and keeps the place.
  const Json before = list[0];
  // Editing answers the same id it was given.
  EXPECT_EQ(ok("upsert_contact", {{"boardId", b}, {"id", a}, {"name", "Dee Ray"}}), a);
  list = contacts(b);
  EXPECT_EQ(list[0]["name"], "Dee Ray");
  for (const char* k : {"role", "company", "email", "phone", "notes"}) EXPECT_EQ(list[0][k], "");
  EXPECT_EQ(list[0]["pos"], before["pos"]);
  EXPECT_EQ(list[0]["created_at"], before["created_at"]);
  EXPECT_EQ(rows("audit WHERE entity='contact' AND action='update' AND after='Dee Ray'"), 1);

  ok("delete_contact", {{"id", c2}});
  EXPECT_EQ(contacts(b).size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action='delete' AND board_id=?1", b), 1);
  // Deleting an unknown id still succeeds and logs a delete with no board.
  ok("delete_contact", {{"id", "nope"}});
  EXPECT_EQ(rows("audit WHERE action='delete' AND entity_id='nope' AND board_id IS NULL"), 1);
}

TEST_F(ContactsTest, SavingAGoneContactSaysSo) {
  const int64_t audits = rows("audit");
  // An empty string and an unknown id both count as an id naming no contact. The save is refused,
  // with nothing written or logged.
  for (const char* id : {"", "gone"}) {
    EXPECT_EQ(err("upsert_contact", {{"boardId", b}, {"id", id}, {"name", "x"}}),
              "That contact no longer exists.");
  }
  EXPECT_EQ(rows("contacts"), 0);
  EXPECT_EQ(rows("audit"), audits);
  // A null id is no id: it adds.
  EXPECT_EQ(ok("upsert_contact", {{"boardId", b}, {"id", nullptr}, {"name", "x"}})
                .get<std::string>()
                .size(),
            36u);
}

TEST_F(ContactsTest, AnUnreadableRowFailsTheList) {
  // Ordering is by pos, then created_at. c (pos 1, created 2) comes first, then b (pos 1, created
  // 5), then a (pos 2), giving cba.
  sql("INSERT INTO contacts(id,board_id,name,pos,created_at) VALUES ('a',?1,'A',2,1),"
      "('b',?1,'B',1,5),('c',?1,'C',1,2)",
      b);
  std::string order;
  for (const Json& c : contacts(b)) order += c["id"].get<std::string>();
  EXPECT_EQ(order, "cba");
  // A blob in a text column makes the row unreadable, and the whole list fails instead of skipping
  // that row.
  sql("UPDATE contacts SET role=x'00' WHERE id='a'");
  EXPECT_NE(err("list_contacts", {{"boardId", b}}).find("Invalid column type"), std::string::npos);
}

}  // namespace
}  // namespace velora::testing
