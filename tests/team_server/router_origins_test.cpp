// Path decoding, routing, app origins and host names.
#include <gtest/gtest.h>

#include "team_server/origins.h"
#include "team_server/router.h"

namespace velora::team {
namespace {

// Builds a request with only the method and target set; the body and headers keep their defaults,
// so a test that needs a body sets it on the returned value.
http::Request request(std::string method, std::string target) {
  http::Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  return r;
}

// path_segments cuts off the query at the first literal '?', splits on '/', then percent-decodes
// each piece once. So an encoded '/' or '?' becomes part of one segment instead of acting as a
// separator, and "%252F" decodes only as far as "%2F".
TEST(Router, DecodesEachSegmentOnceAfterSplitting) {
  const struct {
    const char* target;
    std::vector<std::string> segments;
  } cases[] = {
      {"/api/boards/b1", {"api", "boards", "b1"}},
      {"/api/boards/a%2Fb", {"api", "boards", "a/b"}},
      {"/api/boards/a%3Fb?x=1", {"api", "boards", "a?b"}},
      {"/api/boards/%2E%2E", {"api", "boards", ".."}},
      {"/api/boards/%252F", {"api", "boards", "%2F"}},  // decoded once only
      {"/", {""}},
  };
  // The root target "/" gives one empty segment, not an empty list.
  for (const auto& c : cases) EXPECT_EQ(path_segments(c.target), c.segments) << c.target;
  // A target without a leading '/' gives no value at all, not a list of segments.
  EXPECT_FALSE(path_segments("api"));
}

// Routes match on the decoded segments, so an id holding an encoded slash stays one id and cannot
// reach the longer /events route.
TEST(Router, AnIdReachesOnlyItsOwnRoute) {
  Router r;
  std::string seen;
  r.add("GET", "/api/boards/{id}", [&](Call& c, http::Response& res) {
    seen = "board:" + c.params[0];
    send_json(res, 200, Json::object());
  });
  r.add("GET", "/api/boards/{id}/events", [&](Call& c, http::Response& res) {
    seen = "events:" + c.params[0];
    send_json(res, 200, Json::object());
  });
  // A literal ".." is not collapsed, so that target has five segments and matches neither pattern,
  // giving 404. An empty last segment fills no {id}. A known path with the wrong method gives 405,
  // not 404, and HEAD is served by the GET handler.
  const struct {
    const char* method;
    const char* target;
    int status;
    const char* seen;
  } cases[] = {
      {"GET", "/api/boards/x%2Fevents", 200, "board:x/events"},
      {"GET", "/api/boards/..%2Fusers", 200, "board:../users"},
      {"GET", "/api/boards/b1/events?token=t", 200, "events:b1"},
      {"GET", "/api/boards/../boards/b1", 404, ""},
      {"GET", "/api/boards/", 404, ""},  // an empty id names nothing
      {"POST", "/api/boards/b1", 405, ""},
      {"HEAD", "/api/boards/b1", 200, "board:b1"},
  };
  for (const auto& c : cases) {
    // Cleared on each case, so a request that reaches no handler is seen as the empty string.
    seen.clear();
    http::Response res;
    r.dispatch(request(c.method, c.target), res);
    EXPECT_EQ(res.status, c.status) << c.target;
    EXPECT_EQ(seen, c.seen) << c.target;
  }
}

// A handler refuses by throwing HttpError; dispatch turns it into {"error": ...} with the same
// status. A body that is not a JSON object is refused with 400 before the handler runs. Unknown
// fields are ignored, and flag() reads false when the field is absent.
TEST(Router, RefusalsAnswerJsonWithOneSentence) {
  Router r;
  r.add("POST", "/x", [](Call& c, http::Response& res) {
    if (c.text("name").empty()) throw HttpError{400, "Enter your name."};
    send_json(res, 200, Json{{"name", c.text("name")}, {"flag", c.flag("flag")}});
  });
  const struct {
    const char* body;
    int status;
    const char* answer;
  } cases[] = {
      {"{\"name\":\"a\",\"unknown\":1}", 200, R"({"name":"a","flag":false})"},
      {"{\"name\":\"a\",\"flag\":true}", 200, R"({"name":"a","flag":true})"},
      {"{}", 400, R"({"error":"Enter your name."})"},
      {"[1]", 400, R"({"error":"The request body must be a JSON object."})"},
      {"{bad", 400, R"({"error":"The request body must be a JSON object."})"},
  };
  for (const auto& c : cases) {
    http::Request req = request("POST", "/x");
    req.body = c.body;
    http::Response res;
    r.dispatch(req, res);
    EXPECT_EQ(res.status, c.status) << c.body;
    EXPECT_EQ(res.text, c.answer) << c.body;
    // Every answer, success or refusal, carries the JSON content type.
    EXPECT_EQ(res.content_type, "application/json; charset=utf-8");
  }
}

// Accepted: the app's own scheme on exactly "localhost", and plain http on a loopback name with an
// optional all-digit port. Refused: https, host names that only begin with a loopback name, a
// non-numeric port, "null" and the empty origin.
TEST(Origins, OnlyTheAppsOriginsAreAllowed) {
  const struct {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"velora://localhost", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:8080", true},
      {"http://[::1]:9000", true},
      {"http://127.0.0.1", true},
      {"https://127.0.0.1:5173", false},
      {"http://127.0.0.1.evil.test", false},
      {"http://localhost:80x", false},
      {"http://localhost.evil.test:80", false},
      {"http://evil.test", false},
      {"velora://localhost.evil", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app_origin(c.origin), c.allowed) << c.origin;
}

// For a loopback bind, a Host header passes only when it names a loopback address or localhost (in
// any case) with exactly the bound port. A host with no port is refused.
TEST(Origins, LoopbackServerAnswersOnlyItsOwnNames) {
  const HostCheck loopback("127.0.0.1", 8420);
  const struct {
    const char* host;
    bool allowed;
  } cases[] = {{"127.0.0.1:8420", true},  {"localhost:8420", true},
               {"LOCALHOST:8420", true},  {"[::1]:8420", true},
               {"127.0.0.1:8421", false}, {"evil.test:8420", false},
               {"127.0.0.1", false},      {"", false}};
  for (const auto& c : cases) EXPECT_EQ(loopback.allowed(c.host), c.allowed) << c.host;
  // Reached across a network (through a proxy), any name is the server's.
  EXPECT_TRUE(HostCheck("0.0.0.0", 8420).allowed("team.example.test"));
}

}  // namespace
}  // namespace velora::team
