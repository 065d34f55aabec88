/*
 * Provides the character classes and case mappings the formula language uses, looked up by binary
 * search in sorted tables. Class tests search code point ranges. A case mapping first checks the
 * one-to-many table, then runs of evenly spaced characters shifted by a fixed delta, and otherwise
 * keeps the character. ASCII takes a direct path throughout. decode_lenient turns UTF-8 into code
 * points without failing, so the case functions and the evaluator always get text.
 */
#include "formula/unicode_case.h"

#include <algorithm>
#include <span>

#include "formula/unicode_case_data.h"
#include "portability/unicode.h"

namespace velora::formula {

namespace {

bool in_ranges(std::span<const tables::Range> ranges, char32_t c) {
  // Finds the first range starting above c. Only the range just before it can hold c, which needs
  // the table sorted by lo without overlaps.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const tables::Range& r) { return v < r.lo; });
  return it != ranges.begin() && c <= std::prev(it)->hi;
}

// Appends the mapping of `c` under one of the two tables.
void map_char(char32_t c, std::span<const tables::CaseRun> runs,
              std::span<const tables::CaseMany> many, std::u32string& out) {
  auto m = std::lower_bound(many.begin(), many.end(), c,
                            [](const tables::CaseMany& e, char32_t v) { return e.from < v; });
  if (m != many.end() && m->from == c) {
    for (char32_t t : m->to) {
      // Zero entries pad the fixed-size target list and are skipped.
      if (t != 0) out.push_back(t);
    }
    return;
  }
  auto it = std::upper_bound(runs.begin(), runs.end(), c,
                             [](char32_t v, const tables::CaseRun& r) { return v < r.first; });
  if (it != runs.begin()) {
    const tables::CaseRun& r = *std::prev(it);
    // A run maps every step-th code point from first to last. With first 0x100 and step 2, 0x100
    // and 0x102 map, while 0x101 falls through unchanged. The sum is taken in int64_t because
    // delta may be negative.
    if (c <= r.last && (c - r.first) % static_cast<char32_t>(r.step) == 0) {
      out.push_back(static_cast<char32_t>(static_cast<int64_t>(c) + r.delta));
      return;
    }
  }
  out.push_back(c);
}

bool is_cased(char32_t c) { return in_ranges(tables::cased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(tables::case_ignorable, c); }

// The Final_Sigma condition: a cased letter before (skipping case-ignorable characters) and
// none after.
bool ends_word(std::u32string_view s, size_t i) {
  size_t k = i;
  bool before = false;
  while (k > 0) {
    const char32_t c = s[--k];
    if (is_case_ignorable(c)) continue;
    before = is_cased(c);
    break;
  }
  if (!before) return false;
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (is_case_ignorable(s[j])) continue;
    return !is_cased(s[j]);
  }
  return true;
}

}  // namespace

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return in_ranges(tables::alphabetic, c);
}

bool is_identifier_start(char32_t c) { return c == '_' || is_alphabetic(c); }

bool is_identifier_char(char32_t c) {
  if (c < 0x80)
    return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return is_alphanumeric(c);
}

std::u32string to_upper(std::u32string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(c >= 'a' && c <= 'z' ? c - 32 : c);
    } else {
      map_char(c, tables::upper_runs, tables::upper_many, out);
    }
  }
  return out;
}

std::u32string to_lower(std::u32string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c == 0x3A3 && ends_word(s, i)) {
      out.push_back(0x3C2);
    } else {
      map_char(c, tables::lower_runs, tables::lower_many, out);
    }
  }
  return out;
}

std::string to_upper(std::string_view utf8) {
  // All-ASCII text skips decoding and the tables.
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
  }
  return encode_utf8(to_upper(decode_lenient(utf8)));
}

std::string to_lower(std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  return encode_utf8(to_lower(decode_lenient(utf8)));
}

std::u32string decode_lenient(std::string_view s) {
  std::u32string out;
  decode_lenient(s, out);
  return out;
}

void decode_lenient(std::string_view s, std::u32string& out) {
  out.clear();
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.resize(s.size());
    for (size_t k = 0; k < s.size(); ++k) out[k] = static_cast<unsigned char>(s[k]);
    return;
  }
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
      // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so each of its bytes
      // becomes U+FFFD.
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    }
    // A lead byte with too few bytes after it, a stray continuation byte, or a byte F8 and above
    // fails here.
    bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Surrogate halves and values past 0x10FFFF are not characters and are replaced.
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.push_back(cp);
      i += static_cast<size_t>(len);
    } else {
      out.push_back(0xFFFD);
      // Only one byte is skipped after a failure, so E2 41 gives U+FFFD and then A.
      ++i;
    }
  }
}

}  // namespace velora::formula
