/*
 * Tests the round trip of a baseline's recorded cell values. append_fields_text writes cells as
 * one JSON object, and fields_text_matches compares that text with live cells byte for byte.
 * read_recorded_cells parses recorded text back. The reader accepts any valid JSON object layout
 * and returns cells in key order; a later duplicate key wins and a non-string value reads as
 * empty. Any invalid text yields no cells at all.
 */
#include "insights/baseline_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace velora {
namespace {

// Stored values that exercise every path of the writer and the check: plain runs longer and
// shorter than eight bytes, quotes and backslashes, control characters, text past ASCII and
// bytes that are not UTF-8.
const std::vector<std::pair<std::string, std::string>> kCells = {
    {"a", R"({"critical":false,"from":1767225600000,"milestone":false,"to":1767657600000})"},
    {"b", R"("back\\slash and \"quotes\"")"},
    {"c", "tab\tnew\nline\x01"},
    {"d", "caf\u00e9 \U0001F600 na\u00efve"},
    {"e", "broken \xff\xfe bytes"},
    {"f", ""},
    {"g", "x"},
};

// Turns owned key/value pairs into the StoredCells form that the writer and the check take,
// keeping kCells' order.
StoredCells views(const std::vector<std::pair<std::string, std::string>>& cells) {
  StoredCells out;
  for (const auto& [k, v] : cells) out.emplace_back(k, v);
  return out;
}

TEST(BaselineFields, WrittenTextIsCheckedAndReadBack) {
  const StoredCells cells = views(kCells);
  std::string text;
  append_fields_text(text, &cells);
  EXPECT_TRUE(fields_text_matches(text, &cells));

  const RecordedCells back = read_recorded_cells(text);
  // kCells' keys a to g are already in key order, so the read-back lines up index by index with
  // kCells.
  ASSERT_EQ(back.size(), kCells.size());
  for (size_t k = 0; k < kCells.size(); ++k) {
    SCOPED_TRACE(kCells[k].first);
    EXPECT_EQ(back[k].first, kCells[k].first);
    // Bytes that are not UTF-8 are written as the replacement character.
    EXPECT_EQ(back[k].second, k == 4 ? "broken \uFFFD\uFFFD bytes" : kCells[k].second);
  }

  std::string empty;
  // A null cell list writes the empty object. "{}" matches a null list, and it matches a live list
  // only when that list is empty.
  append_fields_text(empty, nullptr);
  EXPECT_EQ(empty, "{}");
  EXPECT_TRUE(fields_text_matches("{}", nullptr));
  EXPECT_TRUE(fields_text_matches("{}", &cells) == cells.empty());
}

TEST(BaselineFields, AnyChangedByteIsNoMatch) {
  const StoredCells cells = views(kCells);
  std::string text;
  append_fields_text(text, &cells);
  for (size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    // Each byte in turn is swapped for a different one ('Z', or 'Y' where the byte is already
    // 'Z'), so every single-byte change must fail the check.
    changed[at] = static_cast<char>(changed[at] == 'Z' ? 'Y' : 'Z');
    EXPECT_FALSE(fields_text_matches(changed, &cells)) << "changed at " << at;
  }
  // Even one trailing space, which JSON allows, makes the check fail, so the comparison is on the
  // exact text. Truncated or empty text also fails.
  EXPECT_FALSE(fields_text_matches(text.substr(0, text.size() - 1), &cells));
  EXPECT_FALSE(fields_text_matches(text + " ", &cells));
  EXPECT_FALSE(fields_text_matches("", &cells));
  // One cell more or fewer on the live side.
  StoredCells fewer(cells.begin(), cells.end() - 1);
  EXPECT_FALSE(fields_text_matches(text, &fewer));
}

TEST(BaselineFields, ReadsRecordedTextInAnyValidForm) {
  using R = RecordedCells;
  struct Case {
    std::string text;
    R cells;
  };
  // One flaw makes the whole read yield no cells rather than a partial result. The flaw can be
  // inside a string (a lone surrogate, a raw control byte, a non-UTF-8 byte) or in the outer shape
  // (a trailing comma, an array, a bare string, empty text).
  const Case cases[] = {
      {R"({"b":"2","a":"1"})", R{{"a", "1"}, {"b", "2"}}},
      {" {\n \"a\" :\t\"1\" , \"b\":\"2\" } ", R{{"a", "1"}, {"b", "2"}}},
      {R"({"a":"caf\u00e9 \ud83d\ude00 \/ \b\f\n\r\t"})", R{{"a", "café 😀 / \b\f\n\r\t"}}},
      {R"({"a":5,"b":null,"c":["x"],"d":"d"})", R{{"a", ""}, {"b", ""}, {"c", ""}, {"d", "d"}}},
      {R"({"a":"first","a":"second"})", R{{"a", "second"}}},
      {R"({"a":"lone \ud800"})", R{}},
      {R"({"a":"lone \udc00"})", R{}},
      {"{\"a\":\"raw\x01control\"}", R{}},
      {"{\"a\":\"bad \xff\"}", R{}},
      {R"({"a":"1",})", R{}},
      {R"(["a","1"])", R{}},
      {R"("text")", R{}},
      {"", R{}},
      {"{}", R{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_recorded_cells(c.text), c.cells);
  }
}

}  // namespace
}  // namespace velora
