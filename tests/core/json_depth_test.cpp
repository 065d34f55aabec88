// Outside JSON is refused past a fixed nesting depth before anything recurses over it.
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/messages.h"

namespace velora {
namespace {

// Builds levels openers followed by as many closers; for example, nested(3) is [[[]]] and
// nested(0) is empty.
std::string nested(size_t levels, std::string_view open = "[", std::string_view close = "]") {
  std::string s;
  for (size_t i = 0; i < levels; ++i) s += open;
  for (size_t i = 0; i < levels; ++i) s += close;
  return s;
}

TEST(JsonDepth, TextScanCountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    size_t limit;
    bool deeper;
  } cases[] = {
      {"1", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {R"({"a":[{"b":[]}]})", 3, true},
      {R"({"a":[{"b":[]}]})", 4, false},
      {R"(["[[[[", "{{{{"])", 1, false},
      {R"(["\"[[[[", "\\", [[]]])", 2, true},
      {R"(["\"[[[[", "\\", [[]]])", 3, false},
      {"[[]][[]][[]]", 2, false},  // siblings do not add up
      {"]]]][[", 1, true},         // stray closers do not buy depth back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_deeper_than(c.text, c.limit), c.deeper) << c.text << " / " << c.limit;
  }
}

TEST(JsonDepth, ValueWalkAgreesWithTheTextScan) {
  for (const std::string& text : {std::string("7"), std::string("[]"), nested(5),
                                  std::string(R"({"k":{"k":{"k":{"k":{"k":1}}}}})"),
                                  std::string(R"({"a":[1,{"b":{}}],"c":[[[]]]})")}) {
    const Json v = Json::parse(text);
    for (size_t limit = 0; limit < 7; ++limit) {
      // For every limit from 0 to 6, the check on the parsed value must match the check on its
      // text.
      EXPECT_EQ(value_deeper_than(v, limit), text_deeper_than(text, limit)) << text << limit;
    }
  }
}

TEST(JsonDepth, InputParserRefusesDeepAndMalformedTextWithSentences) {
  // The wrapping object adds one level, so kMaxJsonDepth - 1 inner levels come to exactly
  // kMaxJsonDepth and are accepted, while one level more is refused with kArgsTooDeep.
  ParsedInput at_limit = parse_input("{\"value\":" + nested(kMaxJsonDepth - 1) + "}");
  ASSERT_TRUE(at_limit.ok()) << at_limit.error;
  EXPECT_TRUE(at_limit.value.is_object());

  ParsedInput past = parse_input("{\"value\":" + nested(kMaxJsonDepth) + "}");
  EXPECT_FALSE(past.ok());
  EXPECT_EQ(past.error, msg::kArgsTooDeep);

  // About 100 KB of brackets, the size that used to overflow the stack.
  ParsedInput huge = parse_input("{\"value\":" + nested(50'000) + "}");
  EXPECT_EQ(huge.error, msg::kArgsTooDeep);

  // Truncated text gives kArgsNotJson and leaves value null.
  ParsedInput broken = parse_input("{\"value\":");
  EXPECT_EQ(broken.error, msg::kArgsNotJson);
  EXPECT_TRUE(broken.value.is_null());
}

TEST(JsonDepth, StoredTextTooDeepReadsAsNull) {
  // Stored text one level past the limit reads as null rather than throwing, and parse_bounded
  // returns no value for it.
  EXPECT_TRUE(parse_or_null(nested(kMaxJsonDepth + 1)).is_null());
  EXPECT_FALSE(parse_bounded(nested(kMaxJsonDepth + 1)).has_value());
  EXPECT_EQ(parse_or_null(nested(3)), Json::parse("[[[]]]"));
}

}  // namespace
}  // namespace velora
