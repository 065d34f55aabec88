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

// Every character that needs care, alone and at each offset of a longer plain text (the plain
// runs are skipped eight bytes at a time, so a character must be caught wherever it falls).
TEST(JsonWriter, EscapesEachCharacterWhereverItStands) {
  struct Case {
    std::string in;
    std::string utf8;   // as written when wide characters stay as they are
    std::string ascii;  // as written with wide characters escaped
  };
  const Case cases[] = {
      {"\"", R"(\")", R"(\")"},
      {"\\", R"(\\)", R"(\\)"},
      {"\n", R"(\n)", R"(\n)"},
      {std::string(1, '\0'), R"(\u0000)", R"(\u0000)"},
      {"\x01", R"(\u0001)", R"(\u0001)"},
      {"\x1f", R"(\u001f)", R"(\u001f)"},
      {"\x7f", "\x7f", "\x7f"},
      {"\xe2\x80\xa8", "\xe2\x80\xa8", R"(\u2028)"},
      {"\xe2\x80\xa9", "\xe2\x80\xa9", R"(\u2029)"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", R"(\ud83d\ude00)"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", R"(\udbff\udfff)"},
      // Invalid UTF-8: a stray continuation byte, a cut sequence (one replacement for the whole),
      // an overlong form, a surrogate (one for each byte).
      {"\x80", "\xef\xbf\xbd", R"(\ufffd)"},
      {"\xf0\x9f\x98", "\xef\xbf\xbd", R"(\ufffd)"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", R"(\ufffd\ufffd)"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", R"(\ufffd\ufffd\ufffd)"},
  };
  const std::string plain = "abcdefghijklmnopq";
  for (const Case& c : cases) {
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + c.in + plain.substr(at);
      const std::string head = "\"" + plain.substr(0, at), tail = plain.substr(at) + "\"";
      std::string utf8;
      append_json_string(utf8, in);
      EXPECT_EQ(utf8, head + c.utf8 + tail) << c.ascii << " at " << at;
      EXPECT_EQ(utf8, dump(Json(in))) << c.ascii << " at " << at;
      std::string ascii;
      append_json_string(ascii, in, /*ascii_only=*/true);
      EXPECT_EQ(ascii, head + c.ascii + tail) << c.ascii << " at " << at;
      // Both forms read back as the same text.
      EXPECT_EQ(Json::parse(ascii), Json::parse(utf8)) << c.ascii << " at " << at;
    }
  }
}

// Stored documents keep their own escapes; only their wide or invalid bytes change.
TEST(JsonWriter, AsciiCopyOfStoredDocuments) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":"plain text that is long enough","n":[1,2.5,null]})",
       R"({"a":"plain text that is long enough","n":[1,2.5,null]})"},
      {R"({"t":"line\n \u2028 \"q\""})", R"({"t":"line\n \u2028 \"q\""})"},
      {"{\"t\":\"\xe2\x80\xa8 and \xf0\x9f\x98\x80 at the end of a long run\"}",
       R"({"t":"\u2028 and \ud83d\ude00 at the end of a long run"})"},
      {"[\"12345678\xff\"]", R"(["12345678\ufffd"])"},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    append_ascii_json(out, in);
    EXPECT_EQ(out, want);
  }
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
