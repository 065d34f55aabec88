/*
 * Matches a request's path segments against registered patterns, runs the first route that matches
 * both path and method, and turns a thrown HttpError or JSON type error into a JSON error answer.
 * Routes are tried in registration order. Call parses the body once, on first use, and caches it,
 * so handlers and helpers can read fields repeatedly.
 */
#include "team_server/router.h"

#include "team_server/messages.h"

namespace velora::team {

const Json& Call::body() {
  // Parsed on the first call only; an empty body counts as {} and a body that is not an object
  // throws a 400.
  if (!body_) {
    if (req.body.empty()) {
      body_ = Json::object();
    } else {
      ParsedInput in = parse_input(req.body);
      if (!in.ok() || !in.value.is_object()) throw HttpError{400, std::string(msg::kBodyNotObject)};
      body_ = std::move(in.value);
    }
  }
  return *body_;
}

std::string Call::text(const char* key) {
  const Json& b = body();
  auto it = b.find(key);
  // A missing field, or one that is not a string, gives an empty string rather than an error.
  return it != b.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Call::flag(const char* key, bool fallback) {
  const Json& b = body();
  auto it = b.find(key);
  return it != b.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<std::vector<std::string>> path_segments(std::string_view target) {
  // The query is dropped and each segment is percent-decoded; "/a//b" gives "a", "", "b", and "/"
  // gives one empty segment.
  std::string_view path = target.substr(0, target.find('?'));
  if (path.empty() || path[0] != '/') return std::nullopt;
  path.remove_prefix(1);
  std::vector<std::string> out;
  for (;;) {
    const size_t slash = path.find('/');
    out.push_back(http::percent_decode(path.substr(0, slash), false));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

void Router::add(std::string method, std::string_view pattern, Handler handler) {
  Route r{std::move(method), std::string(pattern), {}, std::move(handler)};
  auto segs = path_segments(pattern);
  // Any segment starting with "{" becomes the wildcard "{}", so the name inside the braces is not
  // kept.
  for (auto& s : *segs) r.segments.push_back(s.starts_with("{") ? "{}" : s);
  routes_.push_back(std::move(r));
}

void Router::dispatch(const http::Request& req, http::Response& res) const {
  const auto segs = path_segments(req.target);
  bool path_known = false;
  if (segs) {
    for (const Route& r : routes_) {
      if (r.segments.size() != segs->size()) continue;
      std::vector<std::string> params;
      bool match = true;
      for (size_t i = 0; i < segs->size() && match; ++i) {
        if (r.segments[i] == "{}") {
          // An empty id names nothing.
          match = !(*segs)[i].empty();
          params.push_back((*segs)[i]);
        } else {
          match = r.segments[i] == (*segs)[i];
        }
      }
      if (!match) continue;
      // A path match alone is recorded, so a later method mismatch answers 405 instead of 404.
      path_known = true;
      // HEAD is served by the GET route for the same path.
      const bool head_as_get = req.method == "HEAD" && r.method == "GET";
      if (r.method != req.method && !head_as_get) continue;
      Call call(req);
      call.params = std::move(params);
      try {
        r.handler(call, res);
      } catch (const HttpError& e) {
        // The response is reset so nothing a handler wrote before throwing leaks into the error.
        res = http::Response();
        send_error(res, e.status, e.message);
        // Assigned after send_error, so the error's own headers replace the response's header
        // list.
        res.headers = e.headers;
      } catch (const nlohmann::json::type_error&) {
        // A body field of the wrong type is the caller's mistake, whichever route reads it.
        res = http::Response();
        send_error(res, 400, msg::kBodyFieldType);
      }
      return;
    }
  }
  if (path_known) {
    send_error(res, 405, msg::kMethodNotAllowed);
  } else {
    send_error(res, 404, msg::kNotFound);
  }
}

std::vector<std::pair<std::string, std::string>> Router::list() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Route& r : routes_) out.emplace_back(r.method, r.pattern);
  return out;
}

void send_json(http::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_text(dump(body), "application/json; charset=utf-8");
}

void send_error(http::Response& res, int status, std::string_view message) {
  send_json(res, status, Json{{"error", message}});
}

}  // namespace velora::team
