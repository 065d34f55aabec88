/*
 * Tests cost_rollup and set_board_budget: time entry seconds are summed into hours per group and
 * per person, priced at each person's rate, and set against the board's budget. CostTest holds one
 * board. entry() inserts a time entry directly, with its person (or none) and its seconds, and
 * rollup() fetches the command's answer.
 */
#include "commands/board_fixture.h"

namespace velora::testing {
namespace {

class CostTest : public BoardFixture {
 protected:
  CostTest() : board_id(board()) {}
  // started and stopped are both 0, so only seconds feeds the sums.
  void entry(const std::string& item_id, const OptStr& person, int64_t seconds) {
    sql("INSERT INTO time_entries(id,item_id,person_id,started,stopped,seconds) VALUES "
        "(?1,?2,?3,0,0,?4)",
        new_id(), item_id, person, seconds);
  }
  Json rollup(const std::string& id) { return ok("cost_rollup", {{"boardId", id}}); }
  std::string board_id;
};

TEST_F(CostTest, PricesLoggedTimePerPersonAndPerGroup) {
  // Groups by position: Build before Design; items without a group come first of all.
  const std::string design = group(board_id, "Design", 2);
  const std::string build = group(board_id, "Build", 1);
  const std::string d = item(board_id, {.group = design});
  const std::string b = item(board_id, {.group = build});
  const std::string n = item(board_id);
  const std::string binned = item(board_id, {.group = design, .deleted_at = 5});
  sql("INSERT INTO people(id,name,rate) VALUES ('p-ann','Ann',40), ('p-bob','Bob',10.5)");
  entry(d, "p-ann", 5400);       // 1.5 h at 40: 60
  entry(b, "p-bob", 3600);       // 1 h at 10.5
  entry(n, std::nullopt, 1800);  // no person: hours, no cost
  entry(b, "p-gone", 7200);      // a person no longer there
  entry(binned, "p-ann", 3600);  // in the recycle bin: not counted
  ok("set_board_budget", {{"boardId", board_id}, {"budget", 100}, {"currency", "EUR"}});

  // Build's 3.0 hours are Bob's 1 plus the missing person's 2, but only Bob's 10.5 is costed.
  // Unassigned appears twice, once for the entry with no person and once for p-gone, both at rate
  // 0. Totals are 1.5 + 1 + 0.5 + 2 = 5.0 hours and 60 + 10.5 = 70.5 cost. So remaining is 100 -
  // 70.5 = 29.5, and used_pct is 70.5 / 100 * 100 = 70.5.
  EXPECT_EQ(dump(rollup(board_id)),
            R"({"board_id":")" + board_id + R"(","budget":100.0,"by_group":[)" +
                R"({"cost":0.0,"group_id":"","hours":0.5,"title":"No group"},)" +
                R"({"cost":10.5,"group_id":")" + build + R"(","hours":3.0,"title":"Build"},)" +
                R"({"cost":60.0,"group_id":")" + design + R"(","hours":1.5,"title":"Design"}],)" +
                R"("by_person":[)" +
                R"({"cost":0.0,"hours":0.5,"name":"Unassigned","person_id":"","rate":0.0},)" +
                R"({"cost":60.0,"hours":1.5,"name":"Ann","person_id":"p-ann","rate":40.0},)" +
                R"({"cost":10.5,"hours":1.0,"name":"Bob","person_id":"p-bob","rate":10.5},)" +
                R"({"cost":0.0,"hours":2.0,"name":"Unassigned","person_id":"","rate":0.0}],)" +
                R"("currency":"EUR","remaining":29.5,"total_cost":70.5,"total_hours":5.0,)" +
                R"("used_pct":70.5})");

  // The same costs against other budgets: nothing is capped.
  struct Case {
    double budget;
    double remaining;
    double used_pct;
  };
  // A budget of 0 or below gives used_pct 0, while remaining still subtracts: 0 - 70.5 = -70.5. A
  // budget of 50 gives 141 percent.
  const Case cases[] = {{0, -70.5, 0}, {50, -20.5, 141}, {-10, -80.5, 0}, {141, 70.5, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    ok("set_board_budget", {{"boardId", board_id}, {"budget", c.budget}});
    const Json r = rollup(board_id);
    EXPECT_DOUBLE_EQ(r["remaining"].get<double>(), c.remaining);
    EXPECT_DOUBLE_EQ(r["used_pct"].get<double>(), c.used_pct);
    EXPECT_EQ(r["currency"], "GBP");  // no currency given: back to GBP
  }
}

TEST_F(CostTest, EmptyBoardsMissingBoardsAndBudgetArguments) {
  // An empty currency is stored as sent, not replaced by GBP.
  ok("set_board_budget", {{"boardId", board_id}, {"budget", 2500.75}, {"currency", ""}});
  // An item with no time entries adds no group or person rows.
  item(board_id);
  EXPECT_EQ(dump(rollup(board_id)),
            R"({"board_id":")" + board_id +
                R"(","budget":2500.75,"by_group":[],"by_person":[],"currency":"",)"
                R"("remaining":2500.75,"total_cost":0.0,"total_hours":0.0,"used_pct":0.0})");

  // An unknown board answers null and changes no board. Its rollup is all zeros with GBP.
  EXPECT_EQ(ok("set_board_budget", {{"boardId", "no-such-board"}, {"budget", 5}}), nullptr);
  EXPECT_EQ(rows("boards WHERE budget = 5"), 0);
  EXPECT_EQ(
      dump(rollup("no-such-board")),
      R"({"board_id":"no-such-board","budget":0.0,"by_group":[],"by_person":[],)"
      R"("currency":"GBP","remaining":0.0,"total_cost":0.0,"total_hours":0.0,"used_pct":0.0})");

  // Refused before anything is written.
  EXPECT_FALSE(call("set_board_budget", {{"boardId", board_id}, {"budget", "10"}}).ok());
  EXPECT_FALSE(call("set_board_budget", {{"boardId", board_id}}).ok());
  EXPECT_FALSE(
      call("set_board_budget", {{"boardId", board_id}, {"budget", 1}, {"currency", 3}}).ok());
  EXPECT_EQ(rollup(board_id)["budget"], 2500.75);
}

}  // namespace
}  // namespace velora::testing
