#pragma once
// The maker's web server, from which every built-in outside address is formed.
#include <string_view>

namespace velora {

inline constexpr std::string_view kMakerDomain = "veloranexa.com";

}  // namespace velora
