// The rule runner as the item and cell commands reach it, and its records.
#include <gtest/gtest.h>

#include "automation/actions.h"
#include "automation_fixture.h"

namespace velora::testing {
namespace {

// Exercises the rule runner, both through the cell and item commands and by calling
// automation::run_automations directly. The tests check which rules fire, the fired, notifications
// and errors lists of the result, the automation_log and automation_fires rows, and each rule's
// run count. The fixture builds a board with a Status status column, a Notes text column and an
// item named Write brief, and notify builds a list with one notify action. The tests cover trigger
// matching, conditions, failing actions, the nesting limit, date and stuck triggers with the fire
// keys that stop repeats, and the events offered by create_item and bulk_set_cell.
class RunnerTest : public AutomationTest {
 protected:
  RunnerTest() {
    b = board();
    status = column(b, "Status", "status");
    notes = column(b, "Notes", "text");
    i = item(b, {.name = "Write brief"});
  }
  Json notify(const std::string& text) {
    return Json::array({{{"type", "notify"}, {"text", text}}});
  }

  std::string b, status, notes, i;
};

// A rule that has been toggled off gives the empty result and writes no log row, no fire row and
// no run count.
TEST_F(RunnerTest, BoardWithoutEnabledRulesAnswersEmptyListsAndWritesNothing) {
  const std::string off = rule(b, "Off", {{"on", "column_changed"}}, notify("x"));
  ok("toggle_automation", {{"id", off}, {"enabled", 0}});
  EXPECT_EQ(set_cell(i, status, {{"id", 1}}), empty_run_result());
  EXPECT_EQ(rows("automation_log"), 0);
  EXPECT_EQ(rows("automation_fires"), 0);
  EXPECT_EQ(run_count(off), 0);
}

// The column is matched by its id or by its title regardless of case, as in STATUS. The target is
// matched against a status's id or its text after trimming and regardless of case, and a null
// target matches any value.
TEST_F(RunnerTest, ColumnChangedMatchesColumnByIdOrTitleAndTargetLoosely) {
  rule(b, "To done", {{"on", "column_changed"}, {"column", "STATUS"}, {"to", "Done"}},
       notify("done"));
  rule(b, "Any status", {{"on", "column_changed"}, {"column", status}, {"to", nullptr}},
       notify("any"));
  // The event name is compared exactly, so Column_changed never matches a column change.
  rule(b, "Wrong case", {{"on", "Column_changed"}, {"column", status}}, notify("never"));
  struct Case {
    Json value;
    std::vector<std::string> fired;
  };
  // In the first case the id done matches Done and the text Finished is not needed. In the second,
  // " done " matches after trimming. Doing matches only the any-value rule, and so does null.
  const Case cases[] = {
      {{{"id", "done"}, {"text", "Finished"}}, {"To done", "Any status"}},
      {" done ", {"To done", "Any status"}},
      {"Doing", {"Any status"}},
      {nullptr, {"Any status"}},
  };
  for (const Case& c : cases) {
    const Json r = set_cell(i, status, c.value);
    std::vector<std::string> fired;
    // Both the fired list and the wanted list are sorted, because firing order is not part of the
    // check.
    for (const auto& f : r["fired"]) fired.push_back(f.get<std::string>());
    std::sort(fired.begin(), fired.end());
    auto want = c.fired;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(fired, want) << c.value.dump();
  }
  // Notes set to "Done" fires nothing, because every rule is bound to the Status column.
  EXPECT_EQ(set_cell(i, notes, "Done")["fired"], Json::array());  // another column
}

TEST_F(RunnerTest, FiringIsLoggedAndCountedOnTheRule) {
  // The Notes column is named by title here. {name} and {value} are filled with the item name and
  // the new cell text.
  const std::string id = rule(b, "Log me", {{"on", "column_changed"}, {"column", "Notes"}},
                              notify("Note on {name}: {value}"));
  const Json r = set_cell(i, notes, "hello");
  EXPECT_EQ(r, Json({{"fired", {"Log me"}},
                     {"notifications", {"Note on Write brief: hello"}},
                     {"errors", Json::array()}}));
  EXPECT_EQ(log_rows(id), 1);
  // The log row records the event, the outcome fired, the detail text event and the item id.
  EXPECT_EQ(text_of("SELECT event || '|' || outcome || '|' || detail || '|' || item_id FROM "
                    "automation_log WHERE rule_id=?1",
                    id),
            "column_changed|fired|event|" + i);
  EXPECT_EQ(run_count(id), 1);
  EXPECT_TRUE(int_of("SELECT last_run FROM automations WHERE id=?1", id).has_value());
}

// Plain fires even with no item. Guarded has a condition, and conditions cannot hold without an
// item to read.
TEST_F(RunnerTest, ConditionsNeedAnItemAndAllMustHold) {
  rule(b, "Plain", {{"on", "item_created"}});
  rule(b, "Guarded", {{"on", "item_created"}}, Json::array(),
       Json::array({{{"column", "Notes"}, {"op", "empty"}}}));
  EXPECT_EQ(run(b, "item_created").fired, std::vector<std::string>{"Plain"});  // no item
  EXPECT_EQ(run(b, "item_created", i).fired.size(), 2u);
  // Once Notes holds text, the empty condition fails and only Plain fires.
  cell(i, notes, "\"filled\"");
  EXPECT_EQ(run(b, "item_created", i).fired, std::vector<std::string>{"Plain"});

  // A condition on a column the board lacks stops the rule without a word.
  rule(b, "Lost", {{"on", "item_created"}}, Json::array(),
       Json::array({{{"column", "Missing"}, {"op", "empty"}}}));
  const auto r = run(b, "item_created", i);
  EXPECT_EQ(std::count(r.fired.begin(), r.fired.end(), "Lost"), 0);
  EXPECT_TRUE(r.errors.empty());
}

// A date condition of today holds for a bare millisecond instant inside today's local day. A
// checkbox condition of unchecked holds when the item has no cell for that column.
TEST_F(RunnerTest, ConditionsReadDatesAndCheckboxesByMeaning) {
  const std::string due = column(b, "Due", "date");
  const std::string tick = column(b, "Signed off", "checkbox");
  rule(b, "Due today, not signed off", {{"on", "item_created"}}, Json::array(),
       Json::array({{{"column", "Due"}, {"op", "eq"}, {"value", {{"date", "today"}}}},
                    {{"column", "Signed off"}, {"op", "eq"}, {"value", {{"checked", false}}}}}));
  const int64_t today = local_day_of(now_ms());
  cell(i, due, std::to_string(local_midnight_ms(today) + 3'600'000));  // a bare instant
  EXPECT_EQ(run(b, "item_created", i).fired.size(), 1u);               // no checkbox cell yet
  // A checked object breaks the checkbox condition. The later plain false counts as unchecked, but
  // by then the date is yesterday's midnight, so the rule still does not fire.
  cell(i, tick, "{\"checked\":true}");
  EXPECT_EQ(run(b, "item_created", i).fired.size(), 0u);
  cell(i, tick, "false");
  cell(i, due, "{\"date\":" + std::to_string(local_midnight_ms(today - 1)) + "}");
  EXPECT_EQ(run(b, "item_created", i).fired.size(), 0u);
}

// Each failing action adds an error while the rule still fires, and the rule is logged and counted
// once. An unknown type is named in its message, and a non-object action reads as the type ''.
// create_subitems on a missing item gives the database message prefixed with the rule name. A
// notify action with no text sends Update.
TEST_F(RunnerTest, ActionProblemsAreReportedAndTheRuleStillFires) {
  const std::string id = rule(b, "Mixed", {{"on", "column_changed"}, {"column", "Notes"}},
                              Json::array({{{"type", "teleport"}},
                                           "not an object",
                                           {{"type", "create_subitems"}},
                                           {{"type", "notify"}}}));
  // The event is built by hand so that it can name an item that does not exist.
  AutomationEvent ev;
  ev.board_id = b;
  ev.event = "column_changed";
  ev.item_id = "no-such-item";
  ev.column_id = notes;
  automation::RunResult r;
  {
    // The lock lives only inside this brace, so it is released before the checks that follow.
    auto db = app->db->lock();
    r = automation::run_automations(*db, ev);
  }
  EXPECT_EQ(r.fired, std::vector<std::string>{"Mixed"});
  EXPECT_EQ(r.errors, (std::vector<std::string>{"unknown action 'teleport'", "unknown action ''",
                                                "Mixed: Query returned no rows"}));
  EXPECT_EQ(r.notifications, std::vector<std::string>{"Update"});
  EXPECT_EQ(log_rows(id), 1);
  EXPECT_EQ(run_count(id), 1);
}

// Three nested levels fire and the fourth is refused with the loop message, so the log holds three
// rows.
TEST_F(RunnerTest, AFourthNestedRunStopsTheChainWithItsMessage) {
  const std::string id =
      rule(b, "Loop", {{"on", "item_created"}}, Json::array({{{"type", "chain"}}}));
  // An executor whose action starts the runner again, as a chain of rules would.
  automation::ActionExecutor chain;
  // The lambda captures itself by reference so that each nested run is given the same executor. It
  // ignores the action's JSON and reports no error by returning an empty optional.
  chain = [&chain](Conn& c, const AutomationEvent& ev, const Json&, automation::RunResult& r) {
    r.append(automation::run_automations(c, ev, chain));
    return std::optional<std::string>();
  };
  AutomationEvent ev;
  ev.board_id = b;
  ev.event = "item_created";
  ev.item_id = i;
  automation::RunResult r;
  {
    auto db = app->db->lock();
    r = automation::run_automations(*db, ev, chain);
  }
  EXPECT_EQ(r.fired, (std::vector<std::string>{"Loop", "Loop", "Loop"}));
  EXPECT_EQ(r.errors,
            std::vector<std::string>{"automation chain stopped after 3 levels (possible loop)"});
  EXPECT_EQ(log_rows(id), 3);
  // The depth is back to nothing: the next run on this thread fires again.
  EXPECT_EQ(run(b, "item_created", i).fired, std::vector<std::string>{"Loop"});
}

TEST_F(RunnerTest, DateRuleFiresOnItsDayOnceForEachTarget) {
  const std::string when = column(b, "When", "timeline");
  // The column is named when in lower case and still matches the title When. An offset of -1 makes
  // the occasion one day before the timeline's end.
  const std::string id =
      rule(b, "Day before end", {{"on", "date_arrived"}, {"column", "when"}, {"offset_days", -1}},
           notify("{name} ends tomorrow"));
  const int64_t today = utc_today();
  // Timeline from yesterday to tomorrow: the end less a day is today.
  cell(i, when, Json{{"from", iso(today - 1)}, {"to", iso(today + 1)}}.dump());
  EXPECT_EQ(time_run(b)["notifications"], Json::array({"Write brief ends tomorrow"}));
  EXPECT_EQ(time_run(b)["fired"], Json::array());  // the same occasion
  // The key is built from the shifted occasion. An end of tomorrow's date less one day is today,
  // so the key is today*kDayMs.
  EXPECT_EQ(text_of("SELECT fire_key FROM automation_fires WHERE rule_id=?1", id),
            "date:" + std::to_string((today)*kDayMs));
  // The end two days out: not yet.
  cell(i, when, Json{{"to", iso(today + 2)}}.dump());
  EXPECT_EQ(time_run(b)["fired"], Json::array());
  // An end that moved to another instant of today's window is a new occasion.
  cell(i, when, Json{{"to", now_ms() + kDayMs - 5000}}.dump());
  EXPECT_EQ(time_run(b)["fired"], Json::array({"Day before end"}));
  EXPECT_EQ(time_run(b)["fired"], Json::array());
  // Two log rows: the date-only occasion and the instant occasion.
  EXPECT_EQ(log_rows(id), 2);
}

TEST_F(RunnerTest, DateTextsOfEveryShapeAreRead) {
  const std::string due = column(b, "Due", "date");
  rule(b, "Due", {{"on", "date_arrived"}, {"column", "Due"}});
  const CivilDate d = civil_from_days(utc_today());
  // Sixteen bytes hold DD/MM/YYYY and its terminator for any four-digit year.
  char day_first[16];
  std::snprintf(day_first, sizeof day_first, "%02d/%02d/%04lld", d.day, d.month,
                static_cast<long long>(d.year));
  // Three shapes are read: an object with a day-first date, an ISO date padded with spaces, and a
  // bare instant one second ago. Each gets its own item so that earlier firings do not block later
  // ones.
  const Json shapes[] = {Json{{"date", std::string(day_first)}},
                         Json("  " + iso(utc_today()) + " "), Json(now_ms() - 1000)};
  for (const Json& v : shapes) {
    const std::string it = item(b);
    cell(it, due, v.dump());
    EXPECT_EQ(run(b, "date_arrived", it).fired.size(), 1u) << v.dump();
  }
  // A text that is not a date is ignored without an error, so nothing fires.
  cell(i, due, "\"next week\"");
  EXPECT_TRUE(run(b, "date_arrived", i).fired.empty());
}

TEST_F(RunnerTest, StuckRuleFiresOncePerUnchangedStretch) {
  const int64_t now = now_ms();
  struct Case {
    Json days;
    int64_t age_ms;
    bool fires;
  };
  // A missing days value means three days, and so do a fraction and a text. So 2.5 with an age
  // just under three days does not fire, and neither does "1" at two days. Zero days fires at age
  // zero. Minus two days fires even for a stamp one day in the future.
  const Case cases[] = {
      {nullptr, 3 * kDayMs + 60'000, true},  // three days by default
      {nullptr, 3 * kDayMs - 60'000, false},
      {2.5, 3 * kDayMs - 60'000, false},  // a fraction counts as missing
      {0, 0, true},
      {-2, -kDayMs, true},
      {"1", 2 * kDayMs, false},  // a text counts as missing
  };
  for (const Case& c : cases) {
    // Each case gets a fresh board so that the rules of earlier cases cannot fire on it.
    const std::string bb = board();
    Json trigger = {{"on", "status_stuck"}};
    if (!c.days.is_null()) trigger["days"] = c.days;
    rule(bb, "Stuck", trigger);
    const std::string it = item(bb);
    stamp(it, now - c.age_ms);
    EXPECT_EQ(run(bb, "status_stuck", it).fired.size(), c.fires ? 1u : 0u) << c.days.dump();
  }

  const std::string id = rule(b, "Chaser", {{"on", "status_stuck"}, {"days", 3}},
                              Json::array({{{"type", "add_update"}, {"text", "Still needed?"}}}));
  stamp(i, now - 4 * kDayMs);
  EXPECT_EQ(run(b, "status_stuck", i).fired.size(), 1u);
  EXPECT_EQ(run(b, "status_stuck", i).fired.size(), 0u);
  // The key combines the item's stamp with the rule's days. For example, stamped now minus four
  // days with days 3 gives stuck:<that stamp>:3, so the second run with the same stamp finds the
  // occasion taken.
  EXPECT_EQ(text_of("SELECT fire_key FROM automation_fires WHERE rule_id=?1", id),
            "stuck:" + std::to_string(now - 4 * kDayMs) + ":3");
  stamp(i, now - 5 * kDayMs);  // edited again since, and unchanged for long enough
  EXPECT_EQ(run(b, "status_stuck", i).fired.size(), 1u);
  // One update from each of the two firings.
  EXPECT_EQ(updates_on(i), 2);
}

TEST_F(RunnerTest, StuckRuleThatTouchesTheItemDoesNotRefireOnItsOwnChange) {
  const std::string g1 = group(b, "Inbox", 1);
  const std::string g2 = group(b, "Stalled", 2);
  sql("UPDATE items SET group_id=?1 WHERE id=?2", g1, i);
  // With days 0 any age qualifies, so the only thing stopping a refire is the occasion check.
  const std::string id = rule(b, "Park", {{"on", "status_stuck"}, {"days", 0}},
                              Json::array({{{"type", "move_to_group"}, {"group", "Stalled"}}}));
  EXPECT_EQ(run(b, "status_stuck", i).fired.size(), 1u);
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", i), g2);
  // Its own move stamped the item; later sweeps find the same occasion.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(run(b, "status_stuck", i).fired.empty());
  EXPECT_EQ(run_count(id), 1);
  // A person's edit afterwards is a new occasion.
  stamp(i, now_ms() - 1000);
  EXPECT_EQ(run(b, "status_stuck", i).fired.size(), 1u);
}

TEST_F(RunnerTest, CreateItemAndBulkEditsOfferTheirEvents) {
  rule(b, "Welcome", {{"on", "item_created"}},
       Json::array({{{"type", "add_update"}, {"text", "Welcome {name}"}}}));
  rule(b, "Noted", {{"on", "column_changed"}, {"column", "Notes"}, {"to", "x"}},
       Json::array({{{"type", "add_update"}, {"text", "noted"}}}));
  const std::string id = ok("create_item", {{"boardId", b}, {"name", "Fresh"}}).get<std::string>();
  EXPECT_EQ(text_of("SELECT body FROM updates_ WHERE item_id=?1", id), "Welcome Fresh");
  // The bulk edit offers a column change for each listed item, so both items get the noted update.
  ok("bulk_set_cell", {{"boardId", b}, {"itemIds", {i, id}}, {"columnId", notes}, {"value", "x"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates_ WHERE body='noted'"), 2);
}

}  // namespace
}  // namespace velora::testing
