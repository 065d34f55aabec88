/*
 * Checks for a newer release. fetch_update_manifest vets the manifest address, fetches it over
 * HTTPS with limits on size, time and redirects, and parses the JSON. build_update_info then turns
 * that loosely shaped manifest into a fixed record. Each field comes from the first of several
 * accepted keys, and download links are kept only from the approved domain or its subdomains,
 * otherwise replaced by the configured download page. compare_versions orders versions by numeric
 * core parts, then pre-release tags. Failures are answered as sentences for the user, not thrown.
 */
#include "update/update_check.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "core/clock.h"
#include "core/https_client.h"
#include "core/local_time.h"
#include "core/maker_domain.h"
#include "core/messages.h"

namespace velora {

namespace {

constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Trim, drop every leading "v"/"V", trim again.
std::string_view bare_version(std::string_view s) {
  s = trim(s);
  while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  return trim(s);
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// Always at least one part: "" gives one empty part, and "1..2" has an empty middle part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::optional<uint64_t> parse_u64(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // from_chars refuses a sign or an overflowing value, and the end check refuses any trailing
  // byte.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::optional<uint64_t> numeric_identifier(std::string_view id) {
  // A leading '+' is dropped before the digit check, so "+3" counts as 3; digits that overflow are
  // not numeric.
  if (!id.empty() && id.front() == '+') id.remove_prefix(1);
  if (id.empty() || id.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return parse_u64(id);
}

// Identifiers are compared pair by pair: two numeric ones by value, a numeric one below an
// alphanumeric one, and otherwise bytewise. When all shared pairs match, the longer list is
// greater: "alpha.2" < "alpha.10" and "alpha" < "alpha.1".
std::strong_ordering compare_prerelease(std::string_view a, std::string_view b) {
  const auto xs = split(a, '.');
  const auto ys = split(b, '.');
  for (size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
    const auto nx = numeric_identifier(xs[i]);
    const auto ny = numeric_identifier(ys[i]);
    std::strong_ordering o = std::strong_ordering::equal;
    if (nx && ny) {
      o = *nx <=> *ny;
    } else if (nx) {
      o = std::strong_ordering::less;
    } else if (ny) {
      o = std::strong_ordering::greater;
    } else {
      // compare gives a negative, zero or positive int; comparing it with 0 turns that into an
      // ordering.
      o = xs[i].compare(ys[i]) <=> 0;
    }
    if (o != 0) return o;
  }
  return xs.size() <=> ys.size();
}

struct SplitVersion {
  std::string_view core;
  std::string_view pre;
};

SplitVersion split_version(std::string_view v) {
  v = bare_version(v);
  // Build metadata after '+' is dropped before the pre-release split, so it never affects order;
  // the first '-' left then starts the pre-release.
  v = v.substr(0, v.find('+'));
  const auto dash = v.find('-');
  if (dash == std::string_view::npos) return {v, {}};
  return {v.substr(0, dash), v.substr(dash + 1)};
}

// The platform entry: the first of these keys that is present, whatever it holds.
const Json* platform_entry(const Json& root) {
  // Keys under "downloads" are tried before top-level ones, each group in the order listed.
  if (!root.is_object()) return nullptr;
  auto downloads = root.find("downloads");
  if (downloads != root.end() && downloads->is_object()) {
    for (const char* key : {"linux", "windows", "win", "msi"}) {
      auto it = downloads->find(key);
      // Returned even when it is not an object; first_manifest_value and size_in then find nothing
      // in it.
      if (it != downloads->end()) return &*it;
    }
  }
  for (const char* key : {"linux", "windows"}) {
    auto it = root.find(key);
    if (it != root.end()) return &*it;
  }
  return nullptr;
}

// The first non-negative integer under the size keys.
std::optional<uint64_t> size_in(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  for (const char* key : {"size", "bytes", "size_bytes"}) {
    auto it = v.find(key);
    if (it == v.end()) continue;
    // A negative integer under one key falls through to the next key.
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer() && it->get<int64_t>() >= 0) {
      return static_cast<uint64_t>(it->get<int64_t>());
    }
  }
  return std::nullopt;
}

bool approved_https(std::string_view url, std::string_view domain) {
  const auto host = parse_url_host(url);
  return host && is_approved_host(*host, domain);
}

std::string reach_failure(std::string_view why) {
  return "Could not reach the update server (" + std::string(why) + "). Check your connection.";
}

std::string status_failure(long status) {
  if (status == 401 || status == 403) return "The update server refused the request.";
  if (status == 404) return "No update manifest was found at that address (404).";
  if (status >= 500 && status <= 599) {
    return "The update server had a problem (HTTP " + std::to_string(status) +
           "). Try again later.";
  }
  return "The update server returned HTTP " + std::to_string(status) + ".";
}

// The parser's description without its library tag.
std::string parse_failure(const std::exception& e) {
  std::string_view what = e.what();
  // A leading "[tag] " is cut, so "[depth] nested too deeply" becomes "nested too deeply".
  if (!what.empty() && what.front() == '[') {
    const auto close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return "The update manifest is not valid JSON (" + std::string(what) + ").";
}

}  // namespace

UpdateConfig default_update_config() {
  UpdateConfig c;
  c.domain = kMakerDomain;
  c.manifest_url = "https://" + c.domain + "/updates/latest.json";
  c.download_page = "https://" + c.domain + "/download.html";
  return c;
}

std::optional<std::string> parse_url_host(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  std::string_view authority = url.substr(kScheme.size());
  // The authority ends at the first '/', '?' or '#'.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // An address with user information can pass for a host it is not: refused outright.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  const std::string_view host = authority.substr(0, authority.find(':'));
  if (host.empty()) return std::nullopt;
  return lower_ascii(host);
}

bool is_approved_host(std::string_view host, std::string_view domain) {
  // A subdomain matches only at a dot boundary: with domain "b.c", "a.b.c" passes and "ab.c"
  // fails.
  if (host == domain) return true;
  return host.size() > domain.size() + 1 && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

std::string first_manifest_value(const Json& v, std::initializer_list<std::string_view> keys) {
  if (!v.is_object()) return {};
  for (std::string_view key : keys) {
    auto it = v.find(std::string(key));
    if (it == v.end()) continue;
    // A string counts only when it is non-blank after trimming; a number is written out by dump;
    // other types pass on to the next key.
    if (it->is_string()) {
      const std::string_view t = trim(it->get_ref<const std::string&>());
      if (!t.empty()) return std::string(t);
    } else if (it->is_number()) {
      return it->dump();
    }
  }
  return {};
}

std::vector<uint64_t> parse_version_parts(std::string_view core) {
  std::vector<uint64_t> out;
  for (std::string_view part : split(core, '.')) {
    // Each part reads its leading digits only, so "3rc1" counts as 3 and a part with no leading
    // digit counts as 0.
    const auto digits_end = part.find_first_not_of("0123456789");
    out.push_back(parse_u64(part.substr(0, digits_end)).value_or(0));
  }
  return out;
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  const SplitVersion x = split_version(a);
  const SplitVersion y = split_version(b);
  const auto xs = parse_version_parts(x.core);
  const auto ys = parse_version_parts(y.core);
  // Missing parts count as 0, so "1.2" equals "1.2.0".
  for (size_t i = 0; i < std::max(xs.size(), ys.size()); ++i) {
    const uint64_t p = i < xs.size() ? xs[i] : 0;
    const uint64_t q = i < ys.size() ? ys[i] : 0;
    if (p != q) return p <=> q;
  }
  // With equal cores, a version without a pre-release tag is above one with it: "1.0.0" >
  // "1.0.0-rc.1".
  if (x.pre.empty() && y.pre.empty()) return std::strong_ordering::equal;
  if (x.pre.empty()) return std::strong_ordering::greater;
  if (y.pre.empty()) return std::strong_ordering::less;
  return compare_prerelease(x.pre, y.pre);
}

std::string rfc3339_utc(int64_t ms) {
  // The day is rounded toward minus infinity, so times before 1970 still get an in-day offset from
  // 0 to kDayMs - 1: ms -1 is day -1 with in_day kDayMs - 1.
  const int64_t day = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
  const int64_t in_day = ms - day * kDayMs;
  const CivilDate d = civil_from_days(day);
  char buf[64];
  const int64_t s = in_day / 1000;
  const int frac = static_cast<int>(in_day % 1000);
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d",
                        static_cast<long long>(d.year), d.month, d.day, static_cast<int>(s / 3600),
                        static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  // Milliseconds are written only when non-zero, so whole seconds print without a fraction.
  if (frac != 0) n += std::snprintf(buf + n, sizeof buf - n, ".%03d", frac);
  // The offset always reads +00:00, never Z.
  std::snprintf(buf + n, sizeof buf - n, "+00:00");
  return buf;
}

Json build_update_info(const Json& manifest, std::string_view current, const UpdateConfig& config,
                       int64_t checked_at_ms) {
  static const Json kNone;
  // Texts that are kept and shown are bounded first: an endless "version" is none.
  const auto label = [](std::string text) {
    // A text over kMaxManifestLabel becomes empty rather than being cut.
    return text.size() > kMaxManifestLabel ? std::string() : text;
  };
  const std::string latest = label(std::string(bare_version(
      first_manifest_value(manifest, {"version", "latest", "tag", "tag_name", "name"}))));
  const Json* entry_ptr = platform_entry(manifest);
  const Json& entry = entry_ptr != nullptr ? *entry_ptr : kNone;

  // The platform entry's link wins, then the manifest's own page or link.
  std::string url = first_manifest_value(entry, {"url", "href", "download", "link"});
  if (url.empty())
    url = first_manifest_value(manifest, {"page", "download_page", "url", "download", "link"});
  // A missing link, or one that is not https on the approved domain, is replaced by the configured
  // download page.
  if (url.empty() || !approved_https(url, config.domain)) url = config.download_page;

  std::string sum = first_manifest_value(entry, {"sha256", "hash", "checksum"});
  if (sum.empty()) sum = first_manifest_value(manifest, {"sha256", "hash", "checksum"});
  sum = lower_ascii(trim(sum));
  // A checksum must be exactly 64 hex digits after lower-casing; anything else is answered as "".
  if (sum.size() != 64 || sum.find_first_not_of("0123456789abcdef") != std::string::npos) {
    sum.clear();
  }

  uint64_t size = 0;
  // An entry size of 0 counts as unset and falls back to the top-level size; the result is 0 when
  // neither has one.
  if (auto s = size_in(entry); s && *s != 0) {
    size = *s;
  } else if (auto r = size_in(manifest)) {
    size = *r;
  }

  bool mandatory = false;
  if (manifest.is_object()) {
    // The first of these keys that holds a boolean decides; values of other types are passed over.
    for (const char* key : {"mandatory", "required", "critical"}) {
      auto it = manifest.find(key);
      if (it != manifest.end() && it->is_boolean()) {
        mandatory = it->get<bool>();
        break;
      }
    }
  }

  Json info = Json::object();
  info["current"] = std::string(current);
  info["latest"] = latest;
  // Available only when the manifest names a version above the running one; a missing or over-long
  // version means no update.
  info["available"] = !latest.empty() && compare_versions(latest, current) > 0;
  info["mandatory"] = mandatory;
  // The notes are not passed through label; only the manifest byte limit bounds them.
  info["notes"] =
      first_manifest_value(manifest, {"notes", "body", "changelog", "summary", "description"});
  info["released"] =
      label(first_manifest_value(manifest, {"released", "date", "release_date", "published_at"}));
  info["url"] = url;
  info["size"] = size;
  info["sha256"] = sum;
  info["checked_at"] = rfc3339_utc(checked_at_ms);
  return info;
}

UpdateOutcome fetch_update_manifest(std::string_view current, std::optional<std::string> url,
                                    const UpdateConfig& config,
                                    const std::function<bool()>& cancelled) {
  // An empty or all-blank address falls back to the configured manifest address.
  std::string address(trim(url.value_or("")));
  if (address.empty()) address = config.manifest_url;
  {
    // User information before the host is refused outright, with a sentence of its own.
    std::string_view authority = address;
    if (const auto scheme = authority.find("://"); scheme != std::string_view::npos) {
      authority.remove_prefix(scheme + 3);
    }
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) {
      return std::string(msg::kUpdateAddressUserInfo);
    }
  }
  const auto host = parse_url_host(address);
  if (!host)
    return std::string("The update address must start with https:// (plain HTTP is refused).");
  if (!is_approved_host(*host, config.domain)) {
    return "Refusing to contact an unapproved update host (" + *host + ").";
  }

  HttpsOptions opts;
  opts.ca_file = config.ca_file;
  opts.resolve = config.resolve;
  opts.connect_timeout = config.connect_timeout;
  opts.stall_timeout = config.read_timeout;
  opts.total_timeout = config.total_timeout;
  // One byte past the limit shows the manifest is too large; the rest is never read.
  opts.body_limit = kMaxManifestBytes + 1;
  opts.cancelled = cancelled;
  HttpsRequest req;
  // The User-Agent carries the running version.
  req.headers = {"Accept: application/json", "User-Agent: Velora/" + std::string(current)};

  HttpsResponse res;
  // Each hop sends the request again to the new address; the loop ends on a status outside 3xx or
  // on a 3xx without a Location.
  for (int redirects = 0;; ++redirects) {
    req.url = address;
    auto sent = https_send(req, opts);
    if (auto* why = std::get_if<std::string>(&sent)) return reach_failure(*why);
    res = std::move(std::get<HttpsResponse>(sent));
    if (res.status < 300 || res.status >= 400 || res.location.empty()) break;
    // Each hop must be as trustworthy as the first address.
    if (redirects == kMaxUpdateRedirects) return reach_failure("too many redirects");
    if (!approved_https(res.location, config.domain)) {
      const auto to = parse_url_host(res.location);
      return reach_failure("redirect to " + (to ? *to : std::string("a non-https address")) +
                           " refused");
    }
    address = res.location;
  }
  if (res.status >= 400) return status_failure(res.status);
  // Compared with the real limit, since the transfer was allowed one byte more.
  if (res.body.size() > kMaxManifestBytes) return std::string(msg::kManifestTooLarge);

  Json manifest;
  try {
    // A byte-order mark is not JSON text, though the parser would pass over it.
    if (res.body.starts_with("\xEF\xBB\xBF")) {
      throw std::runtime_error("[bom] unexpected byte-order mark at the start");
    }
    // Depth is checked on the raw text, so too deep a nesting never reaches the parser.
    if (text_deeper_than(res.body, kMaxJsonDepth)) {
      throw std::runtime_error("[depth] nested too deeply");
    }
    manifest = Json::parse(res.body);
  } catch (const std::exception& e) {
    return parse_failure(e);
  }
  // The check time is taken after the fetch has finished.
  return build_update_info(manifest, current, config, now_ms());
}

}  // namespace velora
