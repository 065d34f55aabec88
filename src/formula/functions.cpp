// The language's fourteen functions. Arguments are used through their numeric values unless
// a function says otherwise; extra arguments are ignored and missing numbers count as 0.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/messages.h"
#include "formula/evaluator.h"
#include "formula/unicode_case.h"

namespace velora::formula {

namespace {

// Missing arguments count as 0, so DAYS(x) measures from time 0.
double arg(const std::vector<FormulaValue>& args, size_t i) {
  return i < args.size() ? numeric_value(args[i]) : 0.0;
}

FormulaValue num(double v) { return FormulaValue::number(v); }

double sum_of(const std::vector<FormulaValue>& args) {
  // Starts at -0.0, the additive identity, so SUM() and SUM(-0) both give -0 rather than +0.
  double s = -0.0;
  for (const FormulaValue& a : args) s += numeric_value(a);
  return s;
}

double round_to(double x, double digits) {
  if (std::isnan(digits)) digits = 0;
  // A NaN digit count means 0; otherwise the count is truncated and kept in int range. ROUND(1234,
  // -2) uses m = 0.01: 12.34 rounds to 12, which gives 1200.
  digits = std::clamp(std::trunc(digits), -2147483648.0, 2147483647.0);
  const double m = std::pow(10.0, digits);
  return std::round(x * m) / m;
}

std::string replace_name(std::string_view tmpl, std::string_view name) {
  std::string out(tmpl);
  out.replace(out.find("{NAME}"), 6, name);
  return out;
}

}  // namespace

FormulaResult eval_formula_function(std::string_view name, const std::vector<FormulaValue>& args) {
  if (name == "IF") {
    if (args.size() < 2) return FormulaError{std::string(msg::kFormulaIfArgs)};
    // Both branches were evaluated before the call and IF only picks one. With no third argument,
    // a false condition gives an empty value.
    if (truth_value(args[0])) return args[1];
    return args.size() > 2 ? args[2] : FormulaValue();
  }
  if (name == "CONCAT") {
    std::string out;
    for (const FormulaValue& a : args) out += formula_text(a);
    return FormulaValue::text(std::move(out));
  }
  // The gap between two millisecond times in whole days, rounded half away from zero, so a day and
  // a half gives 2.
  if (name == "DAYS") return num(std::round((arg(args, 0) - arg(args, 1)) / kDayMs));
  if (name == "ROUND") {
    if (args.empty()) return num(0);
    if (args.size() == 1) return num(std::round(arg(args, 0)));
    return num(round_to(arg(args, 0), arg(args, 1)));
  }
  if (name == "UPPER") {
    return FormulaValue::text(args.empty() ? std::string() : to_upper(formula_text(args[0])));
  }
  if (name == "LOWER") {
    return FormulaValue::text(args.empty() ? std::string() : to_lower(formula_text(args[0])));
  }
  if (name == "TODAY") return num(static_cast<double>(now_ms()));
  if (name == "BLANK") return FormulaValue();
  if (name == "SUM") return num(sum_of(args));
  if (name == "AVG") {
    return num(args.empty() ? 0.0 : sum_of(args) / static_cast<double>(args.size()));
  }
  if (name == "MIN" || name == "MAX") {
    const bool min = name == "MIN";
    // NaN values are skipped; with none left, MIN gives +infinity and MAX gives -infinity.
    double best =
        min ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (const FormulaValue& a : args) {
      const double v = numeric_value(a);
      if (std::isnan(v)) continue;
      if (min ? v < best : v > best) best = v;
    }
    return num(best);
  }
  if (name == "ABS") return num(std::fabs(arg(args, 0)));
  if (name == "LEN") {
    if (args.empty()) return num(0);
    const std::string text = formula_text(args[0]);
    size_t n = 0;
    // Counts code points by skipping UTF-8 continuation bytes, so é takes two bytes and counts as
    // 1.
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return num(static_cast<double>(n));
  }
  return FormulaError{replace_name(msg::kFormulaUnknownFunction, name)};
}

}  // namespace velora::formula
