/*
 * Implements the value helpers that rules use: Unicode lower-casing through a C.UTF-8 ctype
 * locale, date texts parsed to the ms of their UTC midnight, and three-stage equality (strict,
 * then by id or text member, then as trimmed lower-case text). Date and checkbox columns first
 * compare through day_of_value and bool_of_value and fall back to loose equality when either side
 * does not parse. condition_passes dispatches on the operator name and lets unknown operators
 * pass.
 */
#include "automation/values.h"

#include <locale.h>
#include <wctype.h>

#include <array>

#include "core/clock.h"
#include "core/local_time.h"
#include "portability/unicode.h"

namespace velora::automation {

namespace {

locale_t utf8_ctype() {
  // Created once. If C.UTF-8 is unavailable the locale is null, and non-ASCII characters are then
  // left unchanged and are never treated as letters.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t lower_char(char32_t c, locale_t loc) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (!loc) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

bool is_letter(char32_t c, locale_t loc) {
  // OR-ing 0x20 maps 'A'..'Z' onto 'a'..'z', so one range test covers both cases.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return loc && iswalpha_l(static_cast<wint_t>(c), loc);
}

// Rounds toward negative infinity. For a = -1 and b = 10, -1 / 10 is 0 and the remainder is -1
// with the signs differing, giving -1, so a time just before 1970 falls on the day before.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Reads 1..max_digits digits (after any leading spaces), optionally signed.
bool read_number(std::string_view s, size_t& at, size_t max_digits, bool signed_ok, int64_t& out) {
  while (at < s.size() && is_space(s[at])) ++at;
  bool negative = false;
  if (signed_ok && at < s.size() && (s[at] == '-' || s[at] == '+')) {
    negative = s[at] == '-';
    ++at;
    // A signed year may be up to 9 digits long, which covers the ±262,143 range checked later.
    max_digits = 9;  // a signed year may be longer than four digits
  }
  const size_t start = at;
  int64_t v = 0;
  // The digit cap makes field widths strict: "01-02-2024" read as year-month-day takes "20" as the
  // day, then fails on the leftover "24" at the end check.
  while (at < s.size() && at - start < max_digits && s[at] >= '0' && s[at] <= '9') {
    v = v * 10 + (s[at] - '0');
    ++at;
  }
  if (at == start) return false;
  out = negative ? -v : v;
  return true;
}

enum class Order { YMD, DMY };

std::optional<int64_t> parse_format(std::string_view s, Order order, char sep) {
  int64_t a = 0, b = 0, c = 0;
  size_t at = 0;
  const bool ymd = order == Order::YMD;
  if (!read_number(s, at, ymd ? 4 : 2, ymd, a)) return std::nullopt;
  if (at >= s.size() || s[at] != sep) return std::nullopt;
  ++at;
  if (!read_number(s, at, 2, false, b)) return std::nullopt;
  if (at >= s.size() || s[at] != sep) return std::nullopt;
  ++at;
  if (!read_number(s, at, ymd ? 2 : 4, !ymd, c)) return std::nullopt;
  if (at != s.size()) return std::nullopt;
  const int64_t year = ymd ? a : c;
  const int64_t month = b;
  const int64_t day = ymd ? c : a;
  // Only the year's range and the month are checked here; the day's upper bound comes from the
  // month table with February gaining a day in leap years, so "29/02/2023" is rejected while
  // "2024-02-29" is accepted.
  if (year < -262'143 || year > 262'143 || month < 1 || month > 12 || day < 1) {
    return std::nullopt;
  }
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int64_t days_in = kDays[static_cast<size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
  if (day > days_in) return std::nullopt;
  return days_from_civil({year, static_cast<int>(month), static_cast<int>(day)}) * kDayMs;
}

bool is_integer(const Json& v) { return v.is_number_integer(); }

// Same type, integers and floats kept apart, objects by their members whatever the order.
bool strict_eq(const Json& a, const Json& b) {
  // An integer never equals a float: 1 and 1.0 differ. A negative signed value never equals an
  // unsigned one, and two non-negative values compare as uint64.
  if (is_integer(a) || is_integer(b)) {
    if (!is_integer(a) || !is_integer(b)) return false;
    if (a.is_number_unsigned() && b.is_number_unsigned()) {
      return a.get<uint64_t>() == b.get<uint64_t>();
    }
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      const Json& u = a.is_number_unsigned() ? a : b;
      const Json& s = a.is_number_unsigned() ? b : a;
      const int64_t sv = s.get<int64_t>();
      return sv >= 0 && static_cast<uint64_t>(sv) == u.get<uint64_t>();
    }
    return a.get<int64_t>() == b.get<int64_t>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
      if (!strict_eq(a[k], b[k])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Same size plus every key of a found in b with an equal value means the same key set,
    // whatever the member order.
    for (const auto& [key, value] : a.items()) {
      const auto it = b.find(key);
      if (it == b.end() || !strict_eq(value, *it)) return false;
    }
    return true;
  }
  return a == b;
}

const Json& normal_form(const Json& v) {
  if (v.is_object()) {
    // An "id" member takes precedence over "text", so labels compare by id when they have one.
    if (const auto it = v.find("id"); it != v.end()) return *it;
    if (const auto it = v.find("text"); it != v.end()) return *it;
  }
  return v;
}

std::string comparison_text(const Json& v) {
  // Non-strings become compact JSON, so the number 5 and the string " 5 " both give "5" and
  // compare equal.
  if (v.is_string()) return lower_text(trim_white_space(v.get_ref<const std::string&>()));
  return compact_text(v);
}

bool values_equal(const Json& a, const Json& b, ValueKind kind, int64_t today) {
  // A typed comparison applies only when both sides parse; otherwise loose equality decides, so a
  // date compared with unparsable text is judged as text.
  if (kind == ValueKind::Date) {
    const auto da = day_of_value(a, today);
    const auto db = day_of_value(b, today);
    if (da && db) return *da == *db;
  } else if (kind == ValueKind::Checkbox) {
    const auto ba = bool_of_value(a);
    const auto bb = bool_of_value(b);
    if (ba && bb) return *ba == *bb;
  }
  return loose_json_eq(a, b);
}

// -1, 0 or 1 for dates on a date column; numbers otherwise.
int compare_values(const Json& a, const Json& b, ValueKind kind, int64_t today) {
  if (kind == ValueKind::Date) {
    const auto da = day_of_value(a, today);
    const auto db = day_of_value(b, today);
    if (da && db) return *da < *db ? -1 : (*da > *db ? 1 : 0);
  }
  // Non-numbers count as 0, so for example "abc" is neither greater nor less than 0.
  const double x = json_number(a);
  const double y = json_number(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

std::string lower_text(std::string_view text) {
  const auto decoded = decode_utf8(text);
  // Text that is not valid UTF-8 is returned with only its ASCII letters folded.
  if (!decoded) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  const locale_t loc = utf8_ctype();
  const std::u32string& s = *decoded;
  std::u32string out;
  out.reserve(s.size());
  for (size_t k = 0; k < s.size(); ++k) {
    const char32_t c = s[k];
    if (c == 0x130) {  // capital I with dot: i and a combining dot
      out += U'i';
      out += char32_t{0x307};
    } else if (c == 0x3A3) {  // capital sigma: final form at the end of a word
      // Capital sigma becomes the final form only after a letter and not before one, so it takes
      // that form at the end of a word and the ordinary form elsewhere.
      const bool after_letter = k > 0 && is_letter(s[k - 1], loc);
      const bool before_letter = k + 1 < s.size() && is_letter(s[k + 1], loc);
      out += after_letter && !before_letter ? char32_t{0x3C2} : char32_t{0x3C3};
    } else {
      out += lower_char(c, loc);
    }
  }
  return encode_utf8(out);
}

std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  // Only the first "{}" is replaced; a pattern without one comes back unchanged.
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::string compact_text(const Json& v) { return canonical(v); }

std::optional<int64_t> json_int(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    // Unsigned values above INT64_MAX give no result rather than turning negative.
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

std::optional<int64_t> parse_date_text(const Json& v) {
  if (v.is_string()) {
    const std::string s = trim_white_space(v.get_ref<const std::string&>());
    // Formats are tried in this order, so "01/02/2024" is read as day-month-year, meaning 1
    // February.
    if (auto d = parse_format(s, Order::YMD, '-')) return d;
    if (auto d = parse_format(s, Order::DMY, '-')) return d;
    if (auto d = parse_format(s, Order::DMY, '/')) return d;
    return parse_format(s, Order::YMD, '/');
  }
  return json_int(v);
}

std::optional<int64_t> parse_cell_date(const Json& v) {
  if (!v.is_object()) return parse_date_text(v);
  for (const char* key : {"date", "to", "from"}) {
    if (const auto it = v.find(key); it != v.end()) {
      // A key whose value gives no date falls through to the next key rather than ending the
      // search.
      if (auto d = parse_date_text(*it)) return d;
    }
  }
  return std::nullopt;
}

bool loose_json_eq(const Json& a, const Json& b) {
  if (strict_eq(a, b)) return true;
  const Json& na = normal_form(a);
  const Json& nb = normal_form(b);
  if (strict_eq(na, nb)) return true;
  return comparison_text(na) == comparison_text(nb);
}

double json_number(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

ValueKind value_kind_of(std::string_view column_type) {
  if (column_type == "date") return ValueKind::Date;
  if (column_type == "checkbox") return ValueKind::Checkbox;
  return ValueKind::Plain;
}

std::optional<int64_t> day_of_value(const Json& v, int64_t today) {
  if (v.is_object()) {
    for (const char* key : {"date", "to", "from"}) {
      // Nested objects are skipped, so recursion goes at most one level deep.
      if (const auto it = v.find(key); it != v.end() && !it->is_object()) {
        if (auto d = day_of_value(*it, today)) return d;
      }
    }
    return std::nullopt;
  }
  // An integer is a time in ms and takes its local day; a date text already names a UTC midnight,
  // so dividing it by kDayMs gives the day written.
  if (const auto ms = json_int(v)) return local_day_of(*ms);
  if (v.is_string()) {
    // The word "today" matches after trimming and case-folding, so " Today " also gives today.
    if (lower_text(trim_white_space(v.get_ref<const std::string&>())) == "today") return today;
    if (const auto ms = parse_date_text(v)) return floor_div(*ms, kDayMs);
  }
  return std::nullopt;
}

std::optional<bool> bool_of_value(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_null()) return false;
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) {
    const std::string t = lower_text(trim_white_space(v.get_ref<const std::string&>()));
    for (const char* w : {"true", "yes", "1", "checked", "ticked", "on"}) {
      if (t == w) return true;
    }
    for (const char* w : {"false", "no", "0", "", "unchecked", "unticked", "off", "null"}) {
      if (t == w) return false;
    }
    // An unrecognised word gives no value, which makes values_equal fall back to loose equality.
    return std::nullopt;
  }
  if (v.is_object()) {
    if (const auto it = v.find("checked"); it != v.end() && !it->is_object()) {
      return bool_of_value(*it);
    }
  }
  return std::nullopt;
}

bool condition_passes(const ConditionInput& in) {
  const std::string_view op = in.op;
  if (op == "eq") return values_equal(in.current, in.expected, in.kind, in.today);
  if (op == "neq") return !values_equal(in.current, in.expected, in.kind, in.today);
  if (op == "gt") return compare_values(in.current, in.expected, in.kind, in.today) > 0;
  if (op == "lt") return compare_values(in.current, in.expected, in.kind, in.today) < 0;
  if (op == "contains") {
    // A non-string expected value makes "contains" pass for every item.
    if (!in.expected.is_string()) return true;
    return lower_text(compact_text(in.current))
               .find(lower_text(in.expected.get_ref<const std::string&>())) != std::string::npos;
  }
  if (op == "empty") return in.current.is_null();
  if (op == "not_empty") return !in.current.is_null();
  // With no old value, "was" fails and "was_not" passes.
  if (op == "was") return in.old && values_equal(*in.old, in.expected, in.kind, in.today);
  if (op == "was_not") return !in.old || !values_equal(*in.old, in.expected, in.kind, in.today);
  // Any operator not listed here passes.
  return true;
}

}  // namespace velora::automation
