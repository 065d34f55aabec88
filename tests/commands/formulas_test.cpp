// eval_formulas: which columns count as formulas, how cells bind, and the shape of the answer.
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace velora::testing {
namespace {

class FormulasTest : public BoardFixture {
 protected:
  // Makes a column of the given type, then overwrites its settings with raw SQL, so the settings
  // can be any text, even invalid JSON; returns the column id.
  std::string formula(const std::string& board_id, const std::string& title,
                      const std::string& settings, const std::string& type = "formula") {
    const std::string id = column(board_id, title, type);
    sql("UPDATE columns_ SET settings=?1 WHERE id=?2", settings, id);
    return id;
  }
  std::string src(const std::string& board_id, const std::string& text) {
    // The title is "F " plus the source, so each source gets a distinct column title.
    return formula(board_id, "F " + text, Json{{"src", text}}.dump());
  }
  // The answer with its keys in byte order, for comparing whole objects.
  SortedJson eval(const std::string& board_id) {
    return SortedJson::parse(dump(ok("eval_formulas", {{"boardId", board_id}})));
  }
};

TEST_F(FormulasTest, OnlyColumnsWithTextSourceAreEvaluated) {
  const std::string b = board();
  item(b);
  formula(b, "No src", "{}");
  formula(b, "Number src", R"({"src":12})");
  formula(b, "Broken", "{src");
  // No src, a numeric src and unparsable settings all leave no formula column, so the answer is an
  // empty object even though the board has an item.
  EXPECT_EQ(eval(b), SortedJson::object());
  // A column of any type with a text src is a formula column.
  const std::string f = formula(b, "Notes", R"({"src":"1+1"})", "text");
  const SortedJson r = eval(b);
  ASSERT_EQ(r.size(), 1u);
  // The one key is the item id, and its value maps the column id to 2.0 for "1+1".
  EXPECT_EQ(r.begin().value(), (SortedJson{{f, 2.0}}));
  // An unknown board id answers an empty object rather than an error.
  EXPECT_EQ(eval(new_id()), SortedJson::object());
}

TEST_F(FormulasTest, CellsBindByColumnTitle) {
  const std::string b = board();
  const std::string budget = column(b, "Budget", "number");
  const std::string status = column(b, "Status", "status");
  const std::string due = column(b, "Due", "date");
  const std::string done = column(b, "Done", "checkbox");
  const std::string spaced = column(b, " Spaced", "number");
  const std::string rating = column(b, "Stars", "rating");
  // {BUDGET} binds the "Budget" column despite the case difference: 21 * 2 gives 42.
  const std::string doubled = formula(b, "Doubled", R"({"src":"{BUDGET} * 2"})");
  const std::string state = src(b, "IF({Status} = 'DONE', 'finished', 'open')");
  const std::string days = src(b, "DAYS({Due}, TODAY())");
  const std::string ticked = src(b, "IF({Done}, 'ticked', 'not ticked')");
  // " Spaced" has a leading space, so {Spaced} binds nothing and counts as 0, while {stars} binds
  // "Stars" with value 4: 0 + 4 = 4.
  const std::string unreachable = src(b, "{Spaced} + {stars}");
  // A bare name without braces still binds the column: 4 + 1 = 5 here, and 0 + 1 = 1 for the item
  // without cells.
  const std::string bare_name = src(b, "stars + 1");
  // A formula sees stored cells only, never another formula's result.
  const std::string chained = formula(b, "Chained", R"({"src":"{doubled} + 1"})");

  const std::string full = item(b);
  cell(full, budget, "21");
  // The status text "Done" matches 'DONE', so the IF gives "finished".
  cell(full, status, R"({"id":3,"text":"Done"})");
  // Three days and a minute ahead of now, so DAYS gives 3.
  cell(full, due, Json{{"date", now_ms() + 3 * kDayMs + 60'000}}.dump());
  cell(full, done, R"({"checked":false})");
  cell(full, spaced, "5");
  cell(full, rating, R"({"value":4})");
  const std::string bare = item(b);

  const SortedJson r = eval(b);
  EXPECT_EQ(r.at(full), (SortedJson{{doubled, 42.0},
                                    {state, "finished"},
                                    {days, 3.0},
                                    {ticked, "not ticked"},
                                    {unreachable, 4.0},
                                    {bare_name, 5.0},
                                    {chained, 1.0}}))
      << r.at(full).dump();
  // With no cells, number and rating references count as 0, the status comparison fails and the
  // checkbox is false.
  SortedJson without_cells = r.at(bare);
  without_cells.erase(days);  // today's distance from 1970
  EXPECT_EQ(without_cells, (SortedJson{{doubled, 0.0},
                                       {state, "open"},
                                       {ticked, "not ticked"},
                                       {unreachable, 0.0},
                                       {bare_name, 1.0},
                                       {chained, 1.0}}))
      << r.at(bare).dump();
}

TEST_F(FormulasTest, ResultsAndErrorsAreWrittenPerCell) {
  const std::string b = board();
  const std::string name = column(b, "Name");
  const std::vector<std::string> ids = {
      src(b, "CONCAT({Name}, 'x')"), src(b, "1 +"),  src(b, ""), src(b, "MIN()"), src(b, "1/0"),
      src(b, "{Name} = 'a'"),        src(b, " \t "),
  };
  const std::string it = item(b);
  cell(it, name, R"("A")");
  const Json r = ok("eval_formulas", {{"boardId", b}});
  const Json end = {{"error", "unexpected end of formula"}};
  // A blank formula is an error too: a value is needed where the text ends.
  const Json expected[] = {"Ax", end, end, nullptr, 0.0, true, end};
  for (size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(r.at(it).at(ids[k]), expected[k]) << k;
  // Column ids in ascending order within each item.
  std::vector<std::string> keys;
  for (const auto& [key, value] : r.at(it).items()) keys.push_back(key);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.size(), ids.size());
}

TEST_F(FormulasTest, EveryLiveItemOfTheBoardAndNoOther) {
  const std::string b = board(), other = board();
  const std::string f = src(b, "7");
  src(other, "8");
  const std::string parent = item(b);
  // A child item is answered like any other live item.
  const std::string child = item(b, {.parent = parent});
  // The binned item and the other board's item are absent from the answer.
  item(b, {.deleted_at = 5});
  item(other);
  const SortedJson r = eval(b);
  EXPECT_EQ(r, (SortedJson{{parent, {{f, 7.0}}}, {child, {{f, 7.0}}}})) << r.dump();
}

TEST_F(FormulasTest, AFailedReadFailsTheWholeCommand) {
  const std::string b = board();
  src(b, "1");
  item(b);
  sql("DROP TABLE cells");
  // The database's error text becomes the command's error; no partial answer is returned.
  EXPECT_EQ(err("eval_formulas", {{"boardId", b}}), "no such table: cells");
}

TEST_F(FormulasTest, RefusesAMissingBoardId) {
  // Both a missing key and a non-string boardId are refused.
  EXPECT_FALSE(err("eval_formulas", Json::object()).empty());
  EXPECT_FALSE(err("eval_formulas", {{"boardId", 3}}).empty());
}

}  // namespace
}  // namespace velora::testing
