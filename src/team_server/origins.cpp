/*
 * Decides which browser origins and Host headers the server accepts, and writes CORS headers for
 * accepted origins. app_origin is the shared test: write_refusal uses it to turn away writes from
 * other sites, and both CORS functions grant access only when it holds. HostCheck compares a
 * loopback server's Host header with its listen address and the loopback names, each joined to the
 * server's port.
 */
#include "team_server/origins.h"

#include <algorithm>
#include <cctype>

namespace velora::team {

namespace {

constexpr std::string_view kForeignWrite =
    "This server takes changes only from the Velora Nexa app.";
constexpr std::string_view kBodyNotJson =
    "Send the request body as JSON, with Content-Type: application/json.";

constexpr std::string_view kLoopbackNames[] = {"127.0.0.1", "localhost", "[::1]"};

// True for one to five ASCII digits, the shape of a port; "" and "123456" both fail.
bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 5 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool app_origin(std::string_view origin) {
  if (origin == "velora://localhost") return true;
  if (!origin.starts_with("http://")) return false;
  std::string_view host = origin.substr(7);
  for (std::string_view name : kLoopbackNames) {
    if (host == name) return true;
    if (host.starts_with(name) && host.size() > name.size() + 1 && host[name.size()] == ':' &&
        all_digits(host.substr(name.size() + 1))) {
      return true;
    }
  }
  return false;
}

std::string_view write_refusal(const http::Request& req) {
  // Reads and preflights change nothing, so they are never refused.
  if (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS") return {};
  if (req.header_count("origin") > 0 && !app_origin(req.header("origin"))) {
    return kForeignWrite;
  }
  const std::string_view length = req.header("content-length");
  // A missing length, or one made only of zeros, means there is no body, so there is no content
  // type to judge.
  if (length.empty() || length.find_first_not_of('0') == std::string_view::npos) return {};
  // The media type alone, before any parameter, in any case.
  std::string_view type = req.header("content-type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // So "Application/JSON; charset=utf-8" is accepted, while "text/plain" or a missing type is
  // refused.
  return lower == "application/json" ? std::string_view() : kBodyNotJson;
}

void add_cors_headers(const http::Request& req, http::Response& res) {
  const std::string_view origin = req.header("origin");
  if (!app_origin(origin)) return;
  res.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  res.headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
  // Vary keeps caches from reusing an answer made for one origin on another.
  res.headers.emplace_back("Vary", "Origin");
}

void answer_preflight(const http::Request& req, http::Response& res) {
  res.status = 204;
  res.set_text("", "text/plain; charset=utf-8");
  // Vary is set for every origin, because the answer differs between app origins and all others.
  res.headers.emplace_back("Vary", "Origin");
  if (!app_origin(req.header("origin"))) return;
  res.headers.emplace_back("Access-Control-Allow-Origin", std::string(req.header("origin")));
  res.headers.emplace_back("Access-Control-Allow-Methods",
                           "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  res.headers.emplace_back("Access-Control-Allow-Headers",
                           "Authorization, Content-Type, Idempotency-Key");
  res.headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
  res.headers.emplace_back("Access-Control-Max-Age", "600");
}

// Only a listen address starting with "127." counts as loopback; the port is kept as text for
// joining with names.
HostCheck::HostCheck(std::string listen, int port)
    : loopback_(listen.starts_with("127.")),
      listen_(std::move(listen)),
      port_(std::to_string(port)) {}

bool HostCheck::allowed(std::string_view host) const {
  if (!loopback_) return true;
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Host is lowercased so "LOCALHOST:8080" matches; a Host without the port never matches.
  if (lower == listen_ + ":" + port_) return true;
  for (std::string_view name : kLoopbackNames) {
    if (lower == std::string(name) + ":" + port_) return true;
  }
  return false;
}

}  // namespace velora::team
