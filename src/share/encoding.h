#pragma once
// The text forms of share secrets: unpadded URL-safe base64 and hexadecimal. Decoders are
// strict, since the viewer page must read the same bytes from the same text.
#include <string>
#include <string_view>

#include "share/result.h"

namespace velora::share {

std::string base64url_encode(std::string_view bytes);
// Refuses "=" fill, characters outside the alphabet, an impossible length and trailing bits
// that are not zero; the failure is the decoder's description of the fault.
Result<std::string> base64url_decode(std::string_view text);

// Lower-case digits, high nibble first.
std::string hex_encode(std::string_view bytes);
// Either case; the failure is the decoder's description of the fault.
Result<std::string> hex_decode(std::string_view text);

}  // namespace velora::share
