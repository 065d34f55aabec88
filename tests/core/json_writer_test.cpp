#include "core/json_writer.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace velora {
namespace {

// The writer's text must be what `dump` gives for the same value.
TEST(JsonWriter, MatchesDumpForScalars) {
  const std::string strings[] = {"",          "plain",          "quote \" and \\ slash",
                                 "tab\tnl\n", "ctl \x01\x1f",   "unicode é 日本 😀",
                                 "\x7f del",  "bs\b ff\f cr\r", "/ not escaped"};
  for (const auto& s : strings) {
    std::string out;
    append_json_string(out, s);
    EXPECT_EQ(out, dump(Json(s))) << s;
  }
  const double doubles[] = {0.0, 1.0, -2.0, 0.1, 1.5, 3.14159, 1e21, 1e-7, 123456789.0, -0.5};
  for (double d : doubles) {
    std::string out;
    append_json_double(out, d);
    EXPECT_EQ(out, dump(Json(d))) << d;
  }
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharacter) {
  std::string out;
  append_json_string(out, std::string("a\xff"
                                      "b\xc3"));
  EXPECT_EQ(out,
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"");
}

TEST(JsonWriter, NestsWithCommasAndRewindsARow) {
  JsonWriter w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.i64(1);
  const auto m = w.mark();
  w.begin_object();
  w.key("half");
  w.rewind(m);  // a row that turned out unreadable leaves nothing behind
  w.i64(2);
  w.raw("{\"x\":[]}");
  w.null();
  w.end_array();
  w.key("b");
  w.string("s");
  w.end_object();
  EXPECT_EQ(w.text(), R"({"a":[1,2,{"x":[]},null],"b":"s"})");
}

// ASCII-only text reads back as the same value, escapes stay whole, and invalid UTF-8 still
// becomes U+FFFD.
TEST(JsonWriter, AsciiOnlyEscapesEveryWideCharacter) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"caf\xc3\xa9", R"("caf\u00e9")"},
      {"\xe6\x97\xa5", R"("\u65e5")"},
      {"\xf0\x9f\x93\x8b icon", R"("\ud83d\udccb icon")"},
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"q\"\n", R"("q\"\n")"},
  };
  for (const auto& c : cases) {
    JsonWriter w(/*ascii_only=*/true);
    w.string(c.in);
    EXPECT_EQ(w.text(), c.want) << c.in;
    EXPECT_EQ(Json::parse(w.text()).get<std::string>(),
              Json::parse(dump(Json(c.in))).get<std::string>());
  }

  JsonWriter w(/*ascii_only=*/true);
  w.begin_object();
  w.key("n\xc3\xa9");
  w.raw("{\"label\":\"\xf0\x9f\x93\x8b Caf\xc3\xa9\",\"x\":[1,\"\\u00e9\"]}");
  w.end_object();
  EXPECT_EQ(w.text(), R"({"n\u00e9":{"label":"\ud83d\udccb Caf\u00e9","x":[1,"\u00e9"]}})");
  for (unsigned char ch : w.text()) EXPECT_LT(ch, 0x80);
}

}  // namespace
}  // namespace velora
