// Random token streams and random well-formed expressions through the parser and evaluator
// with a fixed seed: every formula ends with a value or one of the language's own errors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "formula/evaluator.h"

namespace velora::testing {
namespace {

using formula::FormulaError;
using formula::FormulaResult;
using formula::FormulaValue;

// The static local is built once, on the first call. Its names cover every value kind, including
// the empty value.
const formula::VariableMap& fuzz_vars() {
  static const formula::VariableMap vars = {{"budget", FormulaValue::number(12.5)},
                                            {"status", FormulaValue::text("Done")},
                                            {"done", FormulaValue::boolean(true)},
                                            {"due", FormulaValue::number(1.7e12)},
                                            {"nothing", FormulaValue()}};
  return vars;
}

// The beginnings of every message the language can give.
bool known_error(const std::string& m) {
  // Only prefixes are matched, because full messages go on with the offending character, a
  // position or a function name, as in "unexpected '2' at 2" or "expected ) closing SUM".
  static const char* const kPrefixes[] = {"unexpected end of formula",
                                          "expected )",
                                          "unexpected character '",
                                          "invalid float literal",
                                          "unknown function ",
                                          "IF needs 2-3 args",
                                          "unexpected '",
                                          "formula is nested too deeply"};
  for (const char* p : kPrefixes) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    if (m.rfind(p, 0) == 0) return true;
  }
  return false;
}

// Any value passes, and only an error whose message has no known prefix fails. An ASSERT inside a
// void function returns only from check, so the caller has to test for the failure.
void check(const std::string& text) {
  const FormulaResult r = formula::evaluate_formula(text, fuzz_vars());
  if (const auto* e = std::get_if<FormulaError>(&r)) {
    ASSERT_TRUE(known_error(e->message)) << text << " -> " << e->message;
  }
}

// The tokens mix well-formed pieces with broken ones: lone quotes, unclosed braces, a bad number,
// operators the language does not have, case variants of keywords and names that start with a
// keyword. Non-ASCII letters and digits, several kinds of whitespace and invalid UTF-8 bytes are
// in the list too.
const char* const kTokens[] = {
    "1",      "0",       "2.5",     ".",    "1.2.3",    "007",        "'a'",    "\"b c\"",
    "'",      "\"",      "{",       "}",    "{Budget}", "{ status }", "{due",   "(",
    ")",      ",",       "+",       "-",    "*",        "/",          "%",      "&",
    "&&",     "||",      "!",       "=",    "==",       "!=",         "<>",     "<",
    "<=",     ">",       ">=",      "^",    "#",        "$",          ";",      " ",
    "\t",     "\u3000",  "AND",     "or",   "Not",      "ORDER",      "TRUE",   "false",
    "budget", "x",       "IF(",     "SUM(", "CONCAT(",  "DAYS(",      "ROUND(", "UPPER(",
    "LOWER(", "TODAY()", "BLANK()", "AVG(", "MIN(",     "MAX(",       "ABS(",   "LEN(",
    "NOPE(",  "ß",       "é",       "٣",    "\xff",     "\xe2\x82",   "𐐀",      "\n",
    "1e5",    "inf",     "nan"};

TEST(FormulaFuzz, RandomTokenStreams) {
  std::mt19937 rng(20'260'314);
  std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
  // Lengths run from 0 to 40 tokens, so the empty formula is included.
  std::uniform_int_distribution<int> length(0, 40);
  for (int n = 0; n < 20'000; ++n) {
    std::string text;
    for (int k = length(rng); k > 0; --k) text += kTokens[pick(rng)];
    check(text);
    // After the first unknown message, this stops the loop instead of going on to report thousands
    // more.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// A random expression of the grammar; past the nesting limit now and then.
std::string expression(std::mt19937& rng, int depth) {
  // Each node has 0.875 children on average, so expressions stay finite but vary in size.
  std::uniform_int_distribution<int> choice(0, depth > 130 ? 6 : 15);
  static const char* const kLeaves[] = {"1",        "0.5",  "'x'",  "\"12\"",  "{budget}",
                                        "{Status}", "done", "TRUE", "nothing", "TODAY()",
                                        "BLANK()",  "''",   "3.25", "{ due }"};
  static const char* const kBinary[] = {" + ", "-",  " * ",   " / ",  " % ",  " & ",  " = ", " <> ",
                                        " < ", ">=", " AND ", " or ", " && ", " || ", "!="};
  static const char* const kFunctions[] = {"IF",  "CONCAT", "DAYS", "ROUND", "UPPER", "LOWER",
                                           "SUM", "AVG",    "MIN",  "MAX",   "ABS",   "LEN"};
  auto leaf = [&] {
    return std::string(
        kLeaves[std::uniform_int_distribution<size_t>(0, std::size(kLeaves) - 1)(rng)]);
  };
  // The choice range is 0 to 15 up to depth 130 and 0 to 6 beyond it, so every deeper call returns
  // a leaf. The 0.875 average is 6/16 from binary nodes, plus 1/16 each for parentheses and
  // negation, plus 4/16 × 1.5 from function arguments.
  switch (choice(rng)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      // Seven of the sixteen choices end the branch with a leaf.
      return leaf();
    // Three of the sixteen choices give a binary node with two subexpressions.
    case 7:
    case 8:
    case 9:
      // In parentheses: comparisons do not chain.
      return "(" + expression(rng, depth + 1) +
             kBinary[std::uniform_int_distribution<size_t>(0, std::size(kBinary) - 1)(rng)] +
             expression(rng, depth + 1) + ")";
    case 10:
      return "(" + expression(rng, depth + 1) + ")";
    // NOT is picked one time in three and minus otherwise. Without its trailing space, NOT would
    // run into a following leaf such as nothing and form a different name.
    case 11:
      return std::string(std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? "NOT " : "-") +
             expression(rng, depth + 1);
    // Choices 12 to 15 give a call with zero to three arguments. IF with fewer than two arguments
    // is one source of the IF error that RandomExpressions accepts.
    default: {
      std::string s =
          kFunctions[std::uniform_int_distribution<size_t>(0, std::size(kFunctions) - 1)(rng)];
      s += "(";
      for (int k = std::uniform_int_distribution<int>(0, 3)(rng); k > 0; --k) {
        s += expression(rng, depth + 1);
        if (k > 1) s += ", ";
      }
      return s + ")";
    }
  }
}

// Deep chains: the only way past the nesting limit for a random grammar walk.
std::string deep(std::mt19937& rng) {
  // kOpen and kClose run in parallel: each opener's closer sits at the same index. Prefix
  // operators need no closer, and "IF(1, " is completed by ", 2)".
  static const char* const kOpen[] = {"(", "-", "!", "NOT ", "ABS(", "IF(1, "};
  static const char* const kClose[] = {")", "", "", "", ")", ", 2)"};
  std::string text;
  std::vector<size_t> opened;
  // The chain has 50 to 400 openers. Each choice is recorded so that the closers can be written in
  // reverse, which keeps the text correctly nested.
  for (int k = std::uniform_int_distribution<int>(50, 400)(rng); k > 0; --k) {
    opened.push_back(std::uniform_int_distribution<size_t>(0, std::size(kOpen) - 1)(rng));
    text += kOpen[opened.back()];
  }
  text += "1";
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) text += kClose[*it];
  return text;
}

TEST(FormulaFuzz, RandomExpressions) {
  std::mt19937 rng(4'711);
  int errors = 0;
  for (int n = 0; n < 5'000; ++n) {
    // Every tenth formula, 500 in all, is a deep chain. The rest come from the grammar walk.
    const std::string text = n % 10 == 9 ? deep(rng) : expression(rng, 0);
    const FormulaResult r = formula::evaluate_formula(text, fuzz_vars());
    if (const auto* e = std::get_if<FormulaError>(&r)) {
      ++errors;
      // Well-formed expressions fail only by nesting too deep or by IF's argument count.
      ASSERT_TRUE(e->message == "formula is nested too deeply" || e->message == "IF needs 2-3 args")
          << text << " -> " << e->message;
    }
  }
  // At least one formula has to succeed, so an evaluator that fails every formula is caught.
  EXPECT_LT(errors, 5'000);
}

}  // namespace
}  // namespace velora::testing
