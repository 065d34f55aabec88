/*
 * Checks the outward contract of a fresh serve process started by the fixture for each test in its
 * own temp directory. Commands answer inside an ok/value or ok/error envelope. Requests without
 * the exact token or with a foreign Host are refused with 403 and run nothing. The dialog script
 * endpoint exists only when test hooks are on. SIGTERM ends the process with exit status 0.
 */
#include <gtest/gtest.h>

#include "support/serve_process.h"

namespace velora {
namespace {

class Serve : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ServeProcess serve{dir.path() / "data"};
};

TEST_F(Serve, AnswersCommandsWithTheToken) {
  // The token the process hands out is 48 characters long.
  EXPECT_EQ(serve.token().size(), 48u);
  // A setting that was never saved reads back as an empty string, not as an error.
  EXPECT_EQ(serve.ipc("load_setting", {{"key", "theme"}}), (Json{{"ok", true}, {"value", ""}}));
  EXPECT_EQ(serve.value("save_setting", {{"key", "theme"}, {"value", "dawn"}}), nullptr);
  EXPECT_EQ(serve.value("load_setting", {{"key", "theme"}}), "dawn");
  // An unknown command is still answered inside the envelope, with ok false.
  EXPECT_EQ(serve.ipc("list_board"),
            (Json{{"ok", false}, {"error", "Command list_board not found"}}));
  EXPECT_EQ(serve.ipc("load_setting")["error"],
            "invalid args `key` for command `load_setting`: command load_setting missing "
            "required key key");
  // The database file is created under the given data directory.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "velora.db"));
}

TEST_F(Serve, RefusesAWrongTokenOrHostAndRunsNothing) {
  auto c = serve.client();
  const std::string body = dump(Json{{"key", "x"}, {"value", "written"}});
  struct Case {
    httplib::Headers headers;
  } cases[] = {
      {{}},
      {{{"X-Velora-Token", "wrong"}}},
      {{{"X-Velora-Token", serve.token() + "x"}}},
      {{{"X-Velora-Token", serve.token()},
        {"Host", "evil.example:" + std::to_string(serve.port())}}},
  };
  // The cases cover a missing token, a wrong token, the right token with one extra character (so a
  // prefix match is not enough), and the right token with a foreign Host. Every case gets 403 with
  // no CORS header.
  for (const auto& cs : cases) {
    auto res = c.Post("/ipc/save_setting", cs.headers, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "");
  }
  // Key x still reads empty, proving that none of the refused saves ran.
  EXPECT_EQ(serve.value("load_setting", {{"key", "x"}}), "");
  // The event stream also refuses a wrong token passed in the query string.
  auto ev = c.Get("/events?token=wrong");
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->status, 403);
}

// Without the test hooks a dialog is answered by no script: nothing the token holder sends
// makes a path count as picked. The page picks with the browser's own picker instead.
TEST_F(Serve, TheDialogScriptIsATestHookOnly) {
  const std::string secret = (dir.path() / "secret.txt").string();
  std::ofstream(secret) << "private";
  auto c = serve.client();
  const httplib::Headers token = {{"X-Velora-Token", serve.token()}};
  auto res =
      c.Post("/__velora/dialog-script", token, dump(Json::array({secret})), "application/json");
  ASSERT_TRUE(res);
  // Without hooks the route does not exist at all, so the 404 comes even with a valid token.
  EXPECT_EQ(res->status, 404);
  res = c.Post("/__velora/native/open", token, "{}", "application/json");
  ASSERT_TRUE(res);
  // The native open answers that picking is done by the browser, and it returns no path.
  EXPECT_EQ(Json::parse(res->body), (Json{{"ok", true}, {"value", {{"picker", "browser"}}}}));
  const Json read = serve.ipc("read_attachment_source", {{"path", secret}});
  // Because no dialog ever picked the secret file, reading it as an attachment source fails.
  EXPECT_EQ(read["ok"], false) << read;

  testing::TempDir other;
  // The second constructor argument turns test hooks on, and with them the same script request
  // succeeds.
  testing::ServeProcess hooked{other.path() / "data", true};
  res = hooked.client().Post("/__velora/dialog-script", {{"X-Velora-Token", hooked.token()}},
                             dump(Json::array({secret})), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// stop sends SIGTERM and returns the exit status, which must be 0.
TEST_F(Serve, StopsCleanlyOnSigterm) { EXPECT_EQ(serve.stop(), 0); }

}  // namespace
}  // namespace velora
