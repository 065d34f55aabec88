/*
 * Checks render_share_cell, which turns a column type and a cell's raw JSON value into the compact
 * JSON shown on a shared board, and format_share_number, which prints numbers for it. Every table
 * case goes through check. check parses the optional labels text and passes a pointer to it only
 * when a case has one. Person ids resolve through the fixed kPeople map. The JSON empty string ""
 * is the output whenever the renderer finds nothing it can show.
 */
#include "share/cell_text.h"

#include <gtest/gtest.h>

namespace velora::share {
namespace {

// One table row. The expected text is compared byte for byte with dump(), so key order and number
// spelling (4.0 rather than 4) both matter.
struct Case {
  const char* type;
  const char* value;
  const char* expected;          // the rendered cell as compact JSON
  const char* labels = nullptr;  // the column's labels, as JSON
};

// The three strings feed the n, a and c fields of the people cases. p1 gets computed initials, p2
// keeps its own "GH", p3 is dropped for its empty name, and p4's blank name gets an empty a.
const PersonMap kPeople = {
    {"p1", {"Ada Lovelace", "", "#123456"}},
    {"p2", {"grace", "GH", ""}},
    {"p3", {"", "XX", "#000"}},
    {"p4", {"  ", "", ""}},
    {"p5", {"\xc3\xa9lise van d\xc3\xbc", "", "#eee"}},
};

void check(const Case& c) {
  // Without labels the renderer gets nullptr and uses its built-in labels for status and priority.
  // The Labels test shows that an empty "[]" array falls back to those labels too.
  const SJson labels = c.labels ? SJson::parse(c.labels) : SJson();
  const SJson got = render_share_cell(c.type, c.value, kPeople, c.labels ? &labels : nullptr);
  // The type and value are streamed into the failure message, so a broken row in a table names
  // itself.
  EXPECT_EQ(got.dump(), c.expected) << c.type << " " << c.value;
}

// Null, empty text and malformed JSON all give "" for each type listed.
TEST(ShareCellText, NothingReadableGivesTheEmptyText) {
  for (const char* type : {"text", "checkbox", "progress", "status", "date", "rating"}) {
    for (const char* value : {"null", "", "{not json"}) check({type, value, R"("")"});
  }
}

TEST(ShareCellText, Labels) {
  // Ids match given labels by exact JSON equality, so 2 does not match "2", and 2.0 does not match
  // 2. A text in the value overrides the label's text but keeps its color. An unknown id with its
  // own text keeps that text with an empty color; without text it gives "". A bare number 1 is
  // read as id 1. A plain string becomes text only, and true or an object without an id gives "".
  const Case cases[] = {
      {"status", R"({"id":2})", R"({"color":"#B23A48","id":2,"t":"Blocked","text":"Blocked"})"},
      {"priority", R"({"id":2})", R"({"color":"#A96131","id":2,"t":"High","text":"High"})"},
      {"status", "1", R"({"color":"#2F6FB5","id":1,"t":"In progress","text":"In progress"})"},
      {"status", R"({"id":2,"text":"Stuck"})",
       R"({"color":"#B23A48","id":2,"t":"Stuck","text":"Stuck"})"},
      {"status", R"({"id":9})", R"("")"},
      {"status", R"({"id":9,"text":"Own"})", R"({"color":"","id":9,"t":"Own","text":"Own"})"},
      {"status", R"({"id":2})", R"({"color":"#B23A48","id":2,"t":"Blocked","text":"Blocked"})",
       "[]"},
      {"status", R"({"id":"2"})", R"({"color":"#f00","id":"2","t":"Two","text":"Two"})",
       R"([{"id":"2","text":"Two","color":"#f00"}])"},
      {"status", R"({"id":2})", R"("")", R"([{"id":"2","text":"Two","color":"#f00"}])"},
      {"status", R"({"id":2.0})", R"("")", R"([{"id":2,"text":"Two","color":"#f00"}])"},
      {"status", R"("Done")", R"({"t":"Done","text":"Done"})"},
      {"status", R"("")", R"({"t":"","text":""})"},
      {"status", "true", R"("")"},
      {"status", R"({"text":"no id"})", R"("")"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ShareCellText, DatesTimelinesTagsLinksAndContacts) {
  // Dates must be whole numbers; a string or fractional date gives "". Timeline keeps from, to and
  // a real boolean critical, and drops extra keys such as slack. Tags drop empty and non-string
  // entries and join the rest with ", ". Links take url or href for link, and label or title for
  // text, falling back to the url. Email, phone and location add a kind. An empty address falls
  // back to text, and a phone number wins over text.
  const Case cases[] = {
      {"date", R"({"date":1700000000000})", R"({"date":1700000000000})"},
      {"date", R"({"date":"2024-01-01"})", R"("")"},
      {"date", R"({"date":1.5})", R"("")"},
      {"timeline", R"({"to":5,"critical":true,"slack":2})", R"({"critical":true,"to":5})"},
      {"timeline", R"({"from":1,"to":5,"critical":"true"})", R"({"from":1,"to":5})"},
      {"timeline", R"({"from":1.5})", R"("")"},
      {"tags", R"({"tags":["a","",3,"b"]})", R"({"t":"a, b","tags":["a","b"]})"},
      {"tags", R"({"tags":[]})", R"("")"},
      {"link", R"({"url":"https://x.org"})",
       R"({"link":"https://x.org","t":"https://x.org","text":"https://x.org"})"},
      {"link", R"({"label":"Brief"})", R"({"link":"","t":"Brief","text":"Brief"})"},
      {"link", R"({"href":"h","title":"T"})", R"({"link":"h","t":"T","text":"T"})"},
      {"link", R"("https://y.org")",
       R"({"link":"https://y.org","t":"https://y.org","text":"https://y.org"})"},
      {"email", R"("")", R"("")"},
      {"email", R"("a@b.c")", R"({"kind":"email","t":"a@b.c","text":"a@b.c"})"},
      {"location", R"({"address":"","text":"Leeds"})",
       R"({"kind":"location","t":"Leeds","text":"Leeds"})"},
      {"phone", R"({"phone":"123","text":"x"})", R"({"kind":"phone","t":"123","text":"123"})"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ShareCellText, People) {
  // Ids come as a bare array or under ids and resolve in order. "nobody" and p3 are skipped, and
  // if none remain the cell is "". Inline objects supply name, avatar and color themselves: bo
  // gives BO, Cy Young gives CY, and an object with no name is dropped. t joins the kept names
  // with ", ", so p4's spaces pass through unchanged.
  const Case cases[] = {
      {"people", R"(["p1","p2","p3","nobody"])",
       R"({"people":[{"a":"AL","c":"#123456","n":"Ada Lovelace"},{"a":"GH","c":"","n":"grace"}],"t":"Ada Lovelace, grace"})"},
      {"people", R"({"ids":["p5"]})",
       R"({"people":[{"a":"ÉD","c":"#eee","n":"élise van dü"}],"t":"élise van dü"})"},
      {"people", R"({"ids":["p4"]})", R"({"people":[{"a":"","c":"","n":"  "}],"t":"  "})"},
      {"people", R"(["nobody"])", R"("")"},
      {"people", R"([{"name":"bo"},{"name":"Cy Young","avatar":"","color":"#1"},{"x":1}])",
       R"({"people":[{"a":"BO","c":"","n":"bo"},{"a":"CY","c":"#1","n":"Cy Young"}],"t":"bo, Cy Young"})"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ShareCellText, NumbersRatingsProgressAndTime) {
  // A rating defaults to max 5 and value 0, and both come out as doubles. Progress is not capped
  // at 100, and its t keeps at most two decimals plus a percent sign. Time tracking turns seconds
  // into hours: 5400 gives 1.5h, and 10 gives about 0.0028 hours, printed as 0h. Exactly 0 seconds
  // gives "", and running and startedAt are ignored. For number and formula, a non-numeric string
  // passes through, result or n supplies the value, 1e-10 prints as 0, and a boolean gives "".
  const Case cases[] = {
      {"rating", "4", R"({"max":5.0,"rating":4.0,"t":"4"})"},
      {"rating", R"({"stars":3,"max":10})", R"({"max":10.0,"rating":3.0,"t":"3"})"},
      {"rating", R"({})", R"({"max":5.0,"rating":0.0,"t":"0"})"},
      {"progress", "33.333", R"({"progress":33.333,"t":"33.33%"})"},
      {"progress", R"({"pct":150})", R"({"progress":150.0,"t":"150%"})"},
      {"time_tracking", R"({"seconds":5400,"running":true,"startedAt":1})",
       R"({"hours":1.5,"t":"1.5h"})"},
      {"time_tracking", R"({"seconds":10})", R"({"hours":0.0,"t":"0h"})"},
      {"time_tracking", R"({"seconds":0})", R"("")"},
      {"time_tracking", R"({"ms":7200})", R"({"hours":2.0,"t":"2h"})"},
      {"number", R"("abc")", R"("abc")"},
      {"number", R"({"result":2.5})", R"("2.5")"},
      {"number", "1e-10", R"("0")"},
      {"formula", R"({"value":"x","n":7})", R"("7")"},
      {"number", "true", R"("")"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ShareCellText, ChoicesAndGenericValues) {
  // Only the string "yes", a nonzero number or a real boolean true count as checked; "TRUE", the
  // string "true" and an array all give No. A dropdown joins selected entries with ", ", keeping
  // empty ones, unlike tags. An empty selected string falls back to value. Mirror prefers display
  // over itemName, and text renders false as No, rounds numbers and keeps only the strings of an
  // array.
  const Case cases[] = {
      {"checkbox", R"("TRUE")", R"({"check":false,"t":"No"})"},
      {"checkbox", R"("yes")", R"({"check":true,"t":"Yes"})"},
      {"checkbox", "0.5", R"({"check":true,"t":"Yes"})"},
      {"checkbox", R"({"checked":"true"})", R"({"check":false,"t":"No"})"},
      {"checkbox", R"({"checked":true})", R"({"check":true,"t":"Yes"})"},
      {"checkbox", "[1]", R"({"check":false,"t":"No"})"},
      {"dropdown", R"("Red")", R"({"t":"Red","text":"Red"})"},
      {"dropdown", R"({"selected":["a","","b"]})", R"({"t":"a, , b","text":"a, , b"})"},
      {"dropdown", R"({"selected":"","value":"v"})", R"({"t":"v","text":"v"})"},
      {"dropdown", R"({"selected":[]})", R"("")"},
      {"mirror", R"({"display":"Shown","itemName":"Other"})", R"("Shown")"},
      {"text", "false", R"("No")"},
      {"text", "3.14159", R"("3.14")"},
      {"text", R"(["a",1,"b"])", R"("a, b")"},
      {"worldclock", R"({"zone":"UTC"})", R"("")"},
  };
  for (const auto& c : cases) check(c);
}

TEST(ShareCellText, NumberFormatting) {
  // At most two decimals are kept and trailing zeros are dropped: 3.14159 gives 3.14, 2.999 rounds
  // to 3 and 12.10 gives 12.1. A value that rounds to zero keeps its sign, so -0.004 gives "-0".
  // Magnitudes beyond the signed 64-bit integer range clamp to its ends, as 1e30 and -1e30 show.
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},
      {3.14159, "3.14"},
      {2.999, "3"},
      {0.001, "0"},
      {-0.004, "-0"},
      {-2.5, "-2.5"},
      {1e30, "9223372036854775807"},
      {-1e30, "-9223372036854775808"},
      {12.10, "12.1"},
      {5.0000000001, "5"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(format_share_number(v), text) << v;
}

}  // namespace
}  // namespace velora::share
