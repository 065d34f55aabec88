#pragma once
// Asks the maker's update manifest whether a newer version exists. The program never
// downloads or runs anything itself: the answer carries a page for the user to open.
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"

namespace velora {

// Where the check goes and how long it waits. Tests point it at a stand-in.
struct UpdateConfig {
  std::string domain;                // the maker's domain; it and its subdomains are approved
  std::string manifest_url;          // fetched when the caller names no address
  std::string download_page;         // the fallback address for the user
  std::string ca_file;               // trusted roots in PEM; empty: the system's
  std::vector<std::string> resolve;  // "host:port:address" pins (tests only)
  std::chrono::milliseconds connect_timeout{6000};
  std::chrono::milliseconds read_timeout{10000};
  std::chrono::milliseconds total_timeout{20000};  // each request, however slowly it drips
};

// The program's own settings: the built-in domain and the fixed limits.
UpdateConfig default_update_config();

inline constexpr int kMaxUpdateRedirects = 5;
inline constexpr std::size_t kMaxManifestBytes = 65'536;
// A version or a date text longer than this from the manifest is taken as absent.
inline constexpr std::size_t kMaxManifestLabel = 64;

// The host of an "https://" address in lower case; nothing for any other address, one
// without a host, or one that carries user information.
std::optional<std::string> parse_url_host(std::string_view url);
bool is_approved_host(std::string_view host, std::string_view domain);

// The first usable text under `keys`: a non-blank string (trimmed) or a number's JSON text.
std::string first_manifest_value(const Json& v, std::initializer_list<std::string_view> keys);

std::vector<uint64_t> parse_version_parts(std::string_view core);
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// The update record built from a manifest, with the check's time written as given.
Json build_update_info(const Json& manifest, std::string_view current, const UpdateConfig& config,
                       int64_t checked_at_ms);

// RFC 3339 in UTC with "+00:00"; a fraction only when non-zero, in 3 digits.
std::string rfc3339_utc(int64_t ms);

// The whole check: the record, or one sentence for the user.
using UpdateOutcome = std::variant<Json, std::string>;
UpdateOutcome fetch_update_manifest(std::string_view current, std::optional<std::string> url,
                                    const UpdateConfig& config,
                                    const std::function<bool()>& cancelled = {});

}  // namespace velora
