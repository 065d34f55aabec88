// Board covers on the team server: what may be stored, who may set it, and that the list
// carries no pictures while the picture route gives back what was uploaded.
#include <string>

#include "board_fixture.h"
#include "portability/base64.h"

namespace velora::testing {
namespace {

// Type label and bytes are chosen separately, so a test can declare one image type while sending
// the bytes of another.
std::string data_url(const std::string& type, const std::string& bytes) {
  return "data:image/" + type + ";base64," + base64_encode(bytes);
}
// The eight-byte PNG signature followed by filler: enough for the server to take it as a PNG,
// though it is no drawable image.
const std::string kPng = data_url("png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");

class CoversTest : public BoardTest {
 protected:
  // A null board or cover leaves that field out of the body entirely, which lets the refusal cases
  // test a missing id or missing cover apart from a wrong one.
  Reply set_cover(const std::string& role, const Json& board, const Json& cover) {
    Json body = Json::object();
    if (!board.is_null()) body["id"] = board;
    if (!cover.is_null()) body["cover"] = cover;
    return as(role, "POST", "/api/covers", body);
  }
  // The listed cover of a board, null when the list leaves it out.
  Json listed(const std::string& role, const std::string& board) {
    // Each call fetches the whole list as that role, so what it finds reflects that user's
    // visibility.
    const Reply r = as(role, "GET", "/api/covers");
    EXPECT_EQ(r.status, 200) << dump(r.body);
    const Json* found = find_by(r.body["covers"], "id", board);
    return found ? *found : Json();
  }
};

// The cases run in order against one board, each replacing the cover before it; the last, an empty
// string, clears the picture stored by the uploads before it.
TEST_F(CoversTest, StoresEachKindOfCoverAndKeepsPicturesApart) {
  const std::string b = make_board("editor");
  int64_t last = 0;
  const struct {
    std::string sent, listed;
  } cases[] = {
      {"c:Forest", "c:Forest"},
      {"theme", "theme"},
      {kPng, "u:" + b},
      {data_url("jpeg", "\xff\xd8\xff\xe0 jfif"), "u:" + b},
      {data_url("gif", "GIF89a.."), "u:" + b},
      {data_url("webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), "u:" + b},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.substr(0, 30));
    const Reply r = set_cover("editor", b, c.sent);
    ASSERT_EQ(r.status, 200) << dump(r.body);
    // updated_at is read as a 64-bit integer and must rise strictly across consecutive sets, even
    // when two land in the same millisecond.
    const int64_t at = r.body["updated_at"].get<int64_t>();
    EXPECT_GT(at, last) << "every change is newer than the one before, even within a millisecond";
    last = at;
    // Everyone who sees the board reads it; the list names the picture, never carries it.
    const Json seen = listed("viewer", b);
    // The "?" default makes a board missing from the list fail here instead of matching an empty
    // expected value.
    EXPECT_EQ(seen.value("value", "?"), c.listed);
    EXPECT_EQ(seen.value("updated_at", int64_t{0}), at);
    // The picture route is checked for every case: uploads come back byte-for-byte as sent, and
    // anything else must answer 404.
    const Reply img = as("viewer", "GET", "/api/covers/image?id=" + b);
    if (c.listed.starts_with("u:")) {
      EXPECT_EQ(img.status, 200);
      EXPECT_EQ(img.body.value("cover", ""), c.sent);
    } else {
      EXPECT_EQ(img.status, 404) << "a cover that is no longer a picture leaves none behind";
    }
  }
}

TEST_F(CoversTest, RefusesWhoMayNotSetItAndWhatNoPageShouldDraw) {
  const std::string b = make_board("editor");
  const std::string hidden = make_board("editor", "private");
  // About 1.6 MB of payload behind a valid PNG header, roughly 2.1 MB once base64-encoded; only
  // its size should get it refused, hence 413 rather than 400.
  const std::string huge =
      data_url("png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1'600'000, 'x'));
  // board and cover are Json so a case can pass null (field omitted), a number, or a string.
  const struct {
    const char* why;
    std::string role;
    Json board, cover;
    int status;
  } cases[] = {
      {"a viewer of the board", "viewer", b, "c:Forest", 403},
      {"a board the user cannot see", "viewer", hidden, "c:Forest", 404},
      {"no such board", "editor", "nope", "c:Forest", 404},
      {"no board named", "editor", nullptr, "c:Forest", 400},
      {"no cover sent", "editor", b, nullptr, 400},
      {"a cover that is not text", "editor", b, 5, 400},
      {"an address elsewhere", "editor", b, "https://example.com/a.png", 400},
      {"a script address", "editor", b, "javascript:alert(1)", 400},
      {"another board's upload", "editor", b, "u:" + hidden, 400},
      {"a vector picture", "editor", b, "data:image/svg+xml;base64,PHN2Zz4=", 400},
      {"a catalogue name with a line break", "editor", b, "c:A\nB", 400},
      {"an empty catalogue name", "editor", b, "c:", 400},
      {"not base64", "editor", b, "data:image/png;base64,@@@@", 400},
      {"bytes of another type", "editor", b, data_url("png", "\xff\xd8\xff jpeg"), 400},
      {"too large a picture", "editor", b, huge, 413},
  };
  // Every refusal must carry an error field as well as the expected status.
  for (const auto& c : cases) {
    const Reply r = set_cover(c.role, c.board, c.cover);
    EXPECT_EQ(r.status, c.status) << c.why << ": " << dump(r.body);
    EXPECT_TRUE(r.body.contains("error")) << c.why;
  }
  // Board b had no cover before these cases, so a null entry shows that none of the refusals
  // stored anything.
  EXPECT_TRUE(listed("editor", b).is_null()) << "nothing refused was stored";
  EXPECT_EQ(set_cover("admin", b, "c:Dunes").status, 200) << "administrators edit every board";
}

TEST_F(CoversTest, ReadersSeeOnlyTheCoversOfBoardsTheyCanSee) {
  const std::string shared = make_board("editor");
  const std::string hidden = make_board("editor", "private");
  // The hidden board gets a picture, so its 404 for the viewer comes from visibility, not from
  // having no picture.
  ASSERT_EQ(set_cover("editor", shared, "c:Ocean").status, 200);
  ASSERT_EQ(set_cover("editor", hidden, kPng).status, 200);

  EXPECT_EQ(listed("viewer", shared).value("value", ""), "c:Ocean");
  EXPECT_TRUE(listed("viewer", hidden).is_null());
  EXPECT_EQ(as("viewer", "GET", "/api/covers/image?id=" + hidden).status, 404);
  EXPECT_EQ(as("editor", "GET", "/api/covers/image?id=" + hidden).status, 200);
  // Without an id query parameter the picture route answers 400 even for a user who could see the
  // board.
  EXPECT_EQ(as("editor", "GET", "/api/covers/image").status, 400);
  // call sends no login, so the list is refused with 401.
  EXPECT_EQ(call("GET", "/api/covers").status, 401);

  // A deleted board's cover leaves the list with it.
  ASSERT_EQ(as("owner", "DELETE", "/api/boards/" + shared).status, 200);
  EXPECT_TRUE(listed("editor", shared).is_null());
}

TEST_F(CoversTest, GivesSeveralPicturesInOneAnswerLeavingOutWhatTheReaderMayNotHave) {
  const std::string first = make_board("editor");
  const std::string second = make_board("editor");
  const std::string catalogue = make_board("editor");
  const std::string hidden = make_board("editor", "private");
  const std::string jpeg = data_url("jpeg", "\xff\xd8\xff\xe0 second");
  ASSERT_EQ(set_cover("editor", first, kPng).status, 200);
  ASSERT_EQ(set_cover("editor", second, jpeg).status, 200);
  ASSERT_EQ(set_cover("editor", catalogue, "c:Forest").status, 200);
  ASSERT_EQ(set_cover("editor", hidden, kPng).status, 200);

  // Asked twice, unknown, hidden or without a picture: each picture comes once, in the order
  // asked, and nothing else.
  const Reply r = as("viewer", "GET",
                     "/api/covers/images?ids=" + second + "," + hidden + ",nope," + catalogue +
                         "," + first + "," + second);
  ASSERT_EQ(r.status, 200) << dump(r.body);
  // Of six ids asked, only first and second have visible pictures; second, asked twice, appears
  // once at its first position, ahead of first.
  EXPECT_EQ(
      r.body["covers"],
      (Json::array({Json{{"id", second}, {"cover", jpeg}}, Json{{"id", first}, {"cover", kPng}}})));

  // Eleven ids: first plus b0 to b9; the count alone should trigger the refusal, since the extra
  // ids name no boards.
  std::string eleven = first;
  for (int i = 0; i < 10; ++i) eleven += ",b" + std::to_string(i);
  const struct {
    const char* why;
    std::string path;
    int status;
  } refused[] = {
      {"no board named", "/api/covers/images", 400},
      {"only commas", "/api/covers/images?ids=,,", 400},
      {"more than one answer holds", "/api/covers/images?ids=" + eleven, 400},
  };
  for (const auto& c : refused) {
    const Reply bad = as("viewer", "GET", c.path);
    EXPECT_EQ(bad.status, c.status) << c.why << ": " << dump(bad.body);
    EXPECT_TRUE(bad.body.contains("error")) << c.why;
  }
  // A logged-out request for a single valid id is refused before any picture is looked up.
  EXPECT_EQ(call("GET", "/api/covers/images?ids=" + first).status, 401);
}

}  // namespace
}  // namespace velora::testing
