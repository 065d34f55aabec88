/*
 * Turns a cell's stored text into what a person reads. The text is trimmed of Unicode white space,
 * parsed as JSON only when its first character could open a value, and the value shown by its
 * type: booleans as Yes or No, numbers in plain decimal, arrays as their non-empty parts joined
 * with commas, and objects by the first known member among people ids, tags, percent, rating, date
 * range, date, files, seconds, checked and a list of text keys. Stored text that does not parse is
 * shown trimmed. label_text takes a narrower path for labels, and format_date_dmy renders epoch
 * milliseconds as a local day/month/year.
 */
#include "insights/cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/clock.h"
#include "core/local_time.h"
#include "dispatch/args.h"

namespace velora {

namespace {

// One UTF-8 sequence at `i`: its code point and length, or false when it is not valid.
bool decode_at(std::string_view s, size_t i, char32_t& cp, size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    len = 1;
    return true;
  }
  // C0 and C1 could only begin overlong two-byte forms and bytes past F4 would pass U+10FFFF, so
  // such lead bytes fail here.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text fails rather than reading past it.
  if (i + len > s.size()) return false;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    // E2 82 AC: cp starts at 2, becomes (2<<6)|2 = 130, then (130<<6)|44 = 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are not valid text.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return false;
  }
  return true;
}

bool is_space(char32_t c) {
  // The Unicode White_Space set; zero-width space U+200B and U+FEFF are not in it, so trimming
  // leaves them.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += ", ";
    out += parts[k];
  }
  return out;
}

const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A time key counts only as a JSON integer within the signed 64-bit range.
std::optional<int64_t> int_member(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return std::nullopt;
  return json_i64(*v);
}

std::string from_to_text(const Json& obj, bool& applies) {
  const auto from = int_member(obj, "from");
  const auto to = int_member(obj, "to");
  applies = from || to;
  if (!applies) return {};
  const std::string a = from ? format_date_dmy(*from) : std::string();
  const std::string b = to ? format_date_dmy(*to) : std::string();
  // A side is empty when absent or outside the displayable range; the other side then shows alone,
  // and the object still counts as a range when both come back empty.
  if (!a.empty() && !b.empty()) return a + " to " + b;
  return a.empty() ? b : a;
}

std::string object_text(const Json& obj, const PeopleNames& names) {
  // Members are tried in a fixed order and the first that fits decides, so an object with both ids
  // and tags shows only the names.
  if (const Json* ids = member(obj, "ids"); ids && ids->is_array()) {
    return join(names_for_ids(*ids, names));
  }
  if (const Json* tags = member(obj, "tags"); tags && tags->is_array()) {
    std::vector<std::string> texts;
    for (const Json& t : *tags) {
      if (t.is_string()) texts.push_back(t.get<std::string>());
    }
    return join(texts);
  }
  if (const Json* p = member(obj, "percent"); p && p->is_number()) {
    // Rounds halfway cases away from zero, so 12.5 shows "13%"; a rating truncates instead, 4.9
    // showing "4".
    return plain_number(std::round(p->get<double>())) + "%";
  }
  if (const Json* r = member(obj, "rating"); r && r->is_number()) {
    return plain_number(std::trunc(r->get<double>()));
  }
  bool applies = false;
  std::string range = from_to_text(obj, applies);
  if (applies) return range;
  // Reached only when neither from nor to is an integer.
  if (const auto date = int_member(obj, "date")) {
    std::string out = format_date_dmy(*date);
    if (const auto end = int_member(obj, "end")) out += " to " + format_date_dmy(*end);
    return out;
  }
  if (const Json* files = member(obj, "files"); files && files->is_array()) {
    const size_t n = files->size();
    return std::to_string(n) + (n == 1 ? " file" : " files");
  }
  if (const Json* s = member(obj, "seconds"); s && s->is_number()) {
    // %.1f rounds the exact binary value, an exact tie to the even digit.
    const double hours = s->get<double>() / 3600;
    char buf[400];  // the largest double has 309 digits
    std::snprintf(buf, sizeof buf, "%.1fh", hours);
    return buf;
  }
  if (const Json* c = member(obj, "checked"); c && c->is_boolean()) {
    return c->get<bool>() ? "Yes" : "No";
  }
  // The first non-empty text among these keys wins; an empty one is passed over so a later key can
  // supply the text.
  for (const char* key :
       {"label", "text", "name", "value", "title", "url", "address", "email", "phone"}) {
    const Json* v = member(obj, key);
    if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) {
      return v->get<std::string>();
    }
  }
  return {};
}

// Dates the display can represent: years -262144 to 262143.
const int64_t kMinDateMs = days_from_civil({-262144, 1, 1}) * kDayMs;
// The start of the day after the last one, less one millisecond, is the last instant that can be
// shown.
const int64_t kMaxDateMs = (days_from_civil({262143, 12, 31}) + 1) * kDayMs - 1;

// Parses trimmed text; text that cannot open a JSON value is turned away without the parser,
// which builds an error message for every failure.
Json parse_trimmed(std::string_view t) {
  // Empty text maps to a space so it fails the first-character check like any other non-JSON
  // start.
  const char c = t.empty() ? ' ' : t[0];
  if (c != '{' && c != '[' && c != '"' && c != '-' && c != 't' && c != 'f' && c != 'n' &&
      !(c >= '0' && c <= '9')) {
    return Json(Json::value_t::discarded);
  }
  return parse_bounded(t).value_or(Json(Json::value_t::discarded));
}

}  // namespace

std::string_view trim_unicode(std::string_view s) {
  char32_t cp = 0;
  size_t len = 0;
  while (!s.empty() && decode_at(s, 0, cp, len) && is_space(cp)) s.remove_prefix(len);
  while (!s.empty()) {
    // Back over continuation bytes to the start of the last sequence.
    size_t start = s.size() - 1;
    // Steps back over at most three continuation bytes, as a sequence is at most four long; a
    // stray continuation byte or a sequence not ending exactly at the end stops trimming.
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    if (!decode_at(s, start, cp, len) || start + len != s.size() || !is_space(cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

std::string plain_number(double d) {
  // Negative zero equals zero, so it also gives "0", as do NaN and the infinities.
  if (d == 0 || !std::isfinite(d)) return "0";
  char buf[40];
  // The shortest scientific text that reads back to d: 1234.5 gives "1.2345e+03", so digits
  // "12345", exp 3, point 4 and the result "1234.5"; 0.05 gives "5e-02", point -1, and "0.05".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(end - buf));
  const size_t e = sci.find('e');
  std::string digits;
  bool negative = false;
  for (char c : sci.substr(0, e)) {
    if (c == '-') {
      negative = true;
    } else if (c != '.') {
      digits += c;
    }
  }
  int exp = 0;
  std::string_view es = sci.substr(e + 1);
  // from_chars accepts a leading '-' but not '+', so the plus sign of the exponent is dropped
  // first.
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  // The digits read d1.d2d3... x 10^exp; `point` digits stand before the decimal point.
  const int point = exp + 1;
  const int n = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

std::vector<std::string> names_for_ids(const Json& list, const PeopleNames& names) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& id : list) {
    // Non-text ids are skipped; an unknown id still gives "Unknown person", so each text id yields
    // exactly one name.
    if (!id.is_string()) continue;
    auto it = names.find(id.get_ref<const std::string&>());
    out.push_back(it == names.end() ? "Unknown person" : it->second);
  }
  return out;
}

std::string format_date_dmy(int64_t ms) {
  // Outside the displayable years the result is empty text.
  if (ms < kMinDateMs || ms > kMaxDateMs) return {};
  const CivilDate d = local_of(ms).date;
  char buf[48];
  // A negative year keeps its minus after the slashes and pads the digits to four, e.g.
  // "15/03/-0044".
  if (d.year < 0) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/-%04lld", d.day, d.month,
                  static_cast<long long>(-d.year));
  } else {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04lld", d.day, d.month,
                  static_cast<long long>(d.year));
  }
  return buf;
}

std::string cell_display_text(const Json& v, const PeopleNames& names) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return v.get<bool>() ? "Yes" : "No";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return plain_number(v.get<double>());
    case Json::value_t::string:
      return v.get<std::string>();
    case Json::value_t::array: {
      std::vector<std::string> parts;
      // Parts that come out empty are dropped, so no ", ," appears between the others.
      for (const Json& e : v) {
        std::string t = cell_display_text(e, names);
        if (!t.empty()) parts.push_back(std::move(t));
      }
      return join(parts);
    }
    case Json::value_t::object:
      return object_text(v, names);
    default:
      // Null and discarded values show as empty text.
      return {};
  }
}

std::string cell_text_from_json(std::string_view stored, const PeopleNames& names) {
  const std::string_view t = trim_unicode(stored);
  if (t.empty()) return {};
  const Json v = parse_trimmed(t);
  // Text that is not JSON, such as a bare word, is shown exactly as trimmed.
  if (v.is_discarded()) return std::string(t);
  return cell_display_text(v, names);
}

std::string label_text(std::string_view stored) {
  const std::string_view t = trim_unicode(stored);
  if (t.empty()) return {};
  const Json v = parse_trimmed(t);
  // Unlike object_text, an empty text member still counts here; numbers and other values fall
  // through to the trimmed raw text, so "42" stays "42".
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object()) {
    for (const char* key : {"label", "text", "name", "value", "title"}) {
      const Json* m = member(v, key);
      if (m && m->is_string()) return m->get<std::string>();
    }
  }
  return std::string(t);
}

}  // namespace velora
