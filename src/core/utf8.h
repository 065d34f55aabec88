#pragma once
// One UTF-8 sequence read with the well-formed rules: no overlong form, no surrogate, nothing
// past U+10FFFF. Shared by the JSON writer and the JSON check so that both agree on what text is.
#include <cstddef>
#include <cstdint>

namespace velora {

// The character at p as its length and code point, or, when the bytes are not valid UTF-8,
// the length of the ill-formed part that one U+FFFD replaces: the lead byte with the
// continuation bytes that fit it, as `dump` does.
struct Utf8 {
  size_t len;
  bool valid;
  uint32_t cp;
};

inline Utf8 decode_utf8(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  size_t n = 0;  // continuation bytes
  // The range of the first continuation byte, which rules out overlong forms, surrogates and
  // code points past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  uint32_t cp = c & (0x3F >> n);
  for (size_t k = 1; k <= n; ++k) {
    if (p + k == end || p[k] < lo || p[k] > hi) return {k, false, 0};
    cp = (cp << 6) | (p[k] & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {n + 1, true, cp};
}

}  // namespace velora
