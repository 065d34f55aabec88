#pragma once
// The values of the formula language and the three conversions every operator and function
// goes through: to a number, to text and to a truth value.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace velora::formula {

// An ASCII digit, whatever the locale says.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Empty {
  bool operator==(const Empty&) const = default;
};

// Number, Text, Bool or Empty.
class FormulaValue {
 public:
  FormulaValue() = default;
  static FormulaValue number(double v) { return FormulaValue(Var(std::in_place_index<1>, v)); }
  static FormulaValue text(std::string v) {
    return FormulaValue(Var(std::in_place_index<2>, std::move(v)));
  }
  static FormulaValue boolean(bool v) { return FormulaValue(Var(std::in_place_index<3>, v)); }

  bool is_empty() const { return v_.index() == 0; }
  const double* as_number() const { return std::get_if<1>(&v_); }
  const std::string* as_text() const { return std::get_if<2>(&v_); }
  const bool* as_bool() const { return std::get_if<3>(&v_); }

  bool operator==(const FormulaValue& o) const = default;

 private:
  using Var = std::variant<Empty, double, std::string, bool>;
  explicit FormulaValue(Var v) : v_(std::move(v)) {}
  Var v_;
};

// The decimal grammar of numbers in text: an optional sign, digits with an optional fraction
// ("5." and ".5" too) and an optional exponent, or inf, infinity or nan in any case. Nothing
// else, not even surrounding white space.
std::optional<double> parse_decimal(std::string_view text);

// A Number is itself; Text trimmed and read as a decimal, else 0; true 1; false and Empty 0.
double numeric_value(const FormulaValue& v);
// Whole numbers without a fraction, others as the shortest text that reads back the same,
// never with an exponent; NaN, inf and -inf by name.
std::string formula_text(const FormulaValue& v);
// False for 0, -0, the empty text, false and Empty; true for everything else (NaN too).
bool truth_value(const FormulaValue& v);

}  // namespace velora::formula
