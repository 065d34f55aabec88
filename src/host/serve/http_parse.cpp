/*
 * Parses an HTTP/1.x request head into a Request and supplies the small text helpers the server
 * uses around it. parse_head checks the request line, splits the target into a decoded path and a
 * raw query, stores header names in lower case and settles one body length. It returns 0 or the
 * status the server refuses with. Request's lookups compare names exactly, so they expect the
 * lower-case names parse_head stored.
 */
#include "host/serve/http_parse.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace velora::http {

namespace {

// ASCII only and independent of the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A header name is a token: visible characters other than separators.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x7f up are refused, so a header name with non-ASCII bytes is not a token.
    if (u <= 0x20 || u >= 0x7f || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
  }
  return true;
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    // Each piece is trimmed before comparing: "keep-alive, Close" holds "close". An empty list
    // holds nothing.
    if (iequals(trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

const char* reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

int parse_head(std::string_view head, Request& req, size_t& content_length) {
  const size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // The request line needs exactly two spaces: "GET /a b HTTP/1.1" has a third and gets 400.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return 400;
  }
  req.method = std::string(line.substr(0, sp1));
  req.version = std::string(line.substr(sp2 + 1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = line.substr(sp2 + 1);
  // Only origin-form targets are taken; an absolute URL or "*" gets 400.
  if (!is_token(req.method) || req.target.empty() || req.target[0] != '/') return 400;
  if (!version.starts_with("HTTP/")) return 400;
  // A line that looks like HTTP but names another version, such as "HTTP/2.0", gets 505 rather
  // than 400.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return 505;
  for (char ch : req.target) {
    const auto u = static_cast<unsigned char>(ch);
    if (u <= 0x20 || u == 0x7f) return 400;
  }
  const size_t q = req.target.find('?');
  // The path is decoded with '+' kept as it is; the query stays raw so that param() decodes each
  // key and value on its own.
  req.path = percent_decode(std::string_view(req.target).substr(0, q), false);
  if (q != std::string::npos) req.query = req.target.substr(q + 1);

  std::string_view rest = head.substr(line_end + 2);
  while (!rest.empty()) {
    const size_t eol = rest.find("\r\n");
    const std::string_view h = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 2);
    // The first empty line ends the headers.
    if (h.empty()) break;
    if (h.front() == ' ' || h.front() == '\t') return 400;  // folded lines are refused
    const size_t colon = h.find(':');
    if (colon == std::string_view::npos || !is_token(h.substr(0, colon))) return 400;
    std::string name(h.substr(0, colon));
    for (char& ch : name) ch = lower(ch);
    const std::string_view value = trim(h.substr(colon + 1));
    for (char ch : value) {
      const auto u = static_cast<unsigned char>(ch);
      // A tab is the one control character a value may hold.
      if ((u < 0x20 && ch != '\t') || u == 0x7f) return 400;
    }
    req.headers.emplace_back(std::move(name), std::string(value));
  }

  // Two Host headers are ambiguous and refused.
  if (req.header_count("host") > 1) return 400;
  // Request bodies come with their length; a chunked body is not taken.
  if (req.header_count("transfer-encoding") > 0) return 501;
  content_length = 0;
  bool seen = false;
  for (const auto& [name, value] : req.headers) {
    if (name != "content-length") continue;
    size_t n = 0;
    const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // Only plain digits are taken: a sign, an empty value or a number too big for size_t gets 400.
    if (value.empty() || ec != std::errc() || p != value.data() + value.size()) return 400;
    // Repeated Content-Length headers must agree: "5" and "5" pass, "5" and "6" get 400.
    if (seen && n != content_length) return 400;
    content_length = n;
    seen = true;
  }
  return 0;
}

std::string percent_decode(std::string_view s, bool plus_is_space) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs two hex digits after it: "%41" becomes 'A' (4 * 16 + 1), while "%4G" or a
    // trailing "%" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else if (plus_is_space && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string normal_address(std::string_view text) {
  std::string s(text);
  // Strips the brackets of an IPv6 literal such as "[::1]".
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  char out[INET6_ADDRSTRLEN] = {0};
  in_addr v4{};
  in6_addr v6{};
  // Parsing and printing again gives one canonical text per address, so two spellings of the same
  // address compare equal; text that is no address gives an empty string.
  if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    return ::inet_ntop(AF_INET, &v4, out, sizeof out) ? out : std::string();
  }
  if (::inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    return ::inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : std::string();
  }
  return {};
}

// The first header of that name wins; an absent header and an empty value both give an empty view.
std::string_view Request::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return {};
}

size_t Request::header_count(std::string_view lower_name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                           [&](const auto& h) { return h.first == lower_name; }));
}

std::string Request::param(std::string_view key) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    // For "a=1&b=x+y", param("b") is "x y". A key without '=' and an absent key both give an empty
    // string.
    if (percent_decode(pair.substr(0, eq), true) == key) {
      return eq == std::string_view::npos ? std::string()
                                          : percent_decode(pair.substr(eq + 1), true);
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace velora::http
