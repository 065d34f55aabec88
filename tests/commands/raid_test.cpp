// The RAID log: entries with their scores, the update trail and the activity rows.
#include <string>
#include <vector>

#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

// Every entry goes to board b, created afresh for each test in SetUp.
class RaidTest : public BoardFixture {
 protected:
  void SetUp() override { b = board(); }
  // Builds upsert_raid arguments for a risk titled "Supplier late" on b; each key of extra
  // replaces or adds to these, e.g. {"kind","issue"} changes the kind.
  Json entry_args(const Json& extra = Json::object()) {
    Json a = {{"boardId", b}, {"kind", "risk"}, {"title", "Supplier late"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
    return a;
  }
  std::string add(const Json& extra = Json::object()) {
    // upsert_raid returns the entry's id.
    return ok("upsert_raid", entry_args(extra)).get<std::string>();
  }
  // Looks the entry up in list_raid for b and gives null when no listed entry has that id.
  Json entry(const std::string& id) {
    for (const Json& e : ok("list_raid", {{"boardId", b}})) {
      if (e["id"] == id) return e;
    }
    return nullptr;
  }
  Json trail(const std::string& id) { return ok("list_raid_updates", {{"raidId", id}}); }
  std::string b;
};

TEST_F(RaidTest, NewEntriesAndScores) {
  const std::string id =
      add({{"description", "d"}, {"owner", "Kim"}, {"due", 1'700'000'000'000LL}});
  const Json e = entry(id);
  EXPECT_EQ(e["kind"], "risk");
  // Fields not given get defaults: status open, impact and likelihood 3, mitigation empty.
  EXPECT_EQ(e["status"], "open");
  EXPECT_EQ(e["impact"], 3);
  EXPECT_EQ(e["likelihood"], 3);
  EXPECT_EQ(e["mitigation"], "");
  EXPECT_EQ(e["due"], 1'700'000'000'000LL);
  EXPECT_EQ(e["pos"], 1.0);
  EXPECT_EQ(e["updates"], 0);
  EXPECT_EQ(e["last_update"], nullptr);
  EXPECT_EQ(e["created_at"], e["updated_at"]);
  // Joining the keys in iteration order checks the exact set of fields returned; the expected
  // string lists them alphabetically.
  std::string keys;
  for (auto it = e.begin(); it != e.end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys,
            "created_at,description,due,id,impact,kind,last_update,likelihood,mitigation,owner,"
            "pos,status,title,updated_at,updates,");
  EXPECT_EQ(rows("audit WHERE entity='raid' AND action='create' AND after='Supplier late'"), 1);
  // The create audit row carries both the entry's id and its board.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity_id=?1 AND board_id=?2", id, b), 1);

  struct Case {
    Json given;
    int64_t stored;
  };
  // Scores are clamped to 1..5 and default to 3 when null: 0 and -4 become 1, 9 becomes 5, 2 and 4
  // stay.
  const Case cases[] = {{0, 1}, {-4, 1}, {1, 1}, {2, 2}, {4, 4}, {5, 5}, {9, 5}, {nullptr, 3}};
  for (const Case& c : cases) {
    const Json e2 = entry(add({{"impact", c.given}, {"likelihood", c.given}}));
    EXPECT_EQ(e2["impact"], c.stored) << c.given;
    EXPECT_EQ(e2["likelihood"], c.stored) << c.given;
  }
  // A fractional score is refused with an error that names the field.
  EXPECT_NE(err("upsert_raid", entry_args({{"impact", 3.5}})).find("impact"), std::string::npos);

  // Position: the board's largest plus one; other boards do not count.
  const std::string other = board();
  // Positions 1, 2 and 7.5 on another board, so the next entry there gets 7.5 + 1 = 8.5.
  sql("INSERT INTO raid(id,board_id,title,pos,created_at,updated_at) VALUES "
      "('r1',?1,'a',1,1,1),('r2',?1,'b',2,1,1),('r3',?1,'c',7.5,1,1)",
      other);
  // An empty id counts as a new entry and gets a fresh 36-character id.
  const std::string next =
      ok("upsert_raid", {{"boardId", other}, {"id", ""}, {"kind", "issue"}, {"title", "t"}})
          .get<std::string>();
  EXPECT_EQ(next.size(), 36u);
  // The list is ordered by pos, so the new entry is the fourth.
  EXPECT_EQ(ok("list_raid", {{"boardId", other}})[3]["pos"], 8.5);
  EXPECT_EQ(ok("list_raid", {{"boardId", board()}}), Json::array());
}

TEST_F(RaidTest, EditsFileTheTrail) {
  const std::string id = add({{"mitigation", "Second source"}, {"status", "open"}});
  struct Step {
    const char* what;
    Json changes;
    std::vector<std::string> new_rows;  // kind:prev->body, oldest first
  };
  const Step steps[] = {
      {"both change: mitigation first",
       {{"mitigation", "Buffer stock"}, {"status", "mitigating"}},
       {"mitigation:Second source->Buffer stock", "status:open->mitigating"}},
      {"unchanged", {{"mitigation", "Buffer stock"}, {"status", "mitigating"}}, {}},
      {"status only",
       {{"mitigation", "Buffer stock"}, {"status", "closed"}},
       {"status:mitigating->closed"}},
      {"mitigation left out clears it", {{"status", "closed"}}, {"mitigation:Buffer stock->"}},
  };
  // seen is the trail length after the previous step, so each step must add exactly its new rows.
  size_t seen = 0;
  for (const Step& s : steps) {
    Json edit = entry_args(s.changes);
    edit["id"] = id;
    // The title changes on every save but files no trail row; only mitigation and status do.
    edit["title"] = "Renamed";
    EXPECT_EQ(ok("upsert_raid", edit), id);
    Json t = trail(id);
    ASSERT_EQ(t.size(), seen + s.new_rows.size()) << s.what;
    // The trail lists newest first.
    for (size_t k = 0; k < s.new_rows.size(); ++k) {
      // The trail is newest first, so the step's k-th oldest row sits at new_rows.size()-1-k: with
      // two new rows, mitigation is t[1] and status t[0].
      const Json& r = t[s.new_rows.size() - 1 - k];
      EXPECT_EQ(r["kind"].get<std::string>() + ":" + r["prev"].get<std::string>() + "->" +
                    r["body"].get<std::string>(),
                s.new_rows[k])
          << s.what;
      // Rows filed by edits have an empty author.
      EXPECT_EQ(r["author"], "") << s.what;
    }
    seen = t.size();
  }
  const Json e = entry(id);
  EXPECT_EQ(e["title"], "Renamed");
  EXPECT_EQ(e["pos"], 1.0);
  EXPECT_EQ(e["updates"], 4);
  // Each of the four saves writes one update audit, even the unchanged one.
  EXPECT_EQ(rows("audit WHERE entity='raid' AND action='update' AND after='Renamed'"), 4);
}

TEST_F(RaidTest, SavingAGoneEntrySaysSo) {
  const int64_t audits = rows("audit");
  // An unknown id is refused rather than created.
  EXPECT_EQ(err("upsert_raid", entry_args({{"id", "gone"}})), "That RAID entry no longer exists.");
  const std::string id = add();
  ok("delete_raid", {{"id", id}});
  EXPECT_EQ(err("upsert_raid", entry_args({{"id", id}})), "That RAID entry no longer exists.");
  EXPECT_EQ(err("add_raid_update", {{"raidId", id}, {"body", "x"}}),
            "That RAID entry no longer exists.");
  EXPECT_EQ(rows("raid"), 0);
  EXPECT_EQ(rows("raid_updates"), 0);
  EXPECT_EQ(rows("audit"), audits + 2);  // the create and the delete
  // A deleted entry's trail lists as empty rather than failing.
  EXPECT_EQ(trail(id), Json::array());
}

TEST_F(RaidTest, PostedUpdates) {
  const std::string id = add({{"status", "open"}});
  // An old updated_at makes the bump from the posted update visible.
  sql("UPDATE raid SET updated_at=5 WHERE id=?1", id);
  // An empty kind is stored as "note", and a status equal to the current one files no status row.
  const std::string note = ok("add_raid_update", {{"raidId", id},
                                                  {"body", "Called them"},
                                                  {"author", "Kim"},
                                                  {"kind", ""},
                                                  {"status", "open"}})
                               .get<std::string>();
  Json e = entry(id);
  EXPECT_EQ(e["updates"], 1);
  EXPECT_GT(e["updated_at"].get<int64_t>(), 5);
  // last_update is the time of the newest trail row.
  EXPECT_EQ(e["last_update"], trail(id)[0]["created_at"]);
  const Json t1 = trail(id);
  EXPECT_EQ(t1[0]["id"], note);
  EXPECT_EQ(t1[0]["kind"], "note");
  EXPECT_EQ(t1[0]["author"], "Kim");
  EXPECT_EQ(t1[0]["prev"], "");
  EXPECT_EQ(t1[0]["raid_id"], id);

  // A new status with a call files two rows, so the trail reads status, call, note from newest:
  // t2[0] status open->monitoring, t2[1] the call.
  ok("add_raid_update",
     {{"raidId", id}, {"body", "Escalated"}, {"kind", "call"}, {"status", "monitoring"}});
  const Json t2 = trail(id);
  ASSERT_EQ(t2.size(), 3u);
  EXPECT_EQ(t2[0]["kind"], "status");
  EXPECT_EQ(t2[0]["body"], "monitoring");
  EXPECT_EQ(t2[0]["prev"], "open");
  EXPECT_EQ(t2[1]["kind"], "call");
  EXPECT_EQ(entry(id)["status"], "monitoring");
  // A posted update takes its entry's board id.
  EXPECT_EQ(text_of("SELECT board_id FROM raid_updates WHERE id=?1", note), b);
  // One audit row with field 'updates' for each posted update.
  EXPECT_EQ(rows("audit WHERE entity='raid' AND field='updates'"), 2);

  // Deleting one update leaves the entry's time; deleting the entry takes the whole trail.
  const auto stamp = int_of("SELECT updated_at FROM raid WHERE id=?1", id);
  ok("delete_raid_update", {{"id", note}});
  // Deleting an update leaves the entry's updated_at as it was.
  EXPECT_EQ(int_of("SELECT updated_at FROM raid WHERE id=?1", id), stamp);
  EXPECT_EQ(trail(id).size(), 2u);
  ok("delete_raid", {{"id", id}});
  EXPECT_EQ(rows("raid_updates"), 0);
  // Deleting the entry writes one delete audit on b, with no separate rows for its updates.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action='delete' AND board_id=?1", b), 1);
  ok("delete_raid", {{"id", "nope"}});
  // Deleting an unknown id succeeds and is still audited, with no board.
  EXPECT_EQ(rows("audit WHERE action='delete' AND entity_id='nope' AND board_id IS NULL"), 1);
}

TEST_F(RaidTest, ListOrderSkipsUnreadableRows) {
  // Sorted by pos, then by created_at: tie1 (pos 1, created 3), tie2 (pos 1, created 9), late (pos
  // 2).
  sql("INSERT INTO raid(id,board_id,title,pos,created_at,updated_at) VALUES "
      "('late',?1,'a',2,1,1),('tie2',?1,'b',1,9,1),('tie1',?1,'c',1,3,1)",
      b);
  // bad has the text 'high' as impact and the lowest pos, yet the list leaves it out instead of
  // failing.
  sql("INSERT INTO raid(id,board_id,title,impact,pos,created_at,updated_at) VALUES "
      "('bad',?1,'d','high',0,1,1)",
      b);
  std::string order;
  for (const Json& e : ok("list_raid", {{"boardId", b}})) order += e["id"].get<std::string>() + ",";
  EXPECT_EQ(order, "tie1,tie2,late,");
}

}  // namespace
}  // namespace velora::testing
