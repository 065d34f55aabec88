/*
 * Cleans and shortens text that clients send. File names are cut to their last path part, with
 * control characters removed. Rich-text bodies become one-line previews. YYYY-MM-DD dates are
 * checked and turned into day counts. trim_blanks and utf8_prefix are the shared last steps of
 * file_name_of and preview_of, and blank() fixes the four characters both treat as blanks.
 */
#include "team_server/text_fields.h"

#include <cctype>

#include "core/local_time.h"

namespace velora::team {

namespace {

bool blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

}  // namespace

std::string trim_blanks(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string file_name_of(std::string_view sent) {
  // The last slash of either kind wins, so "a/b\c.txt" leaves "c.txt"; a trailing slash leaves
  // nothing.
  const size_t cut = sent.find_last_of("/\\");
  if (cut != std::string_view::npos) sent.remove_prefix(cut + 1);
  // A drive's name, as in C:report.pdf.
  if (sent.size() >= 2 && sent[1] == ':' && std::isalpha(static_cast<unsigned char>(sent[0]))) {
    sent.remove_prefix(2);
  }
  std::string name;
  for (size_t i = 0; i < sent.size(); ++i) {
    const auto ch = static_cast<unsigned char>(sent[i]);
    // Control bytes are dropped, not replaced, so "a\tb" becomes "ab".
    if (ch < 0x20 || ch == 0x7f) continue;
    // U+0080 to U+009F, written C2 80 to C2 9F.
    if (ch == 0xC2 && i + 1 < sent.size() && static_cast<unsigned char>(sent[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(sent[i + 1]) <= 0x9F) {
      // Skips the second byte as well, so both bytes of the C1 character go.
      ++i;
      continue;
    }
    name += static_cast<char>(ch);
  }
  // Trimmed after filtering, so blanks that sat next to removed control bytes go too.
  name = trim_blanks(name);
  // Checked after trimming, so " .. " also gives an empty name.
  if (name == "." || name == "..") return {};
  return name;
}

std::string utf8_prefix(std::string_view s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Continuation bytes are not counted, so a cut can only fall just before a lead byte.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // Returns when character number chars+1 starts: for "héllo" and 2, 'l' at byte 3 stops it and
    // "hé" is returned.
    if (n == chars) return std::string(s.substr(0, i));
    ++n;
  }
  return std::string(s);
}

std::string preview_of(std::string_view html, size_t chars) {
  std::string text;
  bool in_tag = false;
  for (size_t i = 0; i < html.size(); ++i) {
    const char ch = html[i];
    if (in_tag) {
      // A closed tag becomes one blank, so words on either side of <br> stay apart; after an
      // unclosed '<' nothing more is kept.
      if (ch == '>') {
        in_tag = false;
        text += ' ';
      }
    } else if (ch == '<') {
      in_tag = true;
    } else if (html.substr(i, 6) == "&nbsp;") {
      text += ' ';
      i += 5;
    } else {
      text += ch;
    }
  }
  std::string out;
  for (char ch : text) {
    // A run of blanks becomes one space, none is put at the start, and the trailing one is trimmed
    // before the cut.
    if (blank(ch)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += ch;
    }
  }
  return utf8_prefix(trim_blanks(out), chars);
}

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings) {
  std::string lower(name);
  // Only the name is lower-cased, so an ending matches only when it is given in lower case.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (std::string_view e : endings) {
    if (lower.size() >= e.size() && std::string_view(lower).substr(lower.size() - e.size()) == e) {
      return true;
    }
  }
  return false;
}

std::optional<int64_t> day_of_date(std::string_view date) {
  // Shape first: exactly ten bytes, with dashes at positions 4 and 7 and digits everywhere else.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(date[i]))) return std::nullopt;
  }
  const auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  const CivilDate d{num(0, 4), num(5, 2), num(8, 2)};
  // The day's upper bound is left to the round trip below.
  if (d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
  const int64_t days = days_from_civil(d);
  // A day past the month's end does not come back as the same date, which refuses 2025-02-30.
  if (civil_from_days(days) != d) return std::nullopt;
  return days;
}

}  // namespace velora::team
