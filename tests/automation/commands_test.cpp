// Keeping rules, and the two run commands.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "core/messages.h"

namespace velora::testing {
namespace {

// Tests the rule commands save_automation, toggle_automation and delete_automation, and the two
// run commands run_date_automations and time_run. The fixture makes one board in its constructor,
// and save fills in every field the caller leaves out, so each test names only what it checks. The
// tests show that a replacing save keeps the rule's board and its run figures. They show that
// enabled flags are stored as given but only 1 fires, that deleting a rule leaves its log, that
// each date occasion is taken once, and that a locked database makes the date run fail without
// recording anything.
class RuleCommandsTest : public AutomationTest {
 protected:
  // The board is made once here, so every test and every default filled in by save refers to the
  // same board.
  RuleCommandsTest() { b = board(); }
  // contains() only checks that a key is present, so a caller's null or odd value is kept and only
  // absent keys get defaults. This lets save({}) still send a complete save_automation request.
  Json save(Json args) {
    if (!args.contains("boardId")) args["boardId"] = b;
    for (const char* key : {"trigger", "conditions", "actions"}) {
      if (!args.contains(key)) args[key] = Json::array();
    }
    if (!args.contains("name")) args["name"] = "Rule";
    return ok("save_automation", args);
  }
  std::string b;
};

TEST_F(RuleCommandsTest, SaveCreatesOrReplacesKeepingBoardAndFigures) {
  // Two saves with no id each create a new rule, and the returned id is a 36-character text that
  // differs between calls.
  const std::string a = save({}).get<std::string>();
  const std::string a2 = save({}).get<std::string>();
  EXPECT_NE(a, a2);
  EXPECT_EQ(a.size(), 36u);
  EXPECT_EQ(save({{"id", "chosen"}}), "chosen");
  // A given id is used as it stands, even an empty one, rather than being taken as a request for a
  // new id.
  EXPECT_EQ(save({{"id", ""}}), "");  // an empty id is still an id

  const std::string other = board();
  // The run figures are set directly so the replacing save below can be shown to leave them alone.
  sql("UPDATE automations SET last_run=5, run_count=7 WHERE id=?1", a);
  // Here boardId names another board, yet the result still shows the first board: a replacing save
  // does not move the rule. Every other field is taken as given, even a string for conditions and
  // null for actions.
  save({{"id", a},
        {"boardId", other},
        {"name", "Renamed"},
        {"trigger", Json{{"on", "date_arrived"}, {"offset_days", -1}, {"column", "Due"}}},
        {"conditions", "odd"},
        {"actions", nullptr},
        {"enabled", 2}});
  // The expected text shows the trigger stored with its keys sorted (column, offset_days, on) and
  // conditions stored as the JSON string "odd". It also shows actions stored as null, enabled
  // stored as 2, and last_run 5 and run_count 7 kept.
  EXPECT_EQ(text_of("SELECT board_id || '|' || name || '|' || trigger || '|' || conditions || "
                    "'|' || actions || '|' || enabled || '|' || last_run || '|' || run_count "
                    "FROM automations WHERE id=?1",
                    a),
            b + "|Renamed|{\"column\":\"Due\",\"offset_days\":-1,\"on\":\"date_arrived\"}|"
                "\"odd\"|null|2|5|7");
}

TEST_F(RuleCommandsTest, FlagsAreStoredAsGivenAndOnlyOneRuns) {
  const std::string it = item(b);
  const Json trigger = {{"on", "item_created"}};
  // Four rules with the flags 0, 2, -1 and 1. The check at the end of this block shows that only
  // the rule with exactly 1 runs.
  for (int64_t flag : {0, 2, -1, 1}) {
    save({{"name", "Flag " + std::to_string(flag)}, {"trigger", trigger}, {"enabled", flag}});
  }
  const std::string t = save({{"name", "Toggled"}, {"trigger", trigger}}).get<std::string>();
  // Toggling answers null and stores 5 unchanged. That rule is then left out of the fired list as
  // well.
  EXPECT_EQ(ok("toggle_automation", {{"id", t}, {"enabled", 5}}), nullptr);
  EXPECT_EQ(int_of("SELECT enabled FROM automations WHERE id=?1", t), 5);
  EXPECT_EQ(run(b, "item_created", it).fired, std::vector<std::string>{"Flag 1"});

  // A float or a boolean for enabled is refused by both save and toggle. The row count that
  // follows stays at 5 (four flag rules plus Toggled), so no refused save wrote anything.
  for (const Json& bad : {Json(1.0), Json(true)}) {
    err("save_automation", {{"boardId", b},
                            {"name", "x"},
                            {"trigger", trigger},
                            {"conditions", Json::array()},
                            {"actions", Json::array()},
                            {"enabled", bad}});
    err("toggle_automation", {{"id", t}, {"enabled", bad}});
  }
  EXPECT_EQ(rows("automations"), 5);
  // A board id with no board row is refused, and the database's foreign key message is returned as
  // the error text.
  EXPECT_EQ(err("save_automation", {{"boardId", "no-board"},
                                    {"name", "x"},
                                    {"trigger", trigger},
                                    {"conditions", Json::array()},
                                    {"actions", Json::array()}}),
            "FOREIGN KEY constraint failed");
}

TEST_F(RuleCommandsTest, DeleteKeepsTheLogAndUnknownIdsChangeNothing) {
  const std::string it = item(b);
  const std::string id = save({{"trigger", {{"on", "item_created"}}}}).get<std::string>();
  run(b, "item_created", it);
  EXPECT_EQ(ok("delete_automation", {{"id", id}}), nullptr);
  EXPECT_EQ(rows("automations"), 0);
  // The single log row from the earlier run outlives the rule it names.
  EXPECT_EQ(log_rows(id), 1);
  // Unknown ids are not an error: both delete and toggle answer null.
  EXPECT_EQ(ok("delete_automation", {{"id", "nothing"}}), nullptr);
  EXPECT_EQ(ok("toggle_automation", {{"id", "nothing"}, {"enabled", 1}}), nullptr);
}

TEST_F(RuleCommandsTest, RunCommandsOfferDateAndStuckEventsToLiveItems) {
  // With no rules yet, the date run answers 0 and time_run gives the empty run result.
  EXPECT_EQ(ok("run_date_automations", {{"boardId", b}}), 0);
  EXPECT_EQ(time_run(b), empty_run_result());

  const std::string due = column(b, "Due", "date");
  const std::string live = item(b, {.name = "Live"});
  // Gone carries deleted_at, so its date cell must not fire. Only Live and Quiet count below.
  const std::string gone = item(b, {.name = "Gone", .deleted_at = 5});
  const std::string quiet = item(b, {.name = "Quiet"});
  for (const auto& id : {live, gone, quiet}) cell(id, due, "\"" + iso(utc_today()) + "\"");
  stamp(quiet, now_ms());
  stamp(live, now_ms());
  rule(b, "Due", {{"on", "date_arrived"}, {"column", "Due"}},
       Json::array({{{"type", "notify"}, {"text", "{name} due"}}}));
  rule(b, "Stale", {{"on", "status_stuck"}, {"days", 1}});
  // Live is stamped two days back, so only Live passes the one-day Stale rule. Quiet, stamped now,
  // does not.
  stamp(live, now_ms() - 2 * kDayMs);

  // Due fires for Live and Quiet, and Stale fires for Live only. The list is sorted because firing
  // order is not part of the check. The two notifications come from Due's notify action on two
  // items.
  const Json r = time_run(b);
  std::vector<std::string> fired = r["fired"];
  std::sort(fired.begin(), fired.end());
  EXPECT_EQ(fired, (std::vector<std::string>{"Due", "Due", "Stale"}));
  EXPECT_EQ(r["notifications"].size(), 2u);
  // The date occasions are taken: the date run straight after finds nothing to do.
  EXPECT_EQ(ok("run_date_automations", {{"boardId", b}}), 0);

  // A new item dated today is a fresh occasion, so the date run answers 1 for it alone.
  const std::string fresh = item(b, {.name = "Fresh"});
  cell(fresh, due, "\"" + iso(utc_today()) + "\"");
  EXPECT_EQ(ok("run_date_automations", {{"boardId", b}}), 1);
  // After the command, the app's connection is not left inside a transaction.
  EXPECT_FALSE(app->db->lock()->in_transaction());
}

TEST_F(RuleCommandsTest, DateRunLeavesNothingHalfDoneWhenTheBoardIsLocked) {
  // Another connection holds the write lock past the busy timeout: the command fails with
  // the program's busy sentence and takes nothing.
  const std::string it = item(b);
  const std::string due = column(b, "Due", "date");
  cell(it, due, "\"" + iso(utc_today()) + "\"");
  rule(b, "Due", {{"on", "date_arrived"}, {"column", "Due"}});
  // This second connection opens the same database file, separate from the app's own connection.
  auto other = open_configured((app->ctx.paths.db_path()).string());
  // BEGIN IMMEDIATE takes the write lock at once and holds it until the rollback below.
  other->exec("PRAGMA busy_timeout = 0; BEGIN IMMEDIATE");
  // The app's connection waits only 50 ms for the lock before giving up busy.
  app->db->lock()->exec("PRAGMA busy_timeout = 50");
  EXPECT_EQ(err("run_date_automations", {{"boardId", b}}), msg::kDatabaseBusy);
  other->exec("ROLLBACK");
  // The failed run recorded no fire, so after the lock is released the same occasion still fires
  // once.
  EXPECT_EQ(rows("automation_fires"), 0);
  EXPECT_EQ(ok("run_date_automations", {{"boardId", b}}), 1);
}

}  // namespace
}  // namespace velora::testing
