// The formula language through its one entry point: values, operators, functions, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/clock.h"
#include "formula/evaluator.h"
#include "formula/unicode_case.h"

namespace velora::testing {
namespace {

using formula::evaluate_formula;
using formula::FormulaError;
using formula::FormulaResult;
using formula::FormulaValue;
using formula::VariableMap;

// N, T, B and E wrap a number, a text, a boolean and the empty value as a successful result, and
// Err wraps an error message. They keep the case tables short.
FormulaResult N(double v) { return FormulaValue::number(v); }
FormulaResult T(const char* v) { return FormulaValue::text(v); }
FormulaResult B(bool v) { return FormulaValue::boolean(v); }
FormulaResult E() { return FormulaValue(); }
FormulaResult Err(const char* m) { return FormulaError{m}; }

// An empty map, for formulas that refer to no names.
const VariableMap kNone;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Renders a result as its kind plus its value, so that gtest prints a readable difference. Numbers
// go through formula_text. A value that is none of number, text or boolean shows as empty.
std::string show(const FormulaResult& r) {
  if (const auto* e = std::get_if<FormulaError>(&r)) return "error: " + e->message;
  const FormulaValue& v = std::get<FormulaValue>(r);
  if (v.as_number()) return "number " + formula::formula_text(v);
  if (v.as_text()) return "text \"" + *v.as_text() + "\"";
  if (v.as_bool()) return *v.as_bool() ? "true" : "false";
  return "empty";
}

struct Case {
  const char* formula;
  FormulaResult expected;
};

// vars defaults to an empty map. On failure each check prints the formula.
void expect_cases(std::initializer_list<Case> cases, const VariableMap& vars = {}) {
  for (const Case& c : cases) {
    const FormulaResult got = evaluate_formula(c.formula, vars);
    EXPECT_EQ(show(got), show(c.expected)) << c.formula;
    // Same kind and value, beyond what the text shows (Text "1" against Number 1).
    EXPECT_TRUE(got == c.expected) << c.formula;
  }
}

// Positions are zero-based character offsets: in "1 < 2 < 3" the second '<' is at 6. Function
// names in messages are upper-cased with full case mapping, so ß becomes SS. "1e3" fails at the e,
// so formula literals take no exponent, even though parse_decimal does.
TEST(FormulaLanguage, ErrorsNameWhatWentWrongAndWhere) {
  expect_cases({
      {"(1", Err("expected )")},
      {"SUM(1,2", Err("expected ) closing SUM")},
      {"foo(1", Err("expected ) closing FOO")},
      {"foo(1)", Err("unknown function FOO")},
      {"if(1)", Err("IF needs 2-3 args")},
      {"1.2.3", Err("invalid float literal")},
      {".", Err("invalid float literal")},
      {"1 2", Err("unexpected '2' at 2")},
      {"+1", Err("unexpected character '+'")},
      {"SUM(1,)", Err("unexpected character ')'")},
      {"1 +", Err("unexpected end of formula")},
      {"1 < 2 < 3", Err("unexpected '<' at 6")},
      {"1e3", Err("unexpected 'e' at 1")},
      {"2^3", Err("unexpected '^' at 1")},
      // Positions count characters, not bytes.
      {"'héllo' #", Err("unexpected '#' at 8")},
      {"TRUE()", Err("unknown function TRUE")},
      {"ß(1)", Err("unknown function SS")},
      {"a ORb", Err("unexpected 'O' at 2")},
      // Every operand and argument is evaluated, so a later error still counts.
      {"1/0 + foo(1)", Err("unknown function FOO")},
      {"1 || bar()", Err("unknown function BAR")},
      {"IF(1, 2, bar())", Err("unknown function BAR")},
  });
}

// A formula with only whitespace is the same as an empty one, and this covers ideographic space,
// newline and no-break space as well.
TEST(FormulaLanguage, BlankFormulaEndsTooSoon) {
  const FormulaResult end = Err("unexpected end of formula");
  expect_cases({{"", end}, {"   ", end}, {"\t\u3000\n", end}, {"\u00a0", end}});
}

// Some rules are easy to miss. And binds tighter than or. Division or modulo by zero gives 0, and
// % takes the dividend's sign (7 % -3 = 1, -7 % 3 = -1). + adds two numeric-looking texts but
// concatenates when one side is not a number, so "' 2' + 1" gives " 21", while * reads '  7  ' as
// 7 and an unreadable '1,000' as 0.
TEST(FormulaLanguage, OperatorsAndPrecedence) {
  expect_cases({
      {"2 + 3 * 4", N(14)},
      {"(2 + 3) * 4", N(20)},
      {"1 + 2 = 3", B(true)},
      {"0 or 1 and 0", B(false)},
      {"1 or 0 and 0", B(true)},
      {"5 || 0", B(true)},
      {"5", N(5)},
      {"1 < 2 and 2 < 3", B(true)},
      {"1 && 0", B(false)},
      {"1 && 1", B(true)},
      {"1<=2", B(true)},
      {"not 0", B(true)},
      {"!1", B(false)},
      {"--5", N(5)},
      {"-'3'", N(-3)},
      {"1/0", N(0)},
      {"5%0", N(0)},
      {"1/{missing}", N(0)},
      {"7 % -3", N(1)},
      {"-7 % 3", N(-1)},
      {"'2' + '3'", N(5)},
      {"'2' + 'x'", T("2x")},
      {"' 2' + 1", T(" 21")},
      {"'2' + TRUE", T("2true")},
      {"'2' - 'x'", N(2)},
      {"1 & 2", T("12")},
      {"'a' & 'b'", T("ab")},
      {"'A' = 'a'", B(true)},
      {"'A' <> 'a'", B(true)},
      {"'A' != 'A'", B(false)},
      {"'É' = 'é'", B(false)},
      {"1 = 1.0", B(true)},
      {"0.1 + 0.2 = 0.3", B(false)},
      {"'  7  ' * 1", N(7)},
      {"'1e3' * 1", N(1000)},
      {"'1,000' * 1", N(0)},
      {"'-Infinity' * 1", N(-kInf)},
      {"5. + .5", N(5.5)},
  });
}

// Braces trim the name and ignore its case, and the closing brace may be missing. NOTE is a single
// name, not NOT followed by E, and an unknown name gives the empty value. A non-ASCII digit can
// continue a name but cannot start one.
TEST(FormulaLanguage, NamesLiteralsAndReferences) {
  const VariableMap vars = {{"budget", FormulaValue::number(5)},
                            {"order", FormulaValue::number(3)},
                            {"a٣", FormulaValue::number(2)},
                            {"straße", FormulaValue::number(9)}};
  expect_cases(
      {
          {"TRUE", B(true)},
          {"true", B(true)},
          {"True", B(true)},
          {"FALSE", B(false)},
          {"{  Budget  }", N(5)},
          {"{BUDGET} * 2", N(10)},
          {"{Budget", N(5)},
          {"budget + order", N(8)},
          {"NOTE", E()},
          {"a٣ * 2", N(4)},
          {"{Straße}", N(9)},
          // A bare name goes through upper case first: STRASSE is not straße.
          {"straße", E()},
          {"'abc", T("abc")},
          {"\"it's\"", T("it's")},
          {"٣", Err("unexpected character '٣'")},
      },
      vars);
}

// Empty text is false and a space is true. Non-numbers count as 0 in AVG, so AVG('a', 2) is 1. MIN
// and MAX with no arguments give +inf and -inf. ROUND rounds halves away from zero, takes negative
// digit counts and truncates fractional ones. DAYS(0, 129600000), a difference of -1.5 days, comes
// out as -2. LEN of a number counts its text form: 12.5 has length 4.
TEST(FormulaLanguage, Functions) {
  expect_cases({
      {"IF(0, 1/0, 'x')", T("x")},
      {"IF(0, 1)", E()},
      {"IF(1, 2, 3, 4)", N(2)},
      {"IF('', 1, 2)", N(2)},
      {"IF(' ', 1, 2)", N(1)},
      {"CONCAT('a', 1, TRUE, BLANK())", T("a1true")},
      {"CONCAT()", T("")},
      {"sum(1, '2', TRUE)", N(4)},
      {"AVG('a', 2)", N(1)},
      {"AVG()", N(0)},
      {"MIN()", N(kInf)},
      {"MAX()", N(-kInf)},
      {"MIN(3, 2, 5)", N(2)},
      {"MAX(1, 'nan', 2)", N(2)},
      {"ROUND(2.5)", N(3)},
      {"ROUND(-2.5)", N(-3)},
      {"ROUND(1234.5678, 2)", N(1234.57)},
      {"ROUND(1234, -2)", N(1200)},
      {"ROUND(1.25, 1.9)", N(1.3)},
      {"ROUND()", N(0)},
      {"DAYS(86400000 * 3, 0)", N(3)},
      {"DAYS(0, 129600000)", N(-2)},
      {"ABS(-3)", N(3)},
      {"ABS()", N(0)},
      {"LEN('héllo')", N(5)},
      {"LEN(12.5)", N(4)},
      {"LEN()", N(0)},
      {"UPPER('straße')", T("STRASSE")},
      {"LOWER('ÀB')", T("àb")},
      {"LOWER('ΟΔΟΣ')", T("οδος")},
      {"UPPER()", T("")},
  });
  // SUM starts from -0.
  const FormulaResult sum = evaluate_formula("SUM()", kNone);
  // -0 == 0 holds, so only the sign bit can show that SUM starts from -0.
  ASSERT_TRUE(std::get<FormulaValue>(sum).as_number());
  EXPECT_TRUE(std::signbit(*std::get<FormulaValue>(sum).as_number()));
}

TEST(FormulaLanguage, TodayIsTheCurrentInstant) {
  // The call sits between two clock reads, so the test holds however long evaluation takes. It
  // also shows that TODAY is not cut down to the start of a day.
  const int64_t before = now_ms();
  const FormulaResult r = evaluate_formula("TODAY()", kNone);
  const int64_t after = now_ms();
  const double* v = std::get<FormulaValue>(r).as_number();
  ASSERT_NE(v, nullptr);
  EXPECT_GE(*v, static_cast<double>(before));
  EXPECT_LE(*v, static_cast<double>(after));
}

// Whole numbers drop ".0" and -0 prints as 0. Large and tiny magnitudes print in full decimal
// without an exponent. Other values use the shortest digits that read back exactly, as in
// 0.30000000000000004. Infinities print as inf and -inf.
TEST(FormulaLanguage, TextFormOfNumbers) {
  expect_cases({
      {"CONCAT(3.0)", T("3")},
      {"CONCAT(-0)", T("0")},
      {"CONCAT('1e18' * 1)", T("1000000000000000000")},
      {"CONCAT('1e20' * 1)", T("100000000000000000000")},
      {"CONCAT(0.1 + 0.2)", T("0.30000000000000004")},
      {"CONCAT('1e-7' * 1)", T("0.0000001")},
      {"CONCAT(2.5)", T("2.5")},
      {"CONCAT(MIN())", T("inf")},
      {"CONCAT(MAX())", T("-inf")},
      {"CONCAT('nan' * 1)", T("NaN")},
  });
}

TEST(FormulaLanguage, NestingPastTheLimitIsAnErrorValue) {
  // Builds depth copies of open, then 1, then depth copies of close.
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // Exactly kMaxNesting levels succeed and one more fails, for parentheses, function calls and
  // prefix operators alike.
  const int limit = formula::kMaxNesting;
  const FormulaResult too_deep = Err("formula is nested too deeply");
  EXPECT_EQ(evaluate_formula(nested(limit, "(", ")"), kNone), N(1));
  EXPECT_EQ(evaluate_formula(nested(limit + 1, "(", ")"), kNone), too_deep);
  EXPECT_EQ(evaluate_formula(nested(limit, "ABS(", ")"), kNone), N(1));
  EXPECT_EQ(evaluate_formula(nested(limit + 1, "ABS(", ")"), kNone), too_deep);
  EXPECT_EQ(evaluate_formula(nested(limit, "-", ""), kNone), N(1));
  EXPECT_EQ(evaluate_formula(nested(limit + 1, "!", ""), kNone), too_deep);
  // Far past the limit, where unbounded recursion would have exhausted the stack.
  EXPECT_EQ(evaluate_formula(nested(200'000, "(", ")"), kNone), too_deep);
  EXPECT_EQ(evaluate_formula(nested(200'000, "NOT ", ""), kNone), too_deep);
  // Long flat formulas are not nested.
  std::string flat = "0";
  // 100,000 + operators in a row succeed, so the limit counts nesting, not operators.
  for (int i = 0; i < 100'000; ++i) flat += "+1";
  EXPECT_EQ(evaluate_formula(flat, kNone), N(100'000));
}

// parse_decimal takes an optional sign, a leading or trailing dot, an exponent and infinity in any
// case. It rejects surrounding space, commas, hex, fullwidth digits and trailing letters. Overflow
// gives ±inf and underflow gives 0. An empty optional means rejection.
TEST(FormulaLanguage, DecimalGrammar) {
  struct Row {
    const char* text;
    std::optional<double> value;
  };
  const Row rows[] = {
      {"5.", 5},          {".5", 0.5},     {"+1", 1},       {"-1e3", -1000},   {"2E-1", 0.2},
      {"1e", {}},         {"e3", {}},      {"", {}},        {".", {}},         {"1,0", {}},
      {" 1", {}},         {"0x10", {}},    {"1e400", kInf}, {"-1e400", -kInf}, {"1e-400", 0},
      {"INFINITY", kInf}, {"-inf", -kInf}, {"infinit", {}}, {"１", {}},        {"12abc", {}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(formula::parse_decimal(r.text), r.value) << r.text;
  }
  // NaN never equals itself, so these rows are checked with isnan and kept out of the table.
  EXPECT_TRUE(std::isnan(*formula::parse_decimal("NaN")));
  EXPECT_TRUE(std::isnan(*formula::parse_decimal("-nan")));
}

// One letter can map to several: ß to SS, ﬁ to FI, ᾳ to ΑΙ. İ lower-cases to i plus a combining
// dot, and σ appears at the end of a word as well. The titlecase letter ǅ maps both ways, and a
// supplementary-plane letter maps like any other.
TEST(FormulaLanguage, FullCaseMapping) {
  struct Row {
    const char* text;
    const char* upper;
    const char* lower;
  };
  const Row rows[] = {
      {"Straße", "STRASSE", "straße"},
      {"İstanbul", "İSTANBUL", "i\u0307stanbul"},
      {"ΟΔΟΣ ΣΑΣ", "ΟΔΟΣ ΣΑΣ", "οδος σας"},
      {"Σ", "Σ", "σ"},
      {"ﬁx ǅ", "FIX Ǆ", "ﬁx ǆ"},
      {"Ωμέγα", "ΩΜΈΓΑ", "ωμέγα"},
      {"ᾳ", "ΑΙ", "ᾳ"},
      {"Ꙁ𐐀", "Ꙁ𐐀", "ꙁ𐐨"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(formula::to_upper(std::string_view(r.text)), r.upper) << r.text;
    EXPECT_EQ(formula::to_lower(std::string_view(r.text)), r.lower) << r.text;
  }
}

}  // namespace
}  // namespace velora::testing
