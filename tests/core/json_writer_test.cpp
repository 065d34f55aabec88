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

}  // namespace
}  // namespace velora
