/*
 * Tests the record text helpers. like_anywhere wraps text in % for a LIKE search, escaping %, _
 * and backslash with a backslash. contains_word matches a whole word, folding only ASCII case.
 * char_count counts characters and initials builds an avatar from names. From people_cells,
 * without_person removes one person id from a JSON cell.
 */
#include "records/text_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/people_cells.h"

namespace velora::records {
namespace {

TEST(TextMatch, LikePatternsMatchLiterally) {
  struct Case {
    const char* text;
    const char* pattern;
  };
  const Case cases[] = {
      {"Ann", "%Ann%"},
      {"50%_off", "%50\\%\\_off%"},
      {"a\\b", "%a\\\\b%"},
      {"", "%%"},
  };
  // "50%_off" gains a backslash before each % and _, then is wrapped as "%...%".
  for (const Case& c : cases) EXPECT_EQ(like_anywhere(c.text), c.pattern) << c.text;
}

TEST(TextMatch, WholeWords) {
  struct Case {
    const char* text;
    const char* word;
    bool found;
  };
  // A match counts only when the letters beside it are not letters or digits; apostrophes,
  // brackets and quotes act as boundaries, but "é" counts as a letter, and an empty word or text
  // never matches.
  const Case cases[] = {
      {"Assigned to Ann", "Ann", true},
      {"ann took it", "Ann", true},
      {"Ann's task", "Ann", true},
      {"(Ann)", "Ann", true},
      {"{\"ids\":[\"Ann\"]}", "Ann", true},
      {"Planning", "Ann", false},
      {"Anna", "Ann", false},
      {"Joanne and Ann2", "Ann", false},
      {"Lead: Ann Lee", "Ann Lee", true},
      {"Ann Leeds", "Ann Lee", false},
      {"Zoë Ann", "Zoë", true},
      {"Zoëy", "Zoë", false},
      {"ZOË", "Zoë", false},  // only ASCII letters fold, as LIKE does
      {"éAnn", "Ann", false},
      {"Ann", "", false},
      {"", "Ann", false},
      {"Planning with Ann", "Ann", true},  // a later occurrence counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_word(c.text, c.word), c.found) << c.text << " / " << c.word;
  }
}

TEST(TextMatch, CharactersAndInitials) {
  EXPECT_EQ(char_count("Zoë"), 3u);
  EXPECT_EQ(char_count("李"), 1u);
  // Characters are counted, not bytes: "Zoë" is 3 and "李" is 1, while the two bytes "\xff\xfe"
  // count as 2.
  EXPECT_EQ(char_count("\xff\xfe"), 2u);
  struct Case {
    const char* name;
    const char* avatar;
  };
  // Initials take the first characters of the first two words and uppercase them, so ß becomes
  // "SS" and the "ﬁ" ligature "FI"; ideographic spaces separate words, and blank names give "".
  const Case cases[] = {
      {"Ada Lovelace", "AL"}, {"  ada   byron  lovelace ", "AB"},
      {"plato", "P"},         {"", ""},
      {" \t ", ""},           {"straße ßig", "SSS"},
      {"émile zola", "ÉZ"},   {"\u3000李\u2003小龙", "李小"},
      {"ﬁona x", "FIX"},
  };
  for (const Case& c : cases) EXPECT_EQ(initials(c.name), c.avatar) << c.name;
}

TEST(PeopleCells, RemovesThePersonOnly) {
  struct Case {
    const char* value;
    std::optional<std::string> out;
  };
  // Every exact "p1" is removed and the object is written back with keys in sorted order; nullopt
  // comes back when nothing matches exactly, "ids" is not an array, or the value is not a JSON
  // object.
  const Case cases[] = {
      {R"({"ids":["p1","p2"]})", R"({"ids":["p2"]})"},
      {R"({"ids":["p1","p2","p1"],"note":"x"})", R"({"ids":["p2"],"note":"x"})"},
      {R"({"z":1,"ids":["p1"],"a":2})", R"({"a":2,"ids":[],"z":1})"},
      {R"({"ids":["p10"]})", std::nullopt},
      {R"({"ids":["P1", 1, null]})", std::nullopt},
      {R"({"ids":"p1"})", std::nullopt},
      {R"({"other":"p1"})", std::nullopt},
      {R"(["p1"])", std::nullopt},
      {"not json p1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(without_person(c.value, "p1"), c.out) << c.value;
}

}  // namespace
}  // namespace velora::records
