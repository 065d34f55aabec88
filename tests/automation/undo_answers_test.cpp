// Undoing a change from the activity log undoes what the rules did in answer to it.
#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace velora::testing {
namespace {

// Tests undo_audit on an audit entry whose change set off rules. Each action a rule takes in
// answer is logged with cause set to the user's entry and actor set to Automation. Undoing the
// entry undoes those answers too, and the returned sentence counts them. The fixture builds the
// board Apollo with To do and Done groups, Status and Priority status columns, and the item Pour
// slab in To do with Priority id 0. The tests cover answers already undone on their own, answers
// that cannot be undone, a refused undo, and the answers to a newly created item.
class UndoAnswers : public AutomationTest {
 protected:
  UndoAnswers() {
    b = board("Apollo");
    todo = group(b, "To do", 1);
    done = group(b, "Done", 2);
    status = column(b, "Status", "status");
    priority = column(b, "Priority", "status");
    i = item(b, {.group = todo, .name = "Pour slab"});
    cell(i, priority, R"({"id":0})");
  }

  // The entry of the user's own change to the status, newest first.
  int64_t status_entry() {
    // Only the newest update on the Status field with no cause is picked, so a rule's answers,
    // which carry a cause, are never chosen.
    return count(
        "SELECT id FROM audit WHERE field=?1 AND action='update' AND cause IS NULL ORDER BY id "
        "DESC LIMIT 1",
        status);
  }
  std::string undo(int64_t id) { return ok("undo_audit", {{"id", id}}).get<std::string>(); }
  OptStr group_of(const std::string& item_id) {
    return text_of("SELECT group_id FROM items WHERE id=?1", item_id);
  }

  std::string b, todo, done, status, priority, i;
};

TEST_F(UndoAnswers, TheRulesAnswersAreLoggedAsCausedAndUndoneWithTheChange) {
  // Three actions, so three answers: a Priority change, a move to Done and a new item.
  rule(b, "Close", {{"on", "column_changed"}, {"column", "Status"}, {"to", "Done"}},
       Json::array({{{"type", "set_column"}, {"column", "Priority"}, {"value", {{"id", 2}}}},
                    {{"type", "move_to_group"}, {"group", "Done"}},
                    {{"type", "create_item"}, {"name", "Inspect {name}"}}}));
  set_cell(i, status, {{"id", "done"}});
  const int64_t cause = status_entry();
  const auto made = text_of("SELECT id FROM items WHERE name='Inspect Pour slab'");
  ASSERT_TRUE(made);
  ASSERT_EQ(group_of(i), done);

  // Each answer names its cause and is written by the rules, not the user.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE cause=?1 AND actor='Automation'", cause), 3);
  // before and after hold the cell values as JSON text.
  EXPECT_EQ(text_of("SELECT before || ' > ' || after FROM audit WHERE cause=?1 AND field=?2", cause,
                    priority),
            R"({"id":0} > {"id":2})");
  int64_t listed_as_answers = 0;
  // audit_log lists the user's entry with a null cause and each answer with the entry's id.
  for (const Json& e : ok("audit_log", {{"boardId", b}})) {
    if (e["id"] == cause) {
      EXPECT_EQ(e["cause"], nullptr);
    }
    if (e["cause"] == cause) ++listed_as_answers;
  }
  EXPECT_EQ(listed_as_answers, 3);

  // The sentence counts the answers that were undone, here 3.
  EXPECT_EQ(undo(cause),
            "Value reverted. The 3 changes rules made in answer to it were undone too.");
  EXPECT_EQ(read_cell(i, status), nullptr);
  EXPECT_EQ(read_cell(i, priority), Json({{"id", 0}}));
  EXPECT_EQ(group_of(i), todo);
  // The item made by the rule is recycled by setting deleted_at, not removed.
  EXPECT_TRUE(int_of("SELECT deleted_at FROM items WHERE id=?1", *made).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE cause=?1 AND undone=0", cause), 0);
  // One undo entry for the change and one for each answer, none of them caused by anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action='undo' AND cause IS NULL"), 4);
}

TEST_F(UndoAnswers, AnswersUndoneOnTheirOwnAreSkippedAndTheSentenceCountsTheRest) {
  rule(b, "Raise", {{"on", "column_changed"}, {"column", "Status"}},
       Json::array({{{"type", "set_column"}, {"column", "Priority"}, {"value", {{"id", 2}}}}}));
  rule(b, "Move", {{"on", "column_changed"}, {"column", "Status"}},
       Json::array({{{"type", "move_to_group"}, {"group", "Done"}}}));
  set_cell(i, status, {{"id", "done"}});
  const int64_t cause = status_entry();
  // The move's entry is found by its group_id field among the answers.
  const int64_t move = count("SELECT id FROM audit WHERE cause=?1 AND field='group_id'", cause);
  EXPECT_EQ(undo(move), "Item moved back to its group");
  EXPECT_EQ(group_of(i), todo);
  sql("UPDATE items SET group_id=?1 WHERE id=?2", done, i);  // the user moves it again

  // Only the Priority answer is left to undo, so the sentence uses the singular form.
  EXPECT_EQ(undo(cause), "Value reverted. The change a rule made in answer to it was undone too.");
  EXPECT_EQ(read_cell(i, priority), Json({{"id", 0}}));
  EXPECT_EQ(group_of(i), done);  // the move was undone before: the user's own move stays
}

TEST_F(UndoAnswers, AnAnswerThatCannotBeUndoneStaysAndIsNamed) {
  const std::string other = board("Delivery");
  group(other, "Intake", 1);
  rule(b, "Hand over", {{"on", "column_changed"}, {"column", "Status"}},
       Json::array({{{"type", "set_column"}, {"column", "Priority"}, {"value", {{"id", 2}}}},
                    {{"type", "move_to_board"}, {"board", other}}}));
  set_cell(i, status, {{"id", "done"}});
  ASSERT_EQ(text_of("SELECT board_id FROM items WHERE id=?1", i), other);

  // The sentence names the kept move by the item's name in curly quotes.
  EXPECT_EQ(undo(status_entry()),
            "Value reverted. The change a rule made in answer to it was undone too. Rules' "
            "changes that cannot be undone automatically stay as they are: the move of “Pour "
            "slab” to another project.");
  EXPECT_EQ(text_of("SELECT board_id FROM items WHERE id=?1", i), other);
  EXPECT_EQ(read_cell(i, status), nullptr);
}

TEST_F(UndoAnswers, ARefusedUndoOfTheChangeTakesTheAnswersUndosBack) {
  rule(b, "Raise", {{"on", "column_changed"}, {"column", "Status"}},
       Json::array({{{"type", "set_column"}, {"column", "Priority"}, {"value", {{"id", 2}}}}}));
  set_cell(i, status, {{"id", "done"}});
  const int64_t cause = status_entry();
  // Deleting the Status column makes the undo of the change itself impossible.
  sql("DELETE FROM columns_ WHERE id=?1", status);

  EXPECT_EQ(err("undo_audit", {{"id", cause}}), "That column no longer exists.");
  // The Priority answer keeps id 2, and no entry is marked undone or written as an undo. So the
  // answer's undo was taken back along with the refusal.
  EXPECT_EQ(read_cell(i, priority), Json({{"id", 2}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE undone=1 OR action='undo'"), 0);
}

TEST_F(UndoAnswers, ANewItemsAnswersGoWithIt) {
  rule(b, "Start", {{"on", "item_created"}},
       Json::array({{{"type", "set_column"}, {"column", "Priority"}, {"value", {{"id", 1}}}},
                    {{"type", "create_subitems"}, {"names", {"Survey"}}}}));
  const std::string made =
      ok("create_item",
         {{"boardId", b}, {"groupId", todo}, {"parentId", nullptr}, {"name", "Frame"}})
          .get<std::string>();
  const int64_t entry = count("SELECT id FROM audit WHERE entity_id=?1 AND action='create'", made);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE cause=?1", entry), 2);
  // Undoing the creation recycles the item and undoes both answers, leaving no Priority value and
  // no live subitems.
  EXPECT_EQ(undo(entry),
            "Item creation undone — moved to the recycle bin. The 2 changes rules made in answer "
            "to it were undone too.");
  EXPECT_EQ(read_cell(made, priority), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE parent_id=?1 AND deleted_at IS NULL", made), 0);
}

}  // namespace
}  // namespace velora::testing
