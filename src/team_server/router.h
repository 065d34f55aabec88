#pragma once
// Routes by method and path. The path is split at "/" before each segment is decoded, once,
// so an id holding "/", "?" or ".." reaches only the route it was sent to.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "host/serve/http_server.h"

namespace velora::team {

// A refusal a route throws: the status and the one sentence sent as {"error": ...}.
struct HttpError {
  int status;
  std::string message;
  std::vector<std::pair<std::string, std::string>> headers = {};  // e.g. Retry-After
};

class Call {
 public:
  explicit Call(const http::Request& req) : req(req) {}
  const http::Request& req;
  std::vector<std::string> params;  // the decoded segments that matched "{...}"

  // The JSON object sent (an empty body reads as {}); anything else is refused with 400.
  const Json& body();
  // A text field of the body; "" when absent or not text.
  std::string text(const char* key);
  bool flag(const char* key, bool fallback = false);

 private:
  std::optional<Json> body_;
};

using Handler = std::function<void(Call&, http::Response&)>;

// The path's segments, each percent-decoded once; nullopt for a target that is not a path.
std::optional<std::vector<std::string>> path_segments(std::string_view target);

class Router {
 public:
  // `pattern` is a path such as "/api/boards/{id}/events".
  void add(std::string method, std::string_view pattern, Handler handler);
  // Answers the request: the route's answer, 404 or 405; a thrown HttpError as JSON.
  void dispatch(const http::Request& req, http::Response& res) const;
  // Every route as added: method and pattern.
  std::vector<std::pair<std::string, std::string>> list() const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;  // "{}" matches any one segment
    Handler handler;
  };
  std::vector<Route> routes_;
};

void send_json(http::Response& res, int status, const Json& body);
void send_error(http::Response& res, int status, std::string_view message);

}  // namespace velora::team
