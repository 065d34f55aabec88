// The actions of fired rules, each through a rule that fires on a new item.
#include <gtest/gtest.h>

#include "automation/actions.h"
#include "automation_fixture.h"

namespace velora::testing {
namespace {

// Each test starts with one board holding a Backlog group, people, text and date columns, and the
// item i that every single-action act call targets.
class ActionsTest : public AutomationTest {
 protected:
  ActionsTest() {
    b = board("Apollo");
    g = group(b, "Backlog", 1);
    owner = column(b, "Owner", "people");
    notes = column(b, "Notes", "text");
    due = column(b, "Due", "date");
    i = item(b, {.group = g, .name = "Write brief"});
  }
  // Runs one rule holding `actions` for the item; answers the run's result.
  automation::RunResult act(const Json& actions, const std::string& item_id) {
    // Deleting every rule first means only R fires, so results from earlier calls in the same test
    // never add up.
    sql("DELETE FROM automations");
    rule(b, "R", {{"on", "item_created"}}, actions);
    return run(b, "item_created", item_id);
  }
  automation::RunResult act(const Json& action) { return act(Json::array({action}), i); }
  // Inserts straight into people and answers the new id for use in cells and rules.
  std::string person(const std::string& name) {
    const std::string id = new_id();
    sql("INSERT INTO people(id,name) VALUES (?1,?2)", id, name);
    return id;
  }
  int64_t audit_rows(const std::string& entity, const std::string& action) {
    return count("SELECT COUNT(*) FROM audit WHERE entity=?1 AND action=?2", entity, action);
  }

  std::string b, g, owner, notes, due, i;
};

TEST_F(ActionsTest, TemplatesFillEveryPlaceholderTheEditorOffers) {
  const std::string ann = person("Ann");
  const std::string bob = person("Bob");
  // A second people column holding only Bob shows that {owner} is not filled from it.
  const std::string helpers = column(b, "Helpers", "people", 5);
  cell(i, owner, Json{{"ids", {ann, bob}}}.dump());
  cell(i, helpers, Json{{"ids", {bob}}}.dump());
  AutomationEvent ev;
  ev.board_id = b;
  ev.event = "column_changed";
  ev.item_id = i;
  struct Case {
    std::optional<Json> value;
    std::string text, want;
  };
  // A value object shows its text member, or nothing without one; a bare string or number shows as
  // is; an absent value leaves {value} written, as any unknown placeholder stays.
  const Case cases[] = {
      {Json{{"id", 2}}, "{name} {value}", "Write brief "},  // a status without text
      {Json("ok"), "{name} {value}", "Write brief ok"},
      {Json{{"id", 2}, {"text", "Done"}}, "{item} is {value}", "Write brief is Done"},
      {Json(5), "{value}|{value}", "5|5"},
      {std::nullopt, "{value} stays", "{value} stays"},
      {std::nullopt, "{owner} on {project}", "Ann, Bob on Apollo"},
      {std::nullopt, "{nam} {}", "{nam} {}"},
  };
  auto db = app->db->lock();
  for (const Case& c : cases) {
    ev.new_value = c.value;
    EXPECT_EQ(automation::render_automation_template(*db, ev, c.text), c.want) << c.text;
  }
  // Without an item, item placeholders stay as written; replaced text is not read again.
  ev.item_id.clear();
  // A value that itself reads {name} is output verbatim, so the template is filled in a single
  // pass.
  ev.new_value = Json("{name}");
  EXPECT_EQ(automation::render_automation_template(*db, ev, "{name} {owner} {project} {value}"),
            "{name} {owner} Apollo {name}");
}

TEST_F(ActionsTest, NotifyAndRetiredOrUnknownActions) {
  // Four actions: notify without text, a retired type, a wrong-case type and one with no type at
  // all.
  auto r = act(Json::array({{{"type", "notify"}},
                            {{"type", "push_outbox"}},
                            {{"type", "Notify"}},
                            {{"text", "no type"}}}),
               i);
  // Only the exact lower-case notify runs; with no text it yields the notification Update.
  EXPECT_EQ(r.notifications, std::vector<std::string>{"Update"});
  EXPECT_EQ(r.errors, (std::vector<std::string>{
                          "external messaging is no longer supported - edit the rule and pick "
                          "another action",
                          "unknown action 'Notify'", "unknown action ''"}));
  // The rule still counts as fired although three of its four actions failed.
  EXPECT_EQ(r.fired, std::vector<std::string>{"R"});
}

TEST_F(ActionsTest, AssignPutsOnePersonInThePeopleCell) {
  const std::string ann = person("Ann Lee");
  cell(i, owner, Json{{"ids", {"someone-else"}}}.dump());
  // The name matches in any case, and the previous owner is replaced rather than joined.
  EXPECT_TRUE(act({{"type", "assign"}, {"person", "ANN LEE"}}).errors.empty());
  EXPECT_EQ(read_cell(i, owner), Json({{"ids", {ann}}}));
  EXPECT_TRUE(has_search_row(i));

  // An unknown person or column leaves the cell alone.
  act({{"type", "assign"}, {"person", "Nobody"}});
  act({{"type", "assign"}, {"column", "Missing"}, {"person", ann}});
  EXPECT_EQ(read_cell(i, owner), Json({{"ids", {ann}}}));

  // "me" with nobody of that name says so.
  const auto r = act({{"type", "assign"}, {"person", "me"}});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0],
            "R: No person called \"me\" was found, so nobody was assigned. Add yourself under "
            "People or pick a person in the rule.");
  // Adding a person named Me makes the same action succeed.
  const std::string me = person("Me");
  EXPECT_TRUE(act({{"type", "assign"}, {"person", "me"}}).errors.empty());
  EXPECT_EQ(read_cell(i, owner), Json({{"ids", {me}}}));
}

TEST_F(ActionsTest, SetColumnPreparesDatesAndStoresOtherValuesAsGiven) {
  const std::string state = column(b, "State", "status");
  struct Case {
    std::string column;
    std::optional<Json> value;  // nullopt: no value member
    Json stored;
  };
  // today becomes the start of today; 31/12/2024 reads day first and becomes midnight UTC, 20,088
  // days of 86,400,000 ms; unreadable dates stay as text, other members stay, and no value member
  // stores null.
  const Case cases[] = {
      {"due", Json{{"date", "today"}, {"note", 1}},
       Json{{"date", automation::today_start_ms()}, {"note", 1}}},
      {"Due", Json{{"date", "31/12/2024"}}, Json{{"date", 1'735'603'200'000}}},
      {"Due", Json{{"date", "someday"}}, Json{{"date", "someday"}}},
      {"Notes", Json("plain text"), Json("plain text")},
      {"Notes", std::nullopt, nullptr},
      {state, Json{{"id", 2}}, Json{{"id", 2}}},
  };
  for (const Case& c : cases) {
    Json action = {{"type", "set_column"}, {"column", c.column}};
    if (c.value) action["value"] = *c.value;
    act(action);
    // A column is named by its title in any case or by its id, as state shows; the case's column
    // decides which cell is read back.
    const std::string col = c.column == state ? state : (c.column == "Notes" ? notes : due);
    EXPECT_EQ(read_cell(i, col), c.stored) << action.dump();
  }
  // Each write is logged with the value it replaced, so the activity log can undo it.
  EXPECT_EQ(text_of("SELECT IFNULL(before,'none') || ' > ' || after FROM audit WHERE "
                    "entity_id=?1 AND field=?2",
                    i, state),
            R"(none > {"id":2})");
  // Clearing deletes the cell row instead of writing null.
  act({{"type", "clear_column"}, {"column", "Notes"}});
  EXPECT_EQ(rows("cells WHERE column_id='" + notes + "'"), 0);
}

TEST_F(ActionsTest, AddUpdateCreateItemAndSubitems) {
  act(Json::array({{{"type", "add_update"}, {"text", "{name} for {owner}"}},
                   {{"type", "create_item"}, {"name", "Review: {name}"}},
                   {{"type", "create_subitems"}, {"names", {"A", 5, "B"}}}}),
      i);
  // Updates are authored as Automation, and {owner} renders empty because i's Owner cell was never
  // set.
  EXPECT_EQ(text_of("SELECT author || ': ' || body FROM updates_ WHERE item_id=?1", i),
            "Automation: Write brief for ");
  const auto made = text_of("SELECT id FROM items WHERE name='Review: Write brief'");
  ASSERT_TRUE(made);
  // The new item joins the triggering item's group and gets its own search row and a create audit
  // entry holding its name.
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", *made), g);
  EXPECT_TRUE(has_search_row(*made));
  EXPECT_EQ(text_of("SELECT after FROM audit WHERE entity_id=?1 AND action='create'", *made),
            "Review: Write brief");
  // The non-string 5 is skipped, and the two remaining subitems get positions 0 and 1 in list
  // order.
  EXPECT_EQ(text_of("SELECT group_concat(name || '@' || pos, ',') FROM (SELECT name, pos FROM "
                    "items WHERE parent_id=?1 ORDER BY pos)",
                    i),
            "A@0.0,B@1.0");
  // With no names member, one subitem named Subtask is made.
  act({{"type", "create_subitems"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE parent_id=?1 AND name='Subtask'", i), 1);
}

TEST_F(ActionsTest, GroupActionsReuseGroupsAndLogTheMove) {
  const std::string done = group(b, "Done", 2);
  // A blank group name creates nothing; the board keeps its two groups.
  act({{"type", "create_group"}, {"group", "  "}});
  EXPECT_EQ(rows("groups_"), 2);
  // DONE matches Done in any case, so the group is reused and the item moves there with no
  // move_item given.
  act({{"type", "create_group"}, {"group", "DONE"}});  // reused, no group row logged
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", i), done);
  EXPECT_EQ(audit_rows("group", "create"), 0);
  act({{"type", "create_group"}, {"group", "Week of {name}"}, {"move_item", false}});
  // The new group gets the colour #579bfc and position 3.0, one past Done's 2; move_item false
  // leaves the item in Done.
  EXPECT_EQ(text_of("SELECT color || ' ' || pos FROM groups_ WHERE title='Week of Write brief'"),
            "#579bfc 3.0");
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", i), done);
  act({{"type", "move_to_group"}, {"group", "backlog"}});
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", i), g);
  // Two group_id audit rows: the move into Done and the move back to Backlog, matched as backlog.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE entity_id=?1 AND field='group_id'", i), 2);
  act({{"type", "move_to_group"}, {"group", "Nowhere"}});
  EXPECT_EQ(text_of("SELECT group_id FROM items WHERE id=?1", i), g);
}

TEST_F(ActionsTest, ArchiveRecyclesTheItemAndNeedsOne) {
  rule(b, "Archive", {{"on", "item_created"}}, Json::array({{{"type", "archive"}}}));
  // Without an item the rule still fires but archives nothing.
  EXPECT_EQ(run(b, "item_created").fired, std::vector<std::string>{"Archive"});  // no item
  act({{"type", "archive"}});
  // Archiving sets deleted_at instead of deleting the row, and logs one delete audit.
  EXPECT_TRUE(int_of("SELECT deleted_at FROM items WHERE id=?1", i).has_value());
  EXPECT_EQ(audit_rows("item", "delete"), 1);
}

class MoveToBoardTest : public ActionsTest {
 protected:
  // The target's text column is titled with spaces and lower case, and its Owner column is text
  // rather than people.
  MoveToBoardTest() {
    other = board("Delivery");
    og = group(other, "Intake", 1);
    group(other, "Later", 2);
    o_notes = column(other, " notes ", "text");
    column(other, "Owner", "text");  // same title, another type
  }
  std::string other, og, o_notes;
};

TEST_F(MoveToBoardTest, ItemAndSubitemsCarryMatchingCellsAndLoseLinks) {
  const std::string sub = item(b, {.group = g, .parent = i, .name = "Sub"});
  const std::string peer = item(b, {.group = g, .name = "Peer"});
  cell(i, notes, "\"keep\"");
  cell(i, owner, "{\"ids\":[]}");
  cell(sub, notes, "\"sub keep\"");
  cell(sub, due, "{\"date\":1}");
  // One dependency leads from i to peer and another from peer to sub, so both touch moved items.
  sql("INSERT INTO deps(id,pred_id,succ_id) VALUES ('d1',?1,?2),('d2',?3,?4)", i, peer, peer, sub);

  const auto r = act({{"type", "move_to_board"}, {"board", other}});
  EXPECT_TRUE(r.errors.empty());
  // Two values had nowhere to go: i's Owner cell, whose namesake on the target is text, and sub's
  // Due cell, with no date column on the target; Notes matches notes.
  EXPECT_EQ(r.notifications,
            std::vector<std::string>{"Moved to another project; 2 value(s) had no matching column "
                                     "and were dropped"});
  for (const std::string& id : {i, sub}) {
    // Both items land in Intake, the target's group with the lower position, and their search rows
    // follow them.
    EXPECT_EQ(text_of("SELECT board_id || '/' || group_id FROM items WHERE id=?1", id),
              other + "/" + og);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search WHERE item_id=?1 AND board_id=?2", id, other), 1);
  }
  EXPECT_EQ(read_cell(i, o_notes), "keep");
  EXPECT_EQ(read_cell(sub, o_notes), "sub keep");
  EXPECT_EQ(rows("cells WHERE column_id IN (SELECT id FROM columns_ WHERE board_id='" + b + "')"),
            0);
  // The subitem moved with its parent keeps its parent link, while every dependency touching a
  // moved item is removed.
  EXPECT_EQ(text_of("SELECT parent_id FROM items WHERE id=?1", sub), i);
  EXPECT_EQ(rows("deps"), 0);
  EXPECT_EQ(text_of("SELECT before || '>' || after FROM audit WHERE field='board_id'"),
            b + ">" + other);
}

TEST_F(MoveToBoardTest, AMovedSubitemLeavesItsParentAndAGroupCanBeNamed) {
  const std::string sub = item(b, {.group = g, .parent = i, .name = "Sub"});
  const auto r =
      act(Json::array({{{"type", "move_to_board"}, {"board", other}, {"group", "later"}}}), sub);
  // Sub has no cells, so nothing is dropped and no notification is raised.
  EXPECT_TRUE(r.notifications.empty());
  EXPECT_EQ(one("SELECT parent_id FROM items WHERE id=?1", sub), nullptr);
  EXPECT_EQ(
      text_of("SELECT g.title FROM items i JOIN groups_ g ON g.id=i.group_id WHERE i.id=?1", sub),
      "Later");
  EXPECT_EQ(text_of("SELECT board_id FROM items WHERE id=?1", i), b);
}

TEST_F(MoveToBoardTest, MissingArchivedOrOwnBoardMovesNothing) {
  sql("UPDATE boards SET archived=1 WHERE id=?1", other);
  // An archived board and an unknown id fail with the same message; the item's own board and an
  // empty id move nothing without an error.
  for (const std::string& target : {other, std::string("nowhere"), b, std::string()}) {
    const auto r = act({{"type", "move_to_board"}, {"board", target}});
    const std::vector<std::string> want =
        target == b || target.empty()
            ? std::vector<std::string>{}
            : std::vector<std::string>{"Move failed: project " + target + " not found"};
    EXPECT_EQ(r.errors, want) << target;
    EXPECT_EQ(text_of("SELECT board_id FROM items WHERE id=?1", i), b);
  }
}

}  // namespace
}  // namespace velora::testing
