/*
 * Converts formula values to numbers, text and truth values, with parse_decimal as the only reader
 * of numeric text. numeric_value tries parse_decimal on the text as it stands and then again after
 * trimming. formula_text prints numbers in fixed notation, and truth_value follows the rules in
 * value.h.
 */
#include "formula/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "portability/unicode.h"

namespace velora::formula {

namespace {

// Only a is folded to lowercase, so b must already be lowercase ASCII, as every literal passed
// here is.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (equals_ascii_nocase(s, "inf") || equals_ascii_nocase(s, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ascii_nocase(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Check the grammar first: from_chars alone would take a leading part of the text.
  size_t i = 0;
  // Counting digits on both sides of the point rejects an empty string, a lone "." and a bare
  // sign.
  size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  const size_t int_end = i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (i == s.size() || !is_digit(s[i])) return std::nullopt;
    while (i < s.size() && is_digit(s[i])) {
      // Digits past the cap are read but not added, so a huge exponent cannot overflow long. An
      // exponent that large makes the result infinite or zero anyway.
      if (exponent < 1'000'000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;

  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the magnitude says which way it fell.
    size_t lead = 0;
    while (lead < int_end && s[lead] == '0') ++lead;
    // This is the position of the first significant digit. For "1e400" there is one integer digit,
    // so 1 + 400 > 0 gives infinity. "0.0001e-400" has none and loses 3 more for the zeros after
    // the point, so -3 - 400 ≤ 0 gives 0.
    long magnitude = static_cast<long>(int_end - lead);
    if (magnitude == 0) {
      size_t k = int_end + 1;
      while (k < s.size() && s[k] == '0') ++k, --magnitude;
    }
    v = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return std::nullopt;
  }
  // The sign is applied last, so "-1e400" gives -infinity and an underflowing negative gives -0.
  return negative ? -v : v;
}

double numeric_value(const FormulaValue& v) {
  if (const double* n = v.as_number()) return *n;
  if (const std::string* t = v.as_text()) {
    // Plain numbers, the common case, need no trimming.
    if (auto d = parse_decimal(*t)) return *d;
    return parse_decimal(trim_white_space(*t)).value_or(0.0);
  }
  if (const bool* b = v.as_bool()) return *b ? 1.0 : 0.0;
  return 0.0;
}

std::string formula_text(const FormulaValue& v) {
  if (const std::string* t = v.as_text()) return *t;
  if (const bool* b = v.as_bool()) return *b ? "true" : "false";
  const double* n = v.as_number();
  if (!n) return {};
  const double x = *n;
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[400];
  const double whole = std::trunc(x);
  // A value within epsilon of a whole number prints as that number; -0.0 truncates to zero and
  // prints "0".
  if (std::fabs(x - whole) < std::numeric_limits<double>::epsilon()) {
    if (whole == 0) return "0";
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
    return std::string(buf, end);
  }
  // With no precision given, to_chars writes the shortest fixed-form text that reads back to x.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, end);
}

bool truth_value(const FormulaValue& v) {
  if (const double* n = v.as_number()) return *n != 0;  // NaN != 0 holds
  if (const std::string* t = v.as_text()) return !t->empty();
  if (const bool* b = v.as_bool()) return *b;
  return false;
}

}  // namespace velora::formula
