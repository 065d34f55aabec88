// How each stored cell shape reaches a formula.
#include "formula/cell_binding.h"

#include <gtest/gtest.h>

namespace velora::testing {
namespace {

using formula::bind_cell;
using formula::FormulaValue;

TEST(CellBinding, EachStoredShapeBindsByTheTable) {
  struct Row {
    const char* stored;
    FormulaValue expected;
  };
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
  for (const Row& r : rows) EXPECT_TRUE(bind_cell(r.stored) == r.expected) << r.stored;
}

}  // namespace
}  // namespace velora::testing
