// Who may change anything: a page of another site, or a body that is not JSON, is refused on
// every route that writes, signed in or not; clients without a browser send no Origin.
#include "team_fixture.h"

namespace velora::testing {
namespace {

using TeamWriteRule = TeamServerTest;

const char* kForeign = "This server takes changes only from the Velora Nexa app.";
const char* kNotJson = "Send the request body as JSON, with Content-Type: application/json.";

struct RawReply {
  int status = 0;
  std::string head;
  Json body;
};

// One request as written, with its own Origin and Content-Type (either may be left out).
RawReply send_raw(int port, const std::string& method, const std::string& path,
                  const std::string& origin, const std::string& type, const std::string& body,
                  const std::string& token) {
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n";
  if (!origin.empty()) req += "Origin: " + origin + "\r\n";
  if (!type.empty()) req += "Content-Type: " + type + "\r\n";
  if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
  if (!body.empty() || method != "DELETE") {
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  req += "\r\n" + body;
  const std::string out = raw_exchange(port, req);
  RawReply r;
  if (out.size() < 12) return r;
  r.status = std::stoi(out.substr(9, 3));
  const size_t end = out.find("\r\n\r\n");
  r.head = out.substr(0, end);
  if (end != std::string::npos) r.body = parse_or_null(out.substr(end + 4));
  return r;
}

// Each write route with its ids filled in.
std::vector<std::pair<std::string, std::string>> write_routes(const TeamServerProcess& server) {
  std::vector<std::pair<std::string, std::string>> out;
  const Reply listed = server.call("GET", "/__test/routes");
  for (const auto& r : listed.body["routes"]) {
    const std::string method = r["method"];
    if (method == "GET") continue;
    std::string path = r["path"];
    for (size_t at; (at = path.find('{')) != std::string::npos;) {
      path.replace(at, path.find('}', at) - at + 1, "x1");
    }
    out.emplace_back(method, path);
  }
  return out;
}

TEST_F(TeamWriteRule, EveryWriteRouteRefusesForeignPagesAndBodiesThatAreNotJson) {
  const std::string token = token_of("owner");
  const auto routes = write_routes(server());
  ASSERT_GT(routes.size(), 100u);
  const struct {
    const char* origin;
    const char* type;
    const char* body;
    const char* error;
  } cases[] = {
      {"https://evil.example", "application/json", "{}", kForeign},
      {"https://evil.example", "", "", kForeign},
      {"null", "application/json", "{}", kForeign},
      {"http://127.0.0.1.evil.example", "application/json", "{}", kForeign},
      {"http://127.0.0.1:5173", "text/plain", "{}", kNotJson},
      {"", "text/plain;charset=UTF-8", "{}", kNotJson},
      {"", "application/x-www-form-urlencoded", "a=1", kNotJson},
      {"", "multipart/form-data; boundary=x", "--x--", kNotJson},
      {"velora://localhost", "", "{}", kNotJson},
  };
  for (const auto& [method, path] : routes) {
    int k = 0;
    for (const auto& c : cases) {
      // Half the cases signed in, half anonymous: the rule comes before the session.
      const RawReply r =
          send_raw(server().port(), method, path, c.origin, c.type, c.body, ++k % 2 ? token : "");
      EXPECT_EQ(r.status, 403) << method << " " << path << " " << c.origin << " " << c.type;
      EXPECT_EQ(r.body["error"], c.error) << method << " " << path;
      // The app itself is told why; another site gets nothing it may read.
      const bool cors = r.head.find("Access-Control-Allow-Origin") != std::string::npos;
      EXPECT_EQ(cors, std::string(c.error) == kNotJson && *c.origin) << method << " " << path;
    }
  }
  // The app's own JSON, and a write without a body, are judged by the route, not the rule.
  for (const auto& [method, path] : routes) {
    if (path.starts_with("/__test/")) continue;
    const RawReply json = send_raw(server().port(), method, path, "velora://localhost",
                                   "application/json; charset=utf-8", "{}", token);
    const RawReply bare = send_raw(server().port(), method, path, "", "", "", "");
    for (const RawReply& r : {json, bare}) {
      EXPECT_NE(r.status, 0) << method << " " << path;
      EXPECT_NE(r.body.value("error", ""), kForeign) << method << " " << path;
      EXPECT_NE(r.body.value("error", ""), kNotJson) << method << " " << path;
    }
  }
}

// What a foreign page could do before: claim an unclaimed server, sign a person up, spend a
// person's reset codes. None of it happens.
TEST_F(TeamWriteRule, AForeignPageChangesNothing) {
  const int port = server().port();
  call("POST", "/__test/reset", Json{{"fixture", "empty"}});
  const std::string setup = dump(Json{{"admin_name", "Mallory"},
                                      {"admin_email", "m@evil.example"},
                                      {"admin_password", "a long enough password"}});
  EXPECT_EQ(
      send_raw(port, "POST", "/api/setup", "https://evil.example", "text/plain", setup, "").status,
      403);
  EXPECT_EQ(send_raw(port, "POST", "/api/setup", "", "text/plain", setup, "").status, 403);
  EXPECT_EQ(call("GET", "/api/setup/status").body["needs_setup"], true);

  call("POST", "/__test/reset", Json{{"fixture", "team"}});
  call("POST", "/__test/team", Json{{"signup_mode", "open"}});
  const std::string signup =
      dump(Json{{"name", "Victim"}, {"email", "v@example.test"}, {"password", "twelve chars ok"}});
  EXPECT_EQ(send_raw(port, "POST", "/api/join/signup", "https://evil.example", "application/json",
                     signup, "")
                .status,
            403);
  const std::string forgot = dump(Json{{"email", "editor@example.test"}});
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(send_raw(port, "POST", "/api/auth/password/forgot", "https://evil.example",
                       "text/plain", forgot, "")
                  .status,
              403);
  }
  EXPECT_EQ(login("v@example.test", "twelve chars ok").status, 401);
  EXPECT_TRUE(call("GET", "/__test/outbox").body["messages"].empty());
  // The person's own request still goes through: nothing was spent.
  EXPECT_EQ(
      call("POST", "/api/auth/password/forgot", Json{{"email", "editor@example.test"}}).status,
      200);
}

}  // namespace
}  // namespace velora::testing
