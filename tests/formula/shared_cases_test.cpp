// The case table the front end's formula engine also runs. A row's "value" or "error" is what
// both engines give unless the row has a "backend" column, which holds this engine's answer
// (as eval_formulas writes it) where the two languages differ by design.
#include <gtest/gtest.h>

#include <fstream>

#include "formula/evaluator.h"
#include "result_json.h"

namespace velora::testing {
namespace {

using formula::FormulaValue;

SortedJson load_cases() {
  std::ifstream in(std::string(VELORA_TEST_DATA) + "/formula_cases.json");
  return SortedJson::parse(in);
}

formula::VariableMap vars_of(const SortedJson& row) {
  formula::VariableMap vars;
  if (!row.contains("vars")) return vars;
  for (const auto& [name, v] : row["vars"].items()) {
    if (v.is_string()) {
      vars.set(name, FormulaValue::text(v.get<std::string>()));
    } else if (v.is_number()) {
      vars.set(name, FormulaValue::number(v.get<double>()));
    } else if (v.is_boolean()) {
      vars.set(name, FormulaValue::boolean(v.get<bool>()));
    } else {
      vars.set(name, FormulaValue());
    }
  }
  return vars;
}

// What the front end's columns say both engines give; null when the row only shows text.
std::optional<SortedJson> shared_expectation(const SortedJson& row) {
  if (row.contains("error")) return SortedJson{{"error", row["error"]}};
  if (row.contains("value")) return row["value"];
  return std::nullopt;
}

TEST(SharedFormulaCases, EveryRowPassesAndOnlyMarkedRowsDiffer) {
  const SortedJson table = load_cases();
  ASSERT_TRUE(table.contains("cases"));
  int marked = 0;
  for (const SortedJson& row : table["cases"]) {
    const std::string formula = row["formula"].get<std::string>();
    SCOPED_TRACE(formula);
    const SortedJson got = result_json(formula::evaluate_formula(formula, vars_of(row)));
    const std::optional<SortedJson> shared = shared_expectation(row);
    if (row.contains("backend")) {
      ++marked;
      EXPECT_TRUE(same_json(got, row["backend"])) << "got " << got.dump();
      // A backend column that repeats the shared answer hides no difference: drop it.
      if (shared) {
        EXPECT_FALSE(same_json(*shared, row["backend"])) << "backend column repeats";
      }
    } else {
      ASSERT_TRUE(shared.has_value()) << "a row that only shows text needs a backend column";
      EXPECT_TRUE(same_json(got, *shared)) << "got " << got.dump();
    }
  }
  EXPECT_GT(marked, 0);
}

TEST(SharedFormulaCases, NoFormulaIsListedTwice) {
  const SortedJson table = load_cases();
  std::set<std::pair<std::string, std::string>> seen;
  for (const SortedJson& row : table["cases"]) {
    const auto key =
        std::make_pair(row["formula"].get<std::string>(),
                       row.value("vars", SortedJson::object()).dump() + row.value("format", ""));
    EXPECT_TRUE(seen.insert(key).second) << key.first;
  }
}

}  // namespace
}  // namespace velora::testing
