/*
 * Checks that the fast validity test is_json gives the same answer as SortedJson::accept on a
 * fixed list of edge cases and on thousands of randomly damaged copies of stored-looking
 * documents. The edge cases cover literals, number forms and out-of-range numbers, trailing
 * commas, string escapes and surrogate pairs, raw non-ASCII bytes inside strings, a leading
 * byte-order mark, deep nesting and content after the value. Only agreement is checked, so the two
 * may accept or refuse a given text as long as they do so together.
 */
#include "core/json_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/json.h"

namespace velora::testing {
namespace {

TEST(JsonCheck, AgreesWithTheLibraryOnEdgeCases) {
  const std::string cases[] = {"",
                               " ",
                               "null",
                               "true",
                               "false",
                               "nul",
                               "truex",
                               "0",
                               "-0",
                               "01",
                               "-",
                               "1.",
                               "1.5e",
                               "1e5",
                               "1E+2",
                               "-1.25e-3",
                               "1e999",
                               "1e-999",
                               "-1e308",
                               "123456789012345678901234567890",
                               std::string(400, '9'),
                               "1" + std::string(39, '0') + "e99",
                               "[]",
                               "{}",
                               "[1,]",
                               "[,1]",
                               "{\"a\":1,}",
                               "{\"a\" 1}",
                               "{a:1}",
                               "{\"a\":1}",
                               " { \"a\" : [ 1 , 2 ] } ",
                               "[1] [2]",
                               "\"\"",
                               "\"abc",
                               "\"tab\there\"",
                               "\"\\t\\n\\\\\\/\\\"\"",
                               "\"\\x\"",
                               "\"\\u00e9\"",
                               "\"\\u00G9\"",
                               "\"\\ud83d\\ude00\"",
                               "\"\\ud83d\"",
                               "\"\\ude00\"",
                               "\"\\ud83dx\"",
                               "\"\\ud83d\\u0041\"",
                               "\"\\u0000\"",
                               "\"caf\xc3\xa9\"",
                               "\"\xc3\"",
                               "\"\xc0\xaf\"",
                               "\"\xe0\x80\xaf\"",
                               "\"\xed\xa0\x80\"",
                               "\"\xf4\x90\x80\x80\"",
                               "\"\xf0\x9f\x98\x80\"",
                               "\xef\xbb\xbf{}",
                               std::string(100, '[') + std::string(100, ']'),
                               "{\"critical\":false,\"from\":1767225600000,\"to\":1767657600000}",
                               "[1,2",
                               "{\"a\":}"};
  for (const std::string& t : cases) {
    // The case text is printed on a mismatch, so the failing input is named.
    EXPECT_EQ(is_json(t), SortedJson::accept(t)) << t;
  }
}

// Stored documents with one byte changed, dropped or doubled: the fast answer must never
// accept what the library refuses.
TEST(JsonCheck, AgreesWithTheLibraryOnDamagedDocuments) {
  const std::string docs[] = {
      R"({"critical":false,"from":1767225600000,"milestone":true,"slack":-2,"to":1767657600000})",
      R"({"files":[{"added_at":1,"name":"brief \u00e9.pdf","rel":"f/b.pdf","size":20480}]})",
      R"({"ids":["person-1","person-2"],"note":"caf)"
      "\xc3\xa9"
      R"( \"x\" \ud83d\ude00"})",
      R"([1.5e3,-0.25,true,null,{"a":[]}])"};
  // Replacement bytes are drawn from this set; sizeof bytes - 1 leaves out the terminating NUL.
  const char bytes[] = "{}[]\":,.-+eE0123456789tfn\\u \x80\xc3\xed\xf0";
  // A fixed seed makes the 3000 rounds per document repeat exactly, so a failure can be
  // reproduced.
  std::mt19937 rng(314);
  for (const std::string& doc : docs) {
    // Each document must be valid before any damage, so a mismatch always traces back to a single
    // change.
    ASSERT_TRUE(is_json(doc)) << doc;
    for (int round = 0; round < 3000; ++round) {
      std::string t = doc;
      // Every document is nonempty, so at is always a valid index; case 2 duplicates the byte
      // already at that position.
      const size_t at = rng() % t.size();
      switch (rng() % 3) {
        case 0:
          t[at] = bytes[rng() % (sizeof bytes - 1)];
          break;
        case 1:
          t.erase(at, 1);
          break;
        default:
          t.insert(at, 1, t[at]);
      }
      // ASSERT stops at the first mismatch, so the printed text is the single damaged document
      // that split the two checks.
      ASSERT_EQ(is_json(t), SortedJson::accept(t)) << t;
    }
  }
}

}  // namespace
}  // namespace velora::testing
