// What the server keeps of what members send: pictures whose bytes are of the type they
// declare, file names without folders or control characters, and texts within their limits.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "portability/base64.h"

namespace velora::testing {
namespace {

class TeamUploads : public BoardTest {};

// The label names the type the picture claims to be, and the bytes after it are base64. Both are
// built separately, so a case can make them disagree.
std::string data_url(const std::string& type, const std::string& bytes) {
  return "data:image/" + type + ";base64," + base64_encode(bytes);
}

// Each constant begins with the leading bytes the server takes for its type, followed by filler.
// kGif is the type the server refuses.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
const std::string kJpeg = "\xff\xd8\xff\xe0 rest of a picture";
// The explicit length of 20 keeps the zero bytes; without it the string would end after its first
// five bytes.
const std::string kWebp("RIFF\x10\0\0\0WEBPVP8 rest", 20);
const std::string kGif = "GIF89a rest of a picture";

TEST_F(TeamUploads, AnAvatarIsKeptOnlyWhenItsBytesAreOfItsType) {
  // Every refusal of type, encoding or content gives this one sentence; only size has a sentence
  // of its own.
  const char* refused = "Choose a PNG, JPEG or WebP image.";
  const struct {
    const char* what;
    std::string avatar;
    const char* error;  // nullptr: kept
  } cases[] = {
      {"a PNG", data_url("png", kPng), nullptr},
      {"a JPEG", data_url("jpeg", kJpeg), nullptr},
      {"a WebP", data_url("webp", kWebp), nullptr},
      {"HTML labelled PNG", data_url("png", "<html><script>alert(1)</script></html>"), refused},
      {"not base64", "data:image/png;base64,@@@@", refused},
      {"a JPEG labelled PNG", data_url("png", kJpeg), refused},
      {"a PNG labelled WebP", data_url("webp", kPng), refused},
      {"nothing after the label", "data:image/jpeg;base64,", refused},
      {"a GIF", data_url("gif", kGif), refused},
      {"too large", data_url("png", kPng + std::string(1'500'000, 'x')),
       "That picture is too large."},
  };
  // One editor's account takes every case in turn. A refused case is therefore checked against
  // whatever an earlier accepted case left there.
  const std::string token = tok("editor");
  for (const auto& c : cases) {
    const Reply r = call("PATCH", "/api/account", Json{{"avatar", c.avatar}}, token);
    // A change of nothing answers the account as it is kept.
    const Reply me = call("PATCH", "/api/account", Json::object(), token);
    if (c.error) {
      EXPECT_EQ(r.status, 400) << c.what;
      EXPECT_EQ(r.body["error"], c.error) << c.what;
      // The check is "not equal" rather than "unchanged": a refusal must never store the sent
      // value, whatever was kept before it.
      EXPECT_NE(me.body["avatar"], c.avatar) << c.what;
    } else {
      EXPECT_EQ(r.status, 200) << c.what << ": " << dump(r.body);
      EXPECT_EQ(me.body["avatar"], c.avatar) << c.what;
    }
  }
}

// Files of a board and C.V.s of job applications keep only the name itself.
TEST_F(TeamUploads, FileAndCvNamesKeepOnlyTheName) {
  // This is the error for names that are only folders, a drive, dots or control characters.
  const std::string nothing_left =
      "Give the file a name: nothing is left of this one once its folders and control "
      "characters are taken out.";
  // Each name goes both to a board's files and to a job application's CV, and the two must keep or
  // refuse it alike.
  const struct {
    std::string sent;
    std::string kept;  // empty: refused with `error`
    std::string error;
  } cases[] = {
      {"report.pdf", "report.pdf", ""},
      {"..\\..\\evil.pdf", "evil.pdf", ""},
      {"../../etc/passwd.pdf", "passwd.pdf", ""},
      {"C:\\Users\\me\\cv.pdf", "cv.pdf", ""},
      {"C:cv.pdf", "cv.pdf", ""},
      {"line\r\nbreak.pdf", "linebreak.pdf", ""},
      {std::string("nul\0byte.pdf", 12), "nulbyte.pdf", ""},
      {"bell\x07\x7f.pdf", "bell.pdf", ""},
      {"c1\xc2\x85.pdf", "c1.pdf", ""},
      {"  spaced.pdf  ", "spaced.pdf", ""},
      {"résumé.pdf", "résumé.pdf", ""},
      {"..", "", nothing_left},
      {"C:\\", "", nothing_left},
      {"folder/", "", nothing_left},
      {"\r\n", "", nothing_left},
      {std::string(252, 'a') + ".pdf", "", "Give the file a name of at most 255 characters."},
      {"dir/" + std::string(251, 'a') + ".pdf", std::string(251, 'a') + ".pdf", ""},
  };
  const std::string board = make_board("owner");
  // The last two cases show that the 255-character limit is counted after folders are dropped. 252
  // a's plus ".pdf" make 256 and are refused, while "dir/" plus 251 a's plus ".pdf" leaves 255 and
  // is kept.
  for (const auto& c : cases) {
    // "AAEC" is a short valid base64 body; only the name is under test.
    const Reply file = call("POST", "/api/boards/" + board + "/files",
                            Json{{"name", c.sent}, {"data", "AAEC"}}, tok("editor"));
    // A new job is made on each pass, so its applications list holds just the one application made
    // below, which the size check relies on.
    const Reply job = call("POST", "/api/nexa/jobs",
                           Json{{"title", "Planner"},
                                {"location", "Leeds"},
                                {"contract", "Permanent"},
                                {"salary", "Fair"},
                                {"summary", "Plan."},
                                {"responsibilities", "Plans"},
                                {"qualifications", "None"},
                                {"closing_date", "2099-12-31"}},
                           tok("editor"));
    ASSERT_EQ(job.status, 200) << dump(job.body);
    const std::string path = "/api/nexa/jobs/" + job.body["id"].get<std::string>();
    const Reply applied = call("POST", path + "/apply",
                               Json{{"about", "Me."},
                                    {"experience", "Some."},
                                    {"cv", {{"name", c.sent}, {"data", "AAEC"}}}},
                               tok("viewer"));
    // A refused name fails both uploads with the same status and sentence, and nothing is listed.
    if (c.kept.empty()) {
      for (const Reply* r : {&file, &applied}) {
        EXPECT_EQ(r->status, 400) << c.sent;
        EXPECT_EQ(r->body["error"], c.error) << c.sent;
      }
      continue;
    }
    EXPECT_EQ(file.status, 200) << c.sent << ": " << dump(file.body);
    EXPECT_EQ(file.body["name"], c.kept) << c.sent;
    EXPECT_EQ(applied.status, 200) << c.sent << ": " << dump(applied.body);
    // The job's poster reads the applications to see the CV name as it was stored, not only as it
    // was answered.
    const Reply listed = call("GET", path + "/applications", nullptr, tok("editor"));
    ASSERT_EQ(listed.body["applications"].size(), 1u) << dump(listed.body);
    EXPECT_EQ(listed.body["applications"][0]["cv"]["name"], c.kept) << c.sent;
  }
}

// Each case sends its field at the limit and then one character over. The rest holds the other
// fields that request needs, so only the length decides.
TEST_F(TeamUploads, EveryTextHasALimitWithASentence) {
  const std::string board = make_board("owner");
  const std::string item = add_item(board, "Task");
  // value("id", "") gives an empty id if the comment was not made, and the case that uses it then
  // fails on its own.
  const std::string comment =
      call("POST", "/api/items/" + item + "/comments", Json{{"body", "First"}}, tok("owner"))
          .body.value("id", "");
  // The editor's own id, read from the empty account change, is used for the time-zone case on
  // their person record.
  const std::string person =
      call("PATCH", "/api/account", Json::object(), tok("editor")).body.value("id", "");
  const auto text = [](size_t n) { return std::string(n, 'x'); };
  const std::string too_long = "The {} is too long: keep it to {} characters.";
  // Fills the two {} in order: sentence("currency", "16") gives "The currency is too long: keep it
  // to 16 characters."
  const auto sentence = [&](const std::string& field, const std::string& n) {
    std::string s = too_long;
    s.replace(s.find("{}"), 2, field);
    s.replace(s.find("{}"), 2, n);
    return s;
  };
  // The sentence names a field by a word of its own, not its key: "note" and "body" read "text",
  // "tz" reads "time zone", and large limits are written with a comma.
  const struct {
    const char* method;
    std::string path;
    const char* key;
    size_t at_limit;  // kept at this length, refused one character over
    std::string error;
    Json rest;
  } cases[] = {
      {"PUT", "/api/boards/" + board + "/budget", "currency", 16, sentence("currency", "16"),
       Json{{"budget", 10}}},
      {"POST", "/api/boards/" + board + "/baselines", "name", 500, sentence("name", "500"),
       Json::object()},
      {"POST", "/api/boards/" + board + "/baselines", "note", 200'000, sentence("text", "200,000"),
       Json{{"name", "B"}}},
      {"POST", "/api/items/" + item + "/time", "note", 200'000, sentence("text", "200,000"),
       Json{{"seconds", 60}}},
      {"POST", "/api/boards/" + board + "/items", "name", 500, sentence("name", "500"),
       Json::object()},
      {"PATCH", "/api/people/" + person, "tz", 64, sentence("time zone", "64"), Json::object()},
      {"PATCH", "/api/comments/" + comment, "body", 200'000, sentence("text", "200,000"),
       Json::object()},
      {"POST", "/api/tasks", "title", 500, sentence("title", "500"), Json::object()},
      {"POST", "/api/tasks", "link_label", 500, sentence("label", "500"), Json{{"title", "T"}}},
      {"POST", "/api/announcements", "title", 500, sentence("title", "500"), Json::object()},
      {"POST", "/api/announcements", "body", 200'000, sentence("text", "200,000"),
       Json{{"title", "T"}}},
  };
  for (const auto& c : cases) {
    // Only the editor changes their own person record; every other path is sent by the owner.
    const std::string role = std::string(c.path).starts_with("/api/people/") ? "editor" : "owner";
    Json kept = c.rest;
    kept[c.key] = text(c.at_limit);
    const Reply ok = call(c.method, c.path, kept, tok(role));
    EXPECT_EQ(ok.status, 200) << c.path << " " << c.key << ": " << dump(ok.body).substr(0, 200);
    Json over = c.rest;
    over[c.key] = text(c.at_limit + 1);
    // This is sent after the accepted one, so the currency read at the end shows the refusal did
    // not overwrite it.
    const Reply r = call(c.method, c.path, over, tok(role));
    EXPECT_EQ(r.status, 400) << c.path << " " << c.key;
    EXPECT_EQ(r.body["error"], c.error) << c.path << " " << c.key;
  }
  // The currency kept is the one at the limit, not a longer one.
  EXPECT_EQ(call("GET", "/api/boards/" + board + "/costs", nullptr, tok("owner")).body["currency"],
            text(16));
}

}  // namespace
}  // namespace velora::testing
