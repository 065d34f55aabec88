#pragma once
// The few Unicode rules the files store needs, independent of the machine's locale.
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// Letters and digits of any script: the Alphabetic or Numeric property.
bool is_alphanumeric(char32_t c);
// The White_Space property.
bool is_white_space(char32_t c);

// Strict UTF-8 decoding; nullopt for any invalid sequence.
std::optional<std::u32string> decode_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);

// Trims White_Space at both ends of valid UTF-8 text.
std::string trim_white_space(std::string_view text);

}  // namespace velora
