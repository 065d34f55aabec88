#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding required).
#include <optional>
#include <string>
#include <string_view>

namespace velora {

std::string base64_encode(std::string_view bytes);
// nullopt for any character outside the alphabet, a length that is not a multiple of four or
// misplaced padding.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velora
