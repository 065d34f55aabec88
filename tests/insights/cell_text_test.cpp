/*
 * Tests how stored cell values, JSON or plain text, become display text, status labels, local
 * calendar days, trimmed strings, whole numbers and start/end date spans. Each table of cases pins
 * one conversion together with its odd inputs: non-UTF-8 bytes, out-of-range numbers, repeated
 * keys and wrong value types. Checks whose output depends on the local day hold a time zone
 * through ZoneGuard while they run.
 */
#include "insights/cell_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "support/zone_guard.h"

namespace velora {
namespace {

using testing::ZoneGuard;

constexpr int64_t kMar5 = 1'772'668'800'000;   // 2026-03-05 00:00 UTC
constexpr int64_t kMar19 = 1'773'878'400'000;  // 2026-03-19 00:00 UTC
// Used for milliseconds too large to format as a date, and as the cap that saturating conversions
// reach.
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

// Short helper that splices millisecond values into the JSON texts of the cases.
std::string n(int64_t v) { return std::to_string(v); }

TEST(CellText, DisplayTextOfStoredValues) {
  // The displayed date depends on the local zone; holding UTC makes kMar5 show as 05/03/2026.
  const ZoneGuard utc("UTC");
  // "p2" maps to an empty name, and the ids cases show that it stays as an empty entry instead of
  // being dropped or shown as unknown.
  const PeopleNames names = {{"p1", "Ann"}, {"p2", ""}};
  struct Case {
    std::string stored;
    std::string shown;
  };
  // An object is read by the first of its keys that applies, not by key position.
  // {"ids":[],"text":"x"} gives "" because ids applies even when empty, while a non-list ids, as
  // in {"ids":"p1","text":"T"}, falls through to text. A rating is cut toward zero (3.9 gives 3,
  // -3.9 gives -3), and a percent rounds halves away from zero (2.5 gives 3%, -2.5 gives -3%).
  const Case cases[] = {
      // Blank, not JSON, and plain JSON scalars.
      {"", ""},
      {" \t\n ", ""},
      {"  plain words  ", "plain words"},
      {"\u00a0hello\u2003", "hello"},
      {R"("In progress")", "In progress"},
      {R"("  spaced  ")", "  spaced  "},
      {"true", "Yes"},
      {"false", "No"},
      {"null", ""},
      // Numbers: whole numbers in full, others shortest, never in exponent notation.
      {"3", "3"},
      {"3.0", "3"},
      {"-2.50", "-2.5"},
      {"1.5", "1.5"},
      {"0.1", "0.1"},
      {"1e-7", "0.0000001"},
      {"1e21", "1000000000000000000000"},
      {"123456.789", "123456.789"},
      {"9007199254740993", "9007199254740992"},
      // Lists: empty texts dropped.
      {R"([true, null, "x"])", "Yes, x"},
      {"[]", ""},
      // Objects, by the first key that applies.
      {R"({"id":1,"text":"In progress"})", "In progress"},
      {R"({"selected":"Option A"})", ""},
      {R"({"value":4})", ""},
      {R"({"rating":4})", "4"},
      {R"({"rating":3.9})", "3"},
      {R"({"rating":-3.9})", "-3"},
      {R"({"ids":["p1","p9"]})", "Ann, Unknown person"},
      {R"({"ids":["p2","p1"]})", ", Ann"},
      {R"({"ids":[],"text":"x"})", ""},
      {R"({"ids":[1,"p1"]})", "Ann"},
      {R"({"ids":"p1","text":"T"})", "T"},
      {R"({"tags":[]})", ""},
      {R"({"tags":["a",1,"b"]})", "a, b"},
      {R"({"tags":[1],"text":"x"})", ""},
      {R"({"percent":33.5})", "34%"},
      {R"({"percent":2.5})", "3%"},
      {R"({"percent":-2.5})", "-3%"},
      {R"({"percent":40})", "40%"},
      {R"({"from":)" + n(kMar5) + R"(,"to":)" + n(kMar19) + "}", "05/03/2026 to 19/03/2026"},
      {R"({"from":)" + n(kMar5) + "}", "05/03/2026"},
      {R"({"to":)" + n(kMar19) + R"(,"from":"x"})", "19/03/2026"},
      {R"({"from":1772668800000.0})", ""},
      {R"({"from":1772668800000.0,"text":"t"})", "t"},
      {R"({"from":)" + n(kI64Max) + R"(,"text":"x"})", ""},
      {R"({"date":)" + n(kMar5) + "}", "05/03/2026"},
      {R"({"date":)" + n(kMar5) + R"(,"end":)" + n(kMar19) + "}", "05/03/2026 to 19/03/2026"},
      {R"({"date":"2026-03-05"})", ""},
      {R"({"files":[]})", "0 files"},
      {R"({"files":[{"name":"a"}]})", "1 file"},
      {R"({"files":[1,2,3]})", "3 files"},
      {R"({"seconds":5400})", "1.5h"},
      {R"({"seconds":3600})", "1.0h"},
      {R"({"seconds":0})", "0.0h"},
      {R"({"seconds":900})", "0.2h"},
      {R"({"seconds":2700})", "0.8h"},
      {R"({"checked":true})", "Yes"},
      {R"({"checked":false})", "No"},
      {R"({"checked":1,"text":"t"})", "t"},
      {R"({"label":"","url":"https://example.com"})", "https://example.com"},
      {R"({"label":5,"name":"N"})", "N"},
      {R"({"email":"a@example.com"})", "a@example.com"},
      {R"({"phone":"+44 20"})", "+44 20"},
      {R"({"address":"1 High Street","lat":1})", "1 High Street"},
      {"{}", ""},
      {R"({"other":1})", ""},
  };
  // Further rules the table fixes: seconds are shown as hours to one decimal (5400 gives 1.5h; 900
  // is 0.25 and shows 0.2h; 2700 is 0.75 and shows 0.8h). Date keys need whole-number
  // milliseconds. A millisecond value past the formattable range gives "" and does not fall
  // through to text. A number beyond 2^53 shows as the nearest double, so 9007199254740993 shows
  // as ...992.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(cell_text_from_json(c.stored, names), c.shown);
  }
  // No people at all: every id is unknown.
  EXPECT_EQ(cell_text_from_json(R"({"ids":["p1"]})", {}), "Unknown person");
}

TEST(CellText, DatesShowTheLocalDay) {
  struct Case {
    const char* zone;
    int64_t ms;
    std::string shown;
  };
  const int64_t late = kMar5 + 23 * 3'600'000 + 30 * 60'000;  // 23:30 UTC
  // The same instant is a day later in Auckland and a day earlier in New York at 03:00 UTC. Years
  // from 0001 to 10000 print, with no cap at four digits. -1 ms lands on 31/12/1969, so instants
  // before the epoch round down to the earlier day. The int64 limits cannot be formatted and give
  // "".
  const Case cases[] = {
      {"UTC", kMar5, "05/03/2026"},
      {"UTC", late, "05/03/2026"},
      {"Pacific/Auckland", late, "06/03/2026"},
      {"America/New_York", kMar5 + 3 * 3'600'000, "04/03/2026"},
      {"UTC", -62'135'596'800'000, "01/01/0001"},
      {"UTC", 253'402'300'800'000, "01/01/10000"},
      {"UTC", 0, "01/01/1970"},
      {"UTC", -1, "31/12/1969"},
      {"UTC", kI64Max, ""},
      {"UTC", std::numeric_limits<int64_t>::min(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.ms));
    // Each case sets its own zone before formatting, so no case depends on the one before it.
    const ZoneGuard zone(c.zone);
    EXPECT_EQ(format_date_dmy(c.ms), c.shown);
  }
}

TEST(CellText, TrimsEveryUnicodeSpaceAndKeepsBrokenText) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Unicode white space is dropped from both ends, including NEL, no-break, ideographic, line and
  // paragraph separators, but not the zero-width space. Bytes that are not valid UTF-8 count as
  // content, so they stop the trim and are kept as they are.
  const Case cases[] = {
      {"\u0085\u00a0x y\u3000\u2028\u202f", "x y"},
      {"\v\f\r x \u1680\u205f\u2029", "x"},
      {"\u200b x", "\u200b x"},  // a zero-width space is not white space
      {"\xff ", "\xff"},
      {" \xe2\x80", "\xe2\x80"},  // a cut-off sequence stays
      {"\u3000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trim_unicode(c.in), c.out);
  }
}

TEST(CellText, LabelTextOfStatusCells) {
  struct Case {
    std::string stored;
    std::string label;
  };
  // A label comes from a JSON string, or from an object's first applicable key: label comes before
  // text, even when empty; text that is not a string falls to name; value comes before title. Any
  // other value, such as numbers, lists, null, true, an object with no such key, or text that is
  // not JSON, is returned trimmed as it was stored.
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {R"( "Blocked" )", "Blocked"},
      {R"({"id":1,"text":"Blocked"})", "Blocked"},
      {R"(  {"id":1}  )", R"({"id":1})"},
      {R"({"label":"","text":"X"})", ""},
      {R"({"text":5,"name":"N"})", "N"},
      {R"({"value":"V","title":"T"})", "V"},
      {"not json ", "not json"},
      {"42", "42"},
      {"[1, 2]", "[1, 2]"},
      {"null", "null"},
      {"true", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(label_text(c.stored), c.label);
  }
}

TEST(CellText, IntegerAndDateTexts) {
  struct Case {
    std::string text;
    std::optional<int64_t> ms;
  };
  // Accepts a single optional sign and digits within int64, returned unscaled, or a YYYY-MM-DD
  // date read as the UTC midnight of that day; surrounding spaces are ignored and so is a time
  // after the date. Fields need two digits, months 1 to 12 and days 1 to 31. A day past the
  // month's end rolls over, so 2026-02-31 lands two days before 5 March.
  const Case cases[] = {
      {"+12", 12},
      {"-5", -5},
      {" 1700000000 ", 1'700'000'000},
      {"  2026-03-05  ", kMar5},
      {"2026-03-05T10:00:00Z", kMar5},
      {"2026-02-31", kMar5 - 2 * 86'400'000},  // the day is not checked against the month
      {"1969-12-31", -86'400'000},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-03-32", std::nullopt},
      {"2026/03/05", std::nullopt},
      {"2026-3-5", std::nullopt},
      {"9223372036854775807", kI64Max},
      {"9223372036854775808", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_int_text(c.text), c.ms);
  }
}

TEST(CellText, DateRangesOfStoredValues) {
  const std::optional<int64_t> none;
  const int64_t a = 1'700'000'000'000;
  struct Case {
    std::string stored;
    DateSpan span;
  };
  // Also fixed here: fractional seconds are cut (1.9 gives 1000 ms), and out-of-range numbers
  // saturate at the int64 limits. A text that starts with a date reads that date. In a list, the
  // start comes from the first entry alone and the end from the last entry that reads as a date,
  // so [true, 1700000000] has no start.
  const Case cases[] = {
      // Plain numbers below 1e11 are seconds; texts are taken as they stand.
      {"1700000000", {a, a}},
      {R"("1700000000")", {1'700'000'000, 1'700'000'000}},
      {"1700000000000", {a, a}},
      {"99999999999", {99'999'999'999'000, 99'999'999'999'000}},
      {"100000000000", {100'000'000'000, 100'000'000'000}},
      {"1.9", {1000, 1000}},
      {"-1.5e20", {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()}},
      {"1e30", {kI64Max, kI64Max}},
      {"18446744073709551615", {kI64Max, kI64Max}},
      {R"("2026-03-05")", {kMar5, kMar5}},
      {"2026-03-05 and more", {kMar5, kMar5}},
      {"not a date", {none, none}},
      {"null", {none, none}},
      {"true", {none, none}},
      // Lists.
      {"[]", {none, none}},
      {"[1700000000]", {a, a}},
      {R"([1700000000, "2026-03-05"])", {a, kMar5}},
      {"[1700000000, true]", {a, a}},
      {"[true, 1700000000]", {none, a}},
      // Objects.
      {R"({"from":)" + n(kMar5) + R"(,"to":)" + n(kMar19) + "}", {kMar5, kMar19}},
      {R"({"date":)" + n(kMar5) + "}", {kMar5, kMar5}},
      {R"({"from":)" + n(kMar5) + "}", {kMar5, kMar5}},
      {R"({"from":"no date","start":1700000000000,"to":null})", {a, a}},
      {R"({"start":"2026-03-05","end":1700000000})", {kMar5, a}},
      {R"({"from":"x","date":"also no date","to":1700000000})", {none, a}},
      {R"({"date":true})", {none, none}},
      // Written in other valid and invalid forms.
      {R"( { "from" : 1700000000 , "pinned":false, "x":null } )", {a, a}},
      {R"({"from":1.5e3})", {1'500'000, 1'500'000}},
      {R"({"from":-0})", {0, 0}},
      {R"({"from":9223372036854775808})", {kI64Max, kI64Max}},
      {R"({"fr\u006fm":1700000000})", {a, a}},
      {R"({"from":1700000000,"from":"x"})", {none, none}},
      {R"({"a":{"from":1700000000},"b":[1]})", {none, none}},
      {R"({"from":01})", {none, none}},
      {R"({"from":truex})", {none, none}},
      {R"({"from":1700000000} x)", {none, none}},
      {R"({"pinned":true})", {none, none}},
  };
  // For objects, the start comes from whichever of from, start or date reads as a date, and the
  // end from to or end, falling back to the start; an end never fills a missing start. Escaped
  // keys are decoded and seconds are scaled (1.5e3 gives 1500000 ms). Nested objects, unrelated
  // keys, leading zeros and trailing text give no dates.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const DateSpan got = parse_date_range(c.stored);
    EXPECT_EQ(got.start, c.span.start);
    EXPECT_EQ(got.end, c.span.end);
  }
}

}  // namespace
}  // namespace velora
