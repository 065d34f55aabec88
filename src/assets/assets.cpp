#include "assets/assets.h"

namespace velora {

// The front end is not embedded yet: nothing is served.
std::optional<Asset> find_asset(std::string_view) { return std::nullopt; }

std::string_view content_security_policy() { return "default-src 'self'"; }

}  // namespace velora
