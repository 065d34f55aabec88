#pragma once
// The embedded front end: every asset compiled into the executable, looked up by path.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

struct Asset {
  std::string body;          // decoded bytes
  std::string content_type;  // by extension
};

// "/" answers as "/index.html"; nullopt for a path that is not embedded.
std::optional<Asset> find_asset(std::string_view path);

// Every key of the table, in order.
std::vector<std::string_view> asset_keys();

// The content-security policy every response of the front end carries.
std::string_view content_security_policy();

}  // namespace velora
