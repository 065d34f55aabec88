#pragma once
// Formula results as eval_formulas answers them, for comparing with JSON expectations.
#include <cmath>

#include "core/json.h"
#include "formula/evaluator.h"

namespace velora::testing {

inline SortedJson result_json(const formula::FormulaResult& r) {
  if (const auto* e = std::get_if<formula::FormulaError>(&r)) return {{"error", e->message}};
  const formula::FormulaValue& v = std::get<formula::FormulaValue>(r);
  if (const double* n = v.as_number()) return std::isfinite(*n) ? SortedJson(*n) : nullptr;
  if (const std::string* t = v.as_text()) return *t;
  if (const bool* b = v.as_bool()) return *b;
  return nullptr;
}

// Equal JSON, numbers within a relative 1e-9.
inline bool same_json(const SortedJson& a, const SortedJson& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(y));
  }
  return a == b;
}

}  // namespace velora::testing
