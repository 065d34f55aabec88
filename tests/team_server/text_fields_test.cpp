// The text rules of the forum and the jobs board, in process.
#include <gtest/gtest.h>

#include "team_server/text_fields.h"

namespace velora::team {
namespace {

// Tags are dropped, and &nbsp; and runs of whitespace collapse to one space, so
// "a&nbsp;&nbsp;b\n\n\tc" gives "a b c". Other entities stay as written. The length counts
// characters: a cut at 3 keeps the two-, three- and four-byte characters whole.
TEST(TextFields, PreviewIsTheBodysTextCutToItsLength) {
  const struct {
    const char* html;
    size_t chars;
    const char* preview;
  } cases[] = {
      {"<p>Hello <b>there</b></p><p>all</p>", 240, "Hello there all"},
      {"a&nbsp;&nbsp;b\n\n\tc", 240, "a b c"},
      {"<img src=x onerror=alert(1)>Hi", 240, "Hi"},
      {"Fish &amp; chips", 240, "Fish &amp; chips"},  // entities are the client's to read
      {"  <br>  ", 240, ""},
      {"abcdef", 4, "abcd"},
      {"é€😀x", 3, "é€😀"},  // whole characters, never bytes
  };
  for (const auto& c : cases) EXPECT_EQ(preview_of(c.html, c.chars), c.preview) << c.html;
}

// The ending must close the name, dot included, in any case: "pdf" alone and "cv.pdf.exe" both
// fail.
TEST(TextFields, FileEndingsInAnyCase) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"CV.PDF", true},      {"cv.docx", true}, {"cv.Doc", true},
               {"cv.pdf.exe", false}, {"pdf", false},    {"cv.pdfx", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ends_with_any(c.name, {".pdf", ".doc", ".docx"}), c.ok) << c.name;
  }
}

TEST(TextFields, DatesAreRealCalendarDays) {
  // Days are counted from 1970-01-01.
  EXPECT_EQ(day_of_date("1970-01-02"), 1);
  // 54 years of 365 days plus 13 leap days give 19723 for 2024-01-01, and 31 + 28 more days reach
  // 19782.
  EXPECT_EQ(day_of_date("2024-02-29"), 19782);
  for (const char* bad :
       {"2023-02-29", "2025-13-01", "2025-1-01", "01/02/2025", "", "2025-02-3x"}) {
    EXPECT_FALSE(day_of_date(bad)) << bad;
  }
  // Only the ends lose spaces, tabs, CR and LF; the inner space stays.
  EXPECT_EQ(trim_blanks(" \t x y \r\n"), "x y");
}

}  // namespace
}  // namespace velora::team
