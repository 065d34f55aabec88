/*
 * Checks read_timeline_dates, which takes from, to and pinned out of a timeline cell's JSON text,
 * against reference(), which reads them with the full JSON parser; the two must agree on invalid
 * text too. Fixed cases cover floats, strings, the int64 edges, duplicate keys, nesting, escapes
 * and broken syntax. A seeded loop also applies 20,000 rounds of one to three random character
 * edits to a valid cell.
 */
#include "scheduler/timeline_cell.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/json.h"

namespace velora {
namespace {

// The rule read straight off a parsed document.
TimelineDates reference(const std::string& text) {
  const Json v = Json::parse(text, nullptr, false);
  TimelineDates d;
  // Text that fails to parse or is not an object gives default dates with object left false.
  if (v.is_discarded() || !v.is_object()) return d;
  d.object = true;
  // Only integer numbers count, so 1.5e3 and 1728000000000.0 give nothing, and neither does an
  // unsigned value above INT64_MAX.
  auto whole = [&](const char* key) -> std::optional<int64_t> {
    auto it = v.find(key);
    if (it == v.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t{INT64_MAX}) return std::nullopt;
    return it->get<int64_t>();
  };
  d.from = whole("from");
  d.to = whole("to");
  auto p = v.find("pinned");
  // Only a JSON true sets pinned; the string "true" or the number 1 leaves it false.
  d.pinned = p != v.end() && p->is_boolean() && p->get<bool>();
  return d;
}

TEST(TimelineCell, ReadsWhatTheFullReaderReads) {
  const std::vector<std::string> cases = {
      R"({"critical":false,"from":1728000000000,"milestone":true,"slack":2,"to":1728086400000})",
      R"({"from":-5,"to":0,"pinned":true})",
      R"({"from":1.5e3,"to":1728000000000.0})",
      R"({"from":"1728000000000","to":null,"pinned":"true"})",
      R"({"from":9223372036854775807,"to":9223372036854775808})",
      R"({"from":-9223372036854775808,"to":-9223372036854775809})",
      R"({"from":1,"from":2,"pinned":true,"pinned":1})",
      R"({"from":{"from":3},"to":[4],"pinned":false})",
      R"({ "from" : 7 , "to" : 8 , "pinned" : true })",
      R"({"from\u0020":1,"fr\u006fm":2,"note":"caf\u00e9 ☕"})",
      R"({"from":01})",
      R"({"from":-})",
      R"({"from":1,})",
      R"({"from":1}x)",
      R"({"from":1)",
      R"({})",
      R"([1,2])",
      R"(1728000000000)",
      R"(null)",
      "",
      "not json",
      "{\"from\":1,\"note\":\"a\x01b\"}",
      "{\"from\":1,\"note\":\"\xff\"}",
  };
  for (const std::string& c : cases) EXPECT_EQ(read_timeline_dates(c), reference(c)) << c;
}

TEST(TimelineCell, AgreesWithTheFullReaderOnMangledCells) {
  std::mt19937 rng(7);
  const std::string base =
      R"({"critical":true,"from":1728000000000,"pinned":false,"slack":-2,"to":1728086400000})";
  const std::string alphabet = "{}[]\",:-+.eE0123456789 truefalsnpid\\";
  for (int round = 0; round < 20'000; ++round) {
    std::string s = base;
    const int edits = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int e = 0; e < edits; ++e) {
      const size_t at = std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
      const char c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
      // Each edit replaces, inserts or deletes one character at a random position, drawing from
      // JSON punctuation, digits and letters of the literals.
      switch (rng() % 3) {
        case 0:
          s[at] = c;
          break;
        case 1:
          s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          s.erase(at, 1);
          break;
      }
    }
    ASSERT_EQ(read_timeline_dates(s), reference(s)) << s;
  }
}

}  // namespace
}  // namespace velora
