/*
 * Implements the people-record text rules directly on UTF-8 bytes. Whole-word search compares
 * bytes with ASCII-only folding, then decodes the one code point on each side of a hit to test for
 * a letter or digit. Initials decode the whole name and keep the first code point of each of the
 * first two words. Each initial is upper-cased by append_upper, which tries the Greek iota block,
 * then the special-casing table, then ASCII, then towupper_l in a C.UTF-8 locale.
 */
#include "records/text_match.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <optional>

#include "portability/unicode.h"

namespace velora::records {

namespace {

// Only A to Z fold, so bytes of multibyte characters compare exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point that starts at `i`, or nullopt when the bytes there are not valid UTF-8.
std::optional<char32_t> code_point_at(std::string_view s, size_t i) {
  size_t len = 1;
  // Takes the lead byte plus at most three following continuation bytes, never past the end of
  // `s`; decode_utf8 then decides whether they form a character.
  while (i + len < s.size() && len < 4 && continuation(static_cast<unsigned char>(s[i + len]))) {
    ++len;
  }
  auto cps = decode_utf8(s.substr(i, len));
  // Bytes that decode to nothing or to more than one code point do not count as a character here.
  if (!cps || cps->size() != 1) return std::nullopt;
  return (*cps)[0];
}

bool word_char_before(std::string_view s, size_t end) {
  if (end == 0) return false;
  size_t start = end - 1;
  // Walks back over at most three continuation bytes to the lead byte. For example, with end 5 and
  // bytes 4 and 3 continuations, start becomes 2. Cutting the text at `end` keeps the decode from
  // reading into the match itself.
  while (start > 0 && end - start < 4 && continuation(static_cast<unsigned char>(s[start]))) {
    --start;
  }
  const auto cp = code_point_at(s.substr(0, end), start);
  // Invalid bytes beside a match count as no word character, so they do not block the match.
  return cp && is_alphanumeric(*cp);
}

bool word_char_at(std::string_view s, size_t i) {
  // The end of the text counts as a boundary.
  if (i >= s.size()) return false;
  const auto cp = code_point_at(s, i);
  return cp && is_alphanumeric(*cp);
}

// Upper-case forms that are longer than one character (the unconditional special casings).
struct Special {
  char32_t from;
  char32_t to[3];
};
// Searched linearly; unset entries of `to` are zero and are skipped when appending.
constexpr Special kSpecial[] = {
    {0x00DF, {0x53, 0x53}},          {0x0149, {0x2BC, 0x4E}},
    {0x01F0, {0x4A, 0x30C}},         {0x0390, {0x399, 0x308, 0x301}},
    {0x03B0, {0x3A5, 0x308, 0x301}}, {0x0587, {0x535, 0x552}},
    {0x1E96, {0x48, 0x331}},         {0x1E97, {0x54, 0x308}},
    {0x1E98, {0x57, 0x30A}},         {0x1E99, {0x59, 0x30A}},
    {0x1E9A, {0x41, 0x2BE}},         {0x1F50, {0x3A5, 0x313}},
    {0x1F52, {0x3A5, 0x313, 0x300}}, {0x1F54, {0x3A5, 0x313, 0x301}},
    {0x1F56, {0x3A5, 0x313, 0x342}}, {0x1FB2, {0x1FBA, 0x399}},
    {0x1FB3, {0x391, 0x399}},        {0x1FB4, {0x386, 0x399}},
    {0x1FB6, {0x391, 0x342}},        {0x1FB7, {0x391, 0x342, 0x399}},
    {0x1FBC, {0x391, 0x399}},        {0x1FC2, {0x1FCA, 0x399}},
    {0x1FC3, {0x397, 0x399}},        {0x1FC4, {0x389, 0x399}},
    {0x1FC6, {0x397, 0x342}},        {0x1FC7, {0x397, 0x342, 0x399}},
    {0x1FCC, {0x397, 0x399}},        {0x1FD2, {0x399, 0x308, 0x300}},
    {0x1FD3, {0x399, 0x308, 0x301}}, {0x1FD6, {0x399, 0x342}},
    {0x1FD7, {0x399, 0x308, 0x342}}, {0x1FE2, {0x3A5, 0x308, 0x300}},
    {0x1FE3, {0x3A5, 0x308, 0x301}}, {0x1FE4, {0x3A1, 0x313}},
    {0x1FE6, {0x3A5, 0x342}},        {0x1FE7, {0x3A5, 0x308, 0x342}},
    {0x1FF2, {0x1FFA, 0x399}},       {0x1FF3, {0x3A9, 0x399}},
    {0x1FF4, {0x38F, 0x399}},        {0x1FF6, {0x3A9, 0x342}},
    {0x1FF7, {0x3A9, 0x342, 0x399}}, {0x1FFC, {0x3A9, 0x399}},
    {0xFB00, {0x46, 0x46}},          {0xFB01, {0x46, 0x49}},
    {0xFB02, {0x46, 0x4C}},          {0xFB03, {0x46, 0x46, 0x49}},
    {0xFB04, {0x46, 0x46, 0x4C}},    {0xFB05, {0x53, 0x54}},
    {0xFB06, {0x53, 0x54}},          {0xFB13, {0x544, 0x546}},
    {0xFB14, {0x544, 0x535}},        {0xFB15, {0x544, 0x53B}},
    {0xFB16, {0x54E, 0x546}},        {0xFB17, {0x544, 0x53D}},
};

// The Unicode C locale, whatever the user's locale is; null when the system lacks it.
locale_t unicode_ctype() {
  // Made once on the first call and shared by every later call; if creation fails it stays null
  // for good.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

void append_upper(std::u32string& out, char32_t c) {
  // Greek letters with ypogegrammeni map to the capital and a separate iota.
  if ((c >= 0x1F80 && c <= 0x1FAF)) {
    static constexpr char32_t kBase[] = {0x1F08, 0x1F28, 0x1F68};
    out.push_back(kBase[(c - 0x1F80) / 16] + (c & 7));
    out.push_back(0x399);
    return;
  }
  // Checked before the locale, because towupper_l yields only one code point.
  for (const Special& s : kSpecial) {
    if (s.from == c) {
      for (char32_t t : s.to) {
        if (t != 0) out.push_back(t);
      }
      return;
    }
  }
  // ASCII is upper-cased by hand, so these letters never depend on the locale.
  if (c < 0x80) {
    out.push_back((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  } else if (locale_t loc = unicode_ctype()) {
    out.push_back(static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)));
  } else {
    // With no Unicode locale, non-ASCII characters pass through unchanged.
    out.push_back(c);
  }
}

}  // namespace

std::string like_anywhere(std::string_view text) {
  // For example, 50%_a becomes %50\%\_a%.
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

bool contains_word(std::string_view text, std::string_view word) {
  // A word longer than the text cannot fit anywhere.
  if (word.empty() || word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < word.size() && same; ++k) same = fold(text[i + k]) == fold(word[k]);
    if (!same) continue;
    // A hit with a word character beside it does not end the scan. For example, cat in "concat
    // cat" is found only at the second cat.
    if (!word_char_before(text, i) && !word_char_at(text, i + word.size())) return true;
  }
  return false;
}

size_t char_count(std::string_view text) {
  // When decode_utf8 rejects the text, the byte count of the whole text is returned.
  if (auto cps = decode_utf8(text)) return cps->size();
  return text.size();
}

std::string initials(std::string_view name) {
  const auto cps = decode_utf8(name);
  // A name that is not valid UTF-8 gets no initials.
  if (!cps) return "";
  std::u32string firsts;
  bool in_word = false;
  for (char32_t c : *cps) {
    if (is_white_space(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      firsts.push_back(c);
      // A one-word name yields a single initial.
      if (firsts.size() == 2) break;
    }
  }
  std::u32string out;
  // One initial can expand to up to three code points through the special-casing table.
  for (char32_t c : firsts) append_upper(out, c);
  return encode_utf8(out);
}

}  // namespace velora::records
