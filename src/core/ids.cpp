/*
 * Draws bytes from the kernel with getrandom and turns them into lower-case hex, either as a
 * hyphenated version-4 UUID or as a plain string twice as long as the byte count.
 */
#include "core/ids.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velora {

void random_bytes(void* out, size_t len) {
  auto* p = static_cast<uint8_t*>(out);
  while (len > 0) {
    // getrandom may return fewer bytes than asked for, so the loop moves past what arrived and
    // asks again for the rest; EINTR retries with no progress made.
    const ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "could not retrieve random bytes for uuid: %s\n", std::strerror(errno));
      std::abort();
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
}

namespace {
constexpr char kHex[] = "0123456789abcdef";
}

std::string new_id() {
  uint8_t b[16];
  random_bytes(b, sizeof b);
  // Sets the high nibble of byte 6 to 4 and the top two bits of byte 8 to binary 10, the version
  // and variant bits a version-4 UUID carries.
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
    // hyphens is the 36 characters reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[b[i] >> 4]);
    s.push_back(kHex[b[i] & 0x0f]);
  }
  return s;
}

std::string random_hex(size_t len) {
  std::string bytes(len, '\0');
  random_bytes(bytes.data(), len);
  std::string s;
  s.reserve(len * 2);
  for (unsigned char c : bytes) {
    s.push_back(kHex[c >> 4]);
    s.push_back(kHex[c & 0x0f]);
  }
  return s;
}

}  // namespace velora
