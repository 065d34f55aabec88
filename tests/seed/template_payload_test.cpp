/*
 * Table-driven tests for three template helpers. The first checks that parents_first returns item
 * indexes with every parent placed ahead of its children. The second checks that summarise counts
 * columns, groups and items and picks a scope and an icon. The third checks that parse_payload
 * reports unusable input as an error sentence and leaves the error empty on success. Each case
 * carries its own label, which is printed when it fails.
 */
#include "seed/template_payload.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

using templates::ItemLink;

TEST(TemplatePayload, ParentsComeFirst) {
  struct Case {
    const char* what;
    std::vector<ItemLink> items;
    std::vector<size_t> order;
  };
  // Items pair a name with an optional parent name. In the loops case, x names a parent that does
  // not exist, and l1 and l2 name each other, so none of them can be placed. Only a goes first,
  // and the rest keep their input order: x, l1, l2, k, which gives {1, 0, 2, 3, 4}.
  const Case cases[] = {
      {"already in order", {{"a", {}}, {"b", "a"}, {"c", {}}}, {0, 1, 2}},
      {"child before its parent waits for a later pass",
       {{"b", "a"}, {"a", {}}, {"c", "b"}},
       {1, 0, 2}},
      {"child after its parent is placed in the same pass", {{"a", {}}, {"c", "a"}}, {0, 1}},
      {"orphans and loops go last in their order",
       {{"x", "gone"}, {"a", {}}, {"l1", "l2"}, {"l2", "l1"}, {"k", "l1"}},
       {1, 0, 2, 3, 4}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(templates::parents_first(c.items), c.order) << c.what;
  }
}

TEST(TemplatePayload, Summary) {
  struct Case {
    const char* payload;
    int64_t columns, groups, items;
    const char* scope;
  };
  // When the payload gives no scope, it becomes "items" if the items array is non-empty and
  // "structure" otherwise, including for a null payload. A scope the payload does give is kept
  // even when it is empty. Columns given as an object count as 0.
  const Case cases[] = {
      {R"({"columns":[1,2],"groups":[1],"items":[],"scope":"items"})", 2, 1, 0, "items"},
      {R"({"items":[{}]})", 0, 0, 1, "items"},
      {R"({"items":[]})", 0, 0, 0, "structure"},
      {R"({"columns":{},"scope":""})", 0, 0, 0, ""},
      {"null", 0, 0, 0, "structure"},
  };
  for (const auto& c : cases) {
    const Json s = templates::summarise("t", "N", "Custom", std::nullopt, Json::parse(c.payload));
    EXPECT_EQ(s["columns"], c.columns) << c.payload;
    EXPECT_EQ(s["groups"], c.groups) << c.payload;
    EXPECT_EQ(s["items"], c.items) << c.payload;
    EXPECT_EQ(s["scope"], c.scope) << c.payload;
    // With std::nullopt as the icon argument, the summary falls back to the package icon in every
    // case.
    EXPECT_EQ(s["icon"], "📦");
  }
  const Json s = templates::summarise("t", "N", "C", "🎯", nullptr);
  std::string keys;
  for (auto& [k, v] : s.items()) keys += k + ",";
  // The object yields its keys alphabetically here, so this one string pins the exact set of nine
  // summary keys, with none missing and none extra.
  EXPECT_EQ(keys, "category,columns,groups,icon,id,items,name,scope,visibility,");
}

TEST(TemplatePayload, UnusablePayloadsAnswerASentence) {
  // The syntax error is the JSON parser's own message, passed through unchanged.
  EXPECT_EQ(templates::parse_payload("{\"a\":").error,
            "syntax error while parsing value - unexpected end of input; expected '[', '{', or "
            "a literal at line 1 column 6");
  // A payload of spaces alone would fail to parse, so getting the size sentence shows that the
  // size limit is checked before parsing.
  EXPECT_EQ(templates::parse_payload(std::string(templates::kMaxPayloadBytes + 1, ' ')).error,
            "That template is too large to apply.");
  // An array parses with no error, so parse_payload does not require an object.
  EXPECT_TRUE(templates::parse_payload("[]").error.empty());
}

}  // namespace
}  // namespace velora
