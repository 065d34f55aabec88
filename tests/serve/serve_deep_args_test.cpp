// The loopback host refuses deeply nested arguments while parsing and keeps running.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "support/serve_process.h"

namespace velora {
namespace {

// The value nests 50,000 arrays. The server must refuse it with 400 and the kArgsTooDeep sentence.
// The later load_setting shows the same process still answers commands.
TEST(ServeDeepArgs, RefusedWithTheSentenceAndTheHostLivesOn) {
  testing::TempDir dir;
  testing::ServeProcess serve(dir.path() / "data");
  std::string body = R"({"itemId":"i","columnId":"c","value":)";
  body.append(50'000, '[');
  body.append(50'000, ']');
  body += '}';
  auto c = serve.client();
  auto res = c.Post("/ipc/set_cell", {{"X-Velora-Token", serve.token()}}, body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(Json::parse(res->body), (Json{{"ok", false}, {"error", msg::kArgsTooDeep}}));
  EXPECT_EQ(serve.value("load_setting", {{"key", "theme"}}), "");
}

}  // namespace
}  // namespace velora
