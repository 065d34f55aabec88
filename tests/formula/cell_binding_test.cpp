// How each stored cell shape reaches a formula.
#include "formula/cell_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/json.h"

namespace velora::testing {
namespace {

using formula::bind_cell;
using formula::FormulaValue;

// Strings bind as text even when they look numeric. Numbers bind as numbers. Null, arrays,
// malformed input, empty input and leading zeros give the empty value. An object binds to its
// first usable member in this order: a string text, a numeric value, a numeric date, then a
// boolean checked. An object with none of these binds as its compact, key-sorted JSON.
TEST(CellBinding, EachStoredShapeBindsByTheTable) {
  struct Row {
    const char* stored;
    FormulaValue expected;
  };
  // A few rows need a note. With a duplicate key the last member wins, so {"value":1,"value":2}
  // binds 2. A member of the wrong type, such as a string value or a numeric text, is passed over,
  // and the next rule applies.
  const Row rows[] = {
      {R"("abc")", FormulaValue::text("abc")},
      {R"("a\"b\u00e9")", FormulaValue::text("a\"bé")},
      {R"("12")", FormulaValue::text("12")},
      {"12", FormulaValue::number(12)},
      {"-1.5e2", FormulaValue::number(-150)},
      {"true", FormulaValue::boolean(true)},
      {"false", FormulaValue::boolean(false)},
      {"null", FormulaValue()},
      {"[1,2]", FormulaValue()},
      {"{bad", FormulaValue()},
      {"", FormulaValue()},
      {"012", FormulaValue()},
      {R"({"id":2,"text":"Done"})", FormulaValue::text("Done")},
      {R"({"value":4})", FormulaValue::number(4)},
      {R"({"value":"4"})", FormulaValue::text(R"({"value":"4"})")},
      // Dates reach formulas in ms and checkboxes as booleans.
      {R"({"date":1767225600000})", FormulaValue::number(1767225600000.0)},
      {R"({"checked":false})", FormulaValue::boolean(false)},
      {R"({"checked":true})", FormulaValue::boolean(true)},
      {R"({"date":null})", FormulaValue::text(R"({"date":null})")},
      // Other objects as compact JSON with the keys in order.
      {R"({ "tags" : ["b", "a"], "extra": 1 })",
       FormulaValue::text(R"({"extra":1,"tags":["b","a"]})")},
      {R"({"ids":["p1"]})", FormulaValue::text(R"({"ids":["p1"]})")},
      {R"({"text":5,"value":2})", FormulaValue::number(2)},
      {R"({"text":"a","x":[1]})", FormulaValue::text("a")},
      {R"( { "text" : "spaced" } )", FormulaValue::text("spaced")},
      {R"({"text":"é"})", FormulaValue::text("é")},
      {R"({"value":1,"value":2})", FormulaValue::number(2)},
      {R"({"checked":"yes"})", FormulaValue::text(R"({"checked":"yes"})")},
      {R"({"value":01})", FormulaValue()},
      {R"({"text":"a",})", FormulaValue()},
      {"{}", FormulaValue::text("{}")},
  };
  // On failure each row prints its stored text.
  for (const Row& r : rows) EXPECT_TRUE(bind_cell(r.stored) == r.expected) << r.stored;
}

}  // namespace
}  // namespace velora::testing

namespace velora::testing {
namespace {

// The table read through the JSON reader alone, to hold the shortcuts for plain numbers,
// plain strings and flat objects to the same answers.
FormulaValue by_json_reader(std::string_view stored) {
  // There is no callback and exceptions are off, so malformed input comes back as a discarded
  // value instead of throwing.
  const SortedJson j = SortedJson::parse(stored, nullptr, false);
  // Parse failures, null and arrays all bind to the empty value, as in the table.
  if (j.is_discarded() || j.is_null() || j.is_array()) return FormulaValue();
  if (j.is_string()) return FormulaValue::text(j.get<std::string>());
  if (j.is_number()) return FormulaValue::number(j.get<double>());
  if (j.is_boolean()) return FormulaValue::boolean(j.get<bool>());
  // The member checks run in the same order as the table's preference: text, value, date, checked.
  // Each check requires the member's type, so a member of the wrong type falls through to the
  // next.
  if (j.contains("text") && j["text"].is_string()) return FormulaValue::text(j["text"]);
  if (j.contains("value") && j["value"].is_number()) return FormulaValue::number(j["value"]);
  if (j.contains("date") && j["date"].is_number()) return FormulaValue::number(j["date"]);
  if (j.contains("checked") && j["checked"].is_boolean()) {
    return FormulaValue::boolean(j["checked"]);
  }
  // An object that matches none of the four members is dumped whole. SortedJson keeps its keys
  // ordered, which gives the key-sorted text the table expects.
  return FormulaValue::text(dump(j));
}

TEST(CellBinding, ShortcutsAgreeWithTheJsonReader) {
  // Besides the four meaningful keys there are decoys. "id" is one, an escaped spelling of a key
  // is another, and so are an empty key and a bare unquoted name. The shortcut must treat each of
  // them as the reader does.
  static const char* const kKeys[] = {"\"text\"", "\"value\"",      "\"date\"", "\"checked\"",
                                      "\"id\"",   "\"te\\u0078t\"", "\"\"",     "text"};
  // The values include malformed numbers such as 01, 1., - and tru, an unterminated string, an
  // escaped string and an overflowing exponent.
  static const char* const kValues[] = {
      "\"Done\"", "\"\"", "\"a\\\"\"", "\"é\"", "12",  "-0.5", "1e3",   "01",  "1.",         "true",
      "false",    "null", "[1]",       "{}",    "\"x", "-",    "1e999", "tru", "\"\\u00e9\""};
  static const char* const kNoise[] = {" ", "\t", ",", ":", "{", "}", "\"", "]", "\n"};
  // A fixed seed gives the same 20,000 inputs on every run.
  std::mt19937 rng(99);
  // any picks an element of a list uniformly, and chance(p) is true p percent of the time. Both
  // draw from the same generator, so the order of calls fixes the inputs.
  auto any = [&](const auto& list) {
    return std::string(list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)]);
  };
  auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
  };
  for (int n = 0; n < 20'000; ++n) {
    // Objects of one to four members, now and then with a piece out of place.
    std::string s = chance(95) ? "{" : "";
    for (int k = std::uniform_int_distribution<int>(1, 4)(rng); k > 0; --k) {
      if (chance(10)) s += " ";
      // About one separator in twenty is swapped for a noise character, which can break the object
      // or change how it parses.
      s += any(kKeys) + (chance(95) ? ":" : any(kNoise)) + any(kValues);
      if (k > 1) s += chance(95) ? "," : any(kNoise);
    }
    if (chance(95)) s += "}";
    if (chance(5)) s += any(kNoise);
    // Both readers see the same text, and the test demands the same answer from each.
    const FormulaValue got = bind_cell(s), want = by_json_reader(s);
    // NaN never compares equal, even to itself. Two NaN numbers therefore count as agreement here.
    // ASSERT stops at the first disagreement and prints the input.
    ASSERT_TRUE(got == want || (got.as_number() && want.as_number() &&
                                std::isnan(*got.as_number()) && std::isnan(*want.as_number())))
        << s;
  }
}

}  // namespace
}  // namespace velora::testing
