/*
 * Evaluates a formula in one recursive-descent pass, computing each value as it parses. Precedence
 * runs from or_level through and_level, comparison, sum, product and unary down to primary, and
 * each level calls the next tighter one for its operands. evaluate_formula decodes the UTF-8 text
 * into the thread's reusable Scratch, runs or_level and rejects any text left over. Parentheses,
 * calls and prefix operators raise depth_ through enter, capped at kMaxNesting. A call keeps its
 * arguments in the Scratch slot for its depth, so inner calls keep lists of their own.
 */
#include "formula/evaluator.h"

#include <cmath>
#include <string>

#include "core/messages.h"
#include "formula/unicode_case.h"
#include "portability/unicode.h"

namespace velora::formula {

namespace {

// Replaces only the first occurrence of key; a template without it comes back unchanged.
std::string fill(std::string_view tmpl, std::string_view key, std::string_view value) {
  std::string out(tmpl);
  if (auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), value);
  return out;
}

std::string utf8_of(char32_t c) { return encode_utf8(std::u32string_view(&c, 1)); }

// Formula equality uses this: only A to Z and a to z fold, so "abc" = "ABC" holds, while non-ASCII
// letters must match exactly.
bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Buffers one evaluation reuses from the last on the same thread: the characters and an
// argument list per nesting level. They carry nothing from one formula to the next.
struct Scratch {
  std::u32string chars;
  // One argument list per depth. call indexes it by depth_, which enter never lets pass
  // kMaxNesting.
  std::vector<std::vector<FormulaValue>> args =
      std::vector<std::vector<FormulaValue>>(kMaxNesting + 2);
  bool busy = false;
};

// Each grammar rule reads from the current position and leaves its value in `out`, or sets
// the error and answers false; the first error ends the formula.
class Parser {
 public:
  Parser(std::u32string_view s, const Variables& vars, Scratch& scratch)
      : s_(s), vars_(vars), scratch_(scratch) {}

  bool or_level(FormulaValue& out) {
    if (!and_level(out)) return false;
    for (;;) {
      skip_space();
      // Left-associative: each further OR or || folds into out. Both sides are always evaluated,
      // with no short-circuit.
      if (!symbol(U"||") && !keyword(U"OR")) return true;
      FormulaValue right;
      if (!and_level(right)) return false;
      out = FormulaValue::boolean(truth_value(out) || truth_value(right));
    }
  }

  void skip_space() {
    while (pos_ < s_.size()) {
      const char32_t c = s_[pos_];
      // Space and ASCII 0x09 to 0x0D count as white space; above ASCII the Unicode test decides.
      if (c == ' ' || (c < 0x80 ? c >= 0x09 && c <= 0x0D : is_white_space(c))) {
        ++pos_;
      } else {
        break;
      }
    }
  }
  size_t pos() const { return pos_; }
  const std::string& error() const { return error_; }

 private:
  bool and_level(FormulaValue& out) {
    if (!comparison(out)) return false;
    for (;;) {
      skip_space();
      if (!symbol(U"&&") && !keyword(U"AND")) return true;
      FormulaValue right;
      if (!comparison(right)) return false;
      out = FormulaValue::boolean(truth_value(out) && truth_value(right));
    }
  }

  bool comparison(FormulaValue& out) {
    if (!sum(out)) return false;
    skip_space();
    const char32_t first = at(0);
    // At most one comparison per level. In 1<2<3 the first part gives true, and the rest, <3, is
    // left over, which evaluate_formula reports as an error.
    if (first != '<' && first != '>' && first != '!' && first != '=') return true;
    // Two-character operators come first so that <= is not read as < followed by =. A lone !
    // matches none of them and is left for the caller.
    static constexpr std::u32string_view kOps[] = {U"<=", U">=", U"<>", U"!=",
                                                   U"==", U"=",  U"<",  U">"};
    for (std::u32string_view op : kOps) {
      if (!symbol(op)) continue;
      FormulaValue right;
      if (!sum(right)) return false;
      bool r = false;
      if (op == U"=" || op == U"==") {
        r = ascii_equal_nocase(formula_text(out), formula_text(right));
      } else if (op == U"<>" || op == U"!=") {
        // Unlike = and ==, this compares the texts exactly, case included.
        r = formula_text(out) != formula_text(right);
      } else {
        const double a = numeric_value(out), b = numeric_value(right);
        r = op == U"<" ? a < b : op == U"<=" ? a <= b : op == U">" ? a > b : a >= b;
      }
      out = FormulaValue::boolean(r);
      return true;
    }
    return true;
  }

  bool sum(FormulaValue& out) {
    if (!product(out)) return false;
    for (;;) {
      skip_space();
      char32_t op = 0;
      if (symbol(U"+")) {
        op = '+';
      } else if (symbol(U"-")) {
        op = '-';
      } else if (at(0) == '&' && at(1) != '&') {  // "&&" belongs to the and-level
        ++pos_;
        op = '&';
      } else {
        return true;
      }
      FormulaValue right;
      if (!product(right)) return false;
      if (op == '-') {
        out = FormulaValue::number(numeric_value(out) - numeric_value(right));
      } else if (op == '&') {
        out = FormulaValue::text(formula_text(out) + formula_text(right));
      } else {
        out = add(out, right);
      }
    }
  }

  static FormulaValue add(const FormulaValue& a, const FormulaValue& b) {
    // A text operand makes + concatenate unless both sides read as decimals, so 'a' + 1 joins the
    // two texts. Two non-text values always add.
    if (a.as_text() || b.as_text()) {
      std::string ta = formula_text(a), tb = formula_text(b);
      if (!parse_decimal(ta) || !parse_decimal(tb)) return FormulaValue::text(ta + tb);
    }
    return FormulaValue::number(numeric_value(a) + numeric_value(b));
  }

  bool product(FormulaValue& out) {
    if (!unary(out)) return false;
    for (;;) {
      skip_space();
      char32_t op = at(0);
      if (op != '*' && op != '/' && op != '%') return true;
      ++pos_;
      FormulaValue right;
      if (!unary(right)) return false;
      const double a = numeric_value(out), b = numeric_value(right);
      double r = 0;  // division and remainder by zero give 0
      if (op == '*') {
        r = a * b;
      } else if (b != 0) {
        // std::fmod keeps the sign of a, so -7 % 3 gives -1.
        r = op == '/' ? a / b : std::fmod(a, b);
      }
      out = FormulaValue::number(r);
    }
  }

  bool unary(FormulaValue& out) {
    skip_space();
    int kind = 0;
    if (symbol(U"-")) {
      kind = 1;
    } else if (symbol(U"!") || keyword(U"NOT")) {
      kind = 2;
    } else {
      return primary(out);
    }
    // Each prefix operator counts as one nesting level, so a long run of minus signs stops at
    // kMaxNesting instead of exhausting the stack. --1 gives 1.
    if (!enter()) return false;
    const bool ok = unary(out);
    --depth_;
    if (!ok) return false;
    out = kind == 1 ? FormulaValue::number(-numeric_value(out))
                    : FormulaValue::boolean(!truth_value(out));
    return true;
  }

  bool primary(FormulaValue& out) {
    skip_space();
    if (pos_ >= s_.size()) return fail(std::string(msg::kFormulaEnd));
    const char32_t c = s_[pos_];
    if (c == '(') {
      ++pos_;
      if (!enter()) return false;
      const bool ok = or_level(out);
      --depth_;
      if (!ok) return false;
      skip_space();
      // at() answers 0 past the end, so a missing ) at the end of the text fails here too.
      if (at(0) != ')') return fail(std::string(msg::kFormulaExpectedClose));
      ++pos_;
      return true;
    }
    if (c == '{') {
      // A braced name runs to the next } or to the end of the text and may hold spaces and
      // operator characters. Its ends are trimmed before lower-casing, so { Due Date } reads the
      // variable due date.
      const size_t start = ++pos_;
      while (pos_ < s_.size() && s_[pos_] != '}') ++pos_;
      std::u32string_view name = s_.substr(start, pos_ - start);
      if (pos_ < s_.size()) ++pos_;
      while (!name.empty() && is_white_space(name.front())) name.remove_prefix(1);
      while (!name.empty() && is_white_space(name.back())) name.remove_suffix(1);
      out = lookup(ascii(name) ? ascii_cased(name, false) : encode_utf8(to_lower(name)));
      return true;
    }
    if (c == '"' || c == '\'') {
      const size_t start = ++pos_;
      while (pos_ < s_.size() && s_[pos_] != c) ++pos_;
      out = FormulaValue::text(encode_utf8(s_.substr(start, pos_ - start)));
      if (pos_ < s_.size()) ++pos_;
      return true;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
      // The run takes digits and dots together, so a second dot stays in it for parse_decimal to
      // judge. A leading dot, as in .5, also starts a number.
      const size_t start = pos_;
      while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.')) ++pos_;
      const std::string run = ascii_cased(s_.substr(start, pos_ - start), false);
      const std::optional<double> v = parse_decimal(run);
      if (!v) return fail(std::string(msg::kFormulaBadNumber));
      out = FormulaValue::number(*v);
      return true;
    }
    if (is_identifier_start(c)) {
      const size_t start = pos_;
      while (pos_ < s_.size() && is_identifier_char(s_[pos_])) ++pos_;
      const std::u32string_view word = s_.substr(start, pos_ - start);
      const bool plain = ascii(word);
      const std::string upper = plain ? ascii_cased(word, true) : encode_utf8(to_upper(word));
      // Spaces may separate a function name from its parenthesis, as in SUM (1, 2). Otherwise the
      // position returns to the word's end, so the caller sees those spaces.
      const size_t after = pos_;
      skip_space();
      if (at(0) == '(') {
        ++pos_;
        return call(upper, out);
      }
      pos_ = after;
      // TRUE and FALSE in any case are literals, so a variable with either name can only be read
      // in braces.
      if (upper == "TRUE" || upper == "FALSE") {
        out = FormulaValue::boolean(upper == "TRUE");
        return true;
      }
      // The name goes back to lower case from its upper-cased form.
      out = lookup(plain ? ascii_cased(word, false) : to_lower(std::string_view(upper)));
      return true;
    }
    return fail(fill(msg::kFormulaUnexpectedChar, "{c}", utf8_of(c)));
  }

  // After the opening parenthesis of a call.
  bool call(const std::string& name, FormulaValue& out) {
    if (!enter()) return false;
    // enter has already raised depth_, so this slot belongs to this call, and an argument that is
    // itself a call uses the next one. Clearing it drops the arguments of an earlier call at the
    // same depth.
    std::vector<FormulaValue>& args = scratch_.args[static_cast<size_t>(depth_)];
    args.clear();
    skip_space();
    // TODAY() passes no arguments. A trailing comma instead makes primary fail at the ).
    if (at(0) != ')') {
      for (;;) {
        args.emplace_back();
        if (!or_level(args.back())) return false;
        skip_space();
        if (at(0) != ',') break;
        ++pos_;
      }
    }
    --depth_;
    skip_space();
    if (at(0) != ')') return fail(fill(msg::kFormulaExpectedCloseOf, "{NAME}", name));
    ++pos_;
    // The function runs only after its whole argument list is parsed, and any error it answers
    // becomes the formula's error.
    FormulaResult r = eval_formula_function(name, args);
    if (auto* e = std::get_if<FormulaError>(&r)) return fail(std::move(e->message));
    out = std::move(std::get<FormulaValue>(r));
    return true;
  }

  FormulaValue lookup(std::string_view name) const {
    const FormulaValue* v = vars_.find(name);
    return v ? *v : FormulaValue();
  }

  static bool ascii(std::u32string_view s) {
    for (char32_t c : s) {
      if (c >= 0x80) return false;
    }
    return true;
  }
  // Most names are ASCII: those are cased without the tables.
  static std::string ascii_cased(std::u32string_view s, bool upper) {
    std::string out(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) {
      char c = static_cast<char>(s[i]);
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      out[i] = c;
    }
    return out;
  }

  char32_t at(size_t ahead) const {
    return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : char32_t(0);
  }

  bool symbol(std::u32string_view sym) {
    if (s_.substr(pos_, sym.size()) != sym) return false;
    pos_ += sym.size();
    return true;
  }

  // OR, AND or NOT in any ASCII case, not followed by an identifier character.
  bool keyword(std::u32string_view kw) {
    // Only ASCII letters fold here. The check after the word keeps ORDER or NOTE from matching OR
    // or NOT.
    if (pos_ + kw.size() > s_.size()) return false;
    for (size_t i = 0; i < kw.size(); ++i) {
      char32_t c = s_[pos_ + i];
      if (c >= 'a' && c <= 'z') c -= 32;
      if (c != kw[i]) return false;
    }
    if (pos_ + kw.size() < s_.size() && is_identifier_char(s_[pos_ + kw.size()])) return false;
    pos_ += kw.size();
    return true;
  }

  bool enter() {
    // The level is counted before the check, so the 101st nested level fails with the depth
    // message.
    if (++depth_ > kMaxNesting) return fail(std::string(msg::kFormulaTooDeep));
    return true;
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  std::u32string_view s_;
  const Variables& vars_;
  Scratch& scratch_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
};

}  // namespace

const FormulaValue* VariableMap::find(std::string_view name) const {
  // The transparent hash and equal_to<> let the string_view look up without building a
  // std::string.
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

FormulaResult evaluate_formula(std::string_view text, const Variables& vars) {
  thread_local Scratch shared;
  // A variable lookup that evaluates a formula of its own gets buffers of its own.
  std::optional<Scratch> own;
  Scratch& scratch = shared.busy ? own.emplace() : shared;
  scratch.busy = true;
  struct Release {
    Scratch& s;
    ~Release() { s.busy = false; }
  } release{scratch};
  // Bad UTF-8 bytes become U+FFFD instead of failing. Positions below count code points, not
  // bytes.
  decode_lenient(text, scratch.chars);
  const std::u32string_view chars = scratch.chars;
  Parser p(chars, vars, scratch);
  FormulaValue v;
  if (!p.or_level(v)) return FormulaError{p.error()};
  p.skip_space();
  // Leftover text is an error; for 1 2 the report names position 2 and the character 2.
  if (p.pos() < chars.size()) {
    std::string m = fill(msg::kFormulaLeftover, "{n}", std::to_string(p.pos()));
    return FormulaError{fill(m, "{c}", utf8_of(chars[p.pos()]))};
  }
  return v;
}

}  // namespace velora::formula
