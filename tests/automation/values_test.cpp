/*
 * Checks the pure value helpers that automation conditions rely on: reading dates from texts,
 * numbers and date-cell objects, comparing cell values loosely, and judging condition operators.
 * Each test is a table of cases run in a loop, with the dumped inputs streamed into the failure
 * message so a failing row can be found. Date and checkbox cases pass a value kind to
 * condition_passes, which changes how both sides are coerced before the operator applies; the date
 * cases also pass the local day number that "today" resolves to.
 */
#include <gtest/gtest.h>

#include "automation/values.h"
#include "core/clock.h"
#include "core/local_time.h"

namespace velora::automation {
namespace {

constexpr int64_t kMay1 = 1'714'521'600'000;  // 2024-05-01 00:00 UTC

// Texts must be whole calendar days in year-first or day-first order, with dash or slash and
// optional leading zeros; an impossible day, a time part or a month name gives nothing, while an
// integer passes through unchanged as milliseconds.
TEST(AutomationDates, TextsAndNumbersGiveTheDayOrNothing) {
  struct Case {
    Json value;
    std::optional<int64_t> ms;
  };
  const Case cases[] = {
      {"2024-05-01", kMay1},
      {"01-05-2024", kMay1},
      {"01/05/2024", kMay1},  // day first with slashes
      {"2024/05/01", kMay1},
      {"  2024-05-01\u00a0", kMay1},  // trimmed of Unicode white space
      {"2024-5-1", kMay1},
      {"31/12/2024", 1'735'603'200'000},
      {"2024-02-30", std::nullopt},
      {"2024-05-01T10:00", std::nullopt},
      {"May 1", std::nullopt},
      {"", std::nullopt},
      {kMay1 + 5, kMay1 + 5},  // an integer is an instant
      {1.5, std::nullopt},
      {true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_date_text(c.value), c.ms) << c.value.dump();
  }
  // Of an object: date, then to, then from; a timeline thus gives its end.
  EXPECT_EQ(parse_cell_date(Json{{"from", "2024-04-29"}, {"to", "2024-05-01"}}), kMay1);
  // The date key is tried first but "soon" is not a day, so the lookup falls back; there is no to
  // key, so from gives the result.
  EXPECT_EQ(parse_cell_date(Json{{"date", "soon"}, {"from", "2024-05-01"}}), kMay1);
  // An object with none of date, to or from yields nothing, even when its text holds a valid day.
  EXPECT_EQ(parse_cell_date(Json{{"text", "2024-05-01"}}), std::nullopt);
}

// Each pair is checked in both orders, so loose_json_eq must be symmetric; objects compare by
// label id or by text trimmed and case-folded, key order in objects is ignored, and array order is
// not.
TEST(AutomationLooseEquality, LabelsTextsAndNumbersMeetLoosely) {
  struct Case {
    Json a, b;
    bool equal;
  };
  const Case cases[] = {
      {Json{{"id", "done"}, {"text", "x"}}, "Done", true},  // status by its label id
      {Json{{"text", "Done"}}, " done ", true},
      {Json{{"id", 3}}, Json{{"id", 3}, {"text", "Done"}}, true},
      {5, "5", true},
      {true, "TRUE", true},
      {nullptr, "null", true},
      {nullptr, "", false},
      {1, 1.0, false},  // an integer and a float differ
      {"Doing", "Done", false},
      {Json{{"a", 1}, {"b", 2}}, Json{{"b", 2}, {"a", 1}}, true},
      {Json{{"a", 1}}, Json{{"a", 2}}, false},
      {"ÉTÉ", "été", true},  // full Unicode case folding
      {Json::array({1, 2}), Json::array({2, 1}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loose_json_eq(c.a, c.b), c.equal) << c.a.dump() << " vs " << c.b.dump();
    EXPECT_EQ(loose_json_eq(c.b, c.a), c.equal) << c.b.dump() << " vs " << c.a.dump();
  }
}

TEST(AutomationConditions, OperatorsOnPlainValues) {
  // Case holds old by reference, so it can bind only to these two locals, which outlive the table.
  const std::optional<Json> none;
  const std::optional<Json> was_done = Json("Done");
  struct Case {
    const char* op;
    Json current, expected;
    const std::optional<Json>& old;
    bool passes;
  };
  // In gt and lt a text that is not a number counts as 0: "gt" 3 against "5" is 3 > 0, and "gt"
  // "9" against 1 is 0 > 1. The was and was_not cases turn on whether an old value is supplied.
  const Case cases[] = {
      {"eq", Json{{"id", "done"}}, "Done", none, true},
      {"neq", Json{{"id", "done"}}, "Done", none, false},
      {"gt", 3, "5", none, true},  // a text counts as 0
      {"lt", 3, 5, none, true},
      {"gt", "9", 1, none, false},
      {"contains", Json{{"text", "Big Launch"}}, "LAUNCH", none, true},
      {"contains", "abc", 42, none, true},  // a non-text value is contained in everything
      {"contains", "abc", "z", none, false},
      {"empty", nullptr, nullptr, none, true},
      {"not_empty", "", nullptr, none, true},
      {"was", "x", "done", was_done, true},
      {"was", "x", "done", none, false},
      {"was_not", "x", "done", none, true},
      {"was_not", "x", "done", was_done, false},
      {"sounds_like", 1, 2, none, true},  // unknown operators pass
  };
  for (const Case& c : cases) {
    EXPECT_EQ(condition_passes({c.op, c.current, c.expected, c.old}), c.passes)
        << c.op << " " << c.current.dump() << " " << c.expected.dump();
  }
}

TEST(AutomationConditions, DateCellsCompareAsDaysWhateverTheShape) {
  // Today is taken from the wall clock and handed to condition_passes, so "today" on either side
  // means the same local day as these midnights.
  const int64_t today = local_day_of(now_ms());
  const int64_t today_ms = local_midnight_ms(today);
  // Noon of today: midnight plus 12 hours of 3,600,000 ms each, used to show that the hour is
  // dropped.
  const int64_t noon = today_ms + 12 * 3'600'000;
  const std::optional<Json> none;
  struct Case {
    const char* op;
    Json current, expected;
    bool passes;
  };
  const Case cases[] = {
      {"eq", Json{{"date", noon}}, Json{{"date", "today"}}, true},
      {"eq", Json{{"date", today_ms}}, Json{{"date", noon}}, true},  // same day, other hour
      {"eq", Json{{"date", "2024-05-01"}}, "01/05/2024", true},
      {"neq", Json{{"date", today_ms}}, Json{{"date", "today"}}, false},
      {"lt", Json{{"date", local_midnight_ms(today - 1)}}, Json{{"date", "today"}}, true},
      {"gt", Json{{"date", local_midnight_ms(today - 1)}}, Json{{"date", "today"}}, false},
      {"gt", Json{{"date", local_midnight_ms(today + 3)}}, "today", true},
      {"eq", nullptr, nullptr, true},  // no date on either side: loose equality
      {"eq", nullptr, Json{{"date", "today"}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(condition_passes({c.op, c.current, c.expected, none, ValueKind::Date, today}),
              c.passes)
        << c.op << " " << c.current.dump() << " " << c.expected.dump();
  }
}

// With the checkbox kind, null, an object's checked flag, bools, "yes" and 1 are all read as
// ticked or unticked before eq or neq compares them.
TEST(AutomationConditions, CheckboxesCompareAsBooleansWhateverTheShape) {
  const std::optional<Json> none;
  struct Case {
    const char* op;
    Json current, expected;
    bool passes;
  };
  const Case cases[] = {
      {"eq", Json{{"checked", true}}, true, true},
      {"eq", true, Json{{"checked", true}}, true},
      {"eq", nullptr, Json{{"checked", false}}, true},  // an untouched box is unticked
      {"eq", Json{{"checked", false}}, false, true},
      {"eq", "yes", Json{{"checked", true}}, true},
      {"eq", 1, Json{{"checked", true}}, true},
      {"neq", Json{{"checked", true}}, Json{{"checked", false}}, true},
      {"eq", Json{{"checked", true}}, Json{{"checked", false}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(condition_passes({c.op, c.current, c.expected, none, ValueKind::Checkbox, 0}),
              c.passes)
        << c.op << " " << c.current.dump() << " " << c.expected.dump();
  }
}

}  // namespace
}  // namespace velora::automation
