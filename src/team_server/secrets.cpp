/*
 * Hashes and checks passwords with scrypt and draws random bytes, tokens and codes from OpenSSL's
 * generator. hash_password writes the cost, a fresh salt and the hash into one $-separated text.
 * verify_password parses that text, bounds the cost, recomputes the hash with the stored
 * parameters and compares in constant time. The code generators redraw high byte values so that
 * every symbol is equally likely.
 */
#include "team_server/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <stdexcept>
#include <vector>

#include "portability/base64.h"

namespace velora::team {

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Memory for scrypt: 128 * r * N bytes plus room; the library's default cap is 32 MB.
constexpr uint64_t kMaxMem = 256ull * 1024 * 1024;

// With the default N = 32768 and r = 8, the base need is 128 * 8 * 32768 = 32 MiB, already at the
// library's default cap, so the larger kMaxMem is passed.
std::string scrypt(std::string_view password, std::string_view salt, const ScryptCost& c) {
  std::string out(kHashBytes, '\0');
  if (EVP_PBE_scrypt(password.data(), password.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), c.n, c.r,
                     c.p, kMaxMem, reinterpret_cast<unsigned char*>(out.data()), out.size()) != 1) {
    throw std::runtime_error("scrypt failed");
  }
  return out;
}

// Accepts only a whole decimal field: empty text, a sign or trailing characters such as 12x fail.
bool parse_u64(std::string_view s, uint64_t& v) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Keeps empty parts: "a$$b" gives a, an empty part and b, and a trailing separator adds a final
// empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::string random_raw(size_t len) {
  std::string out(len, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(len)) != 1) {
    throw std::runtime_error("random source unavailable");
  }
  return out;
}

std::string hash_password(std::string_view password, ScryptCost cost) {
  const std::string salt = random_raw(kSaltBytes);
  return "scrypt$" + std::to_string(cost.n) + "$" + std::to_string(cost.r) + "$" +
         std::to_string(cost.p) + "$" + base64_encode(salt) + "$" +
         base64_encode(scrypt(password, salt, cost));
}

bool verify_password(std::string_view password, std::string_view stored) {
  const auto parts = split(stored, '$');
  // Exactly six parts are needed: the scrypt tag, N, r, p, salt and hash.
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  ScryptCost c;
  if (!parse_u64(parts[1], c.n) || !parse_u64(parts[2], c.r) || !parse_u64(parts[3], c.p)) {
    return false;
  }
  // Bounds keep a damaged row from asking for absurd work.
  if (c.n < 2 || c.n > (1u << 20) || c.r < 1 || c.r > 32 || c.p < 1 || c.p > 16) return false;
  const auto salt = base64_decode(parts[4]);
  const auto hash = base64_decode(parts[5]);
  if (!salt || !hash || hash->size() != kHashBytes) return false;
  // scrypt throws when the library refuses the cost, for example when it needs more memory than
  // kMaxMem; that counts as no match.
  try {
    return constant_time_equal(scrypt(password, *salt, c), *hash);
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::string random_token() {
  // 32 bytes encode to 44 base64 characters ending in one pad, so dropping the pad leaves 43. +
  // and / are swapped for - and _.
  std::string b64 = base64_encode(random_raw(32));
  for (char& ch : b64) {
    if (ch == '+') ch = '-';
    if (ch == '/') ch = '_';
  }
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return b64;
}

std::string random_digits(int digits) {
  std::string out;
  // Each kept byte gives one digit: 137 gives 7, while bytes 250 to 255 are drawn again, since 250
  // is 25 * 10.
  while (static_cast<int>(out.size()) < digits) {
    const auto b = static_cast<unsigned char>(random_raw(1)[0]);
    if (b < 250) out += static_cast<char>('0' + b % 10);  // 250 keeps the draw uniform
  }
  return out;
}

std::string random_recovery_code() {
  static constexpr std::string_view kAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";  // 31
  std::string out;
  while (out.size() < 11) {
    // Position 5 gets the dash, so the result is five symbols, a dash and five more, 11 characters
    // in all.
    if (out.size() == 5) {
      out += '-';
      continue;
    }
    const auto b = static_cast<unsigned char>(random_raw(1)[0]);
    if (b < 248) out += kAlphabet[b % kAlphabet.size()];  // 248 = 8 * 31
  }
  return out;
}

std::string digest(std::string_view secret) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), md);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof md);
  for (unsigned char b : md) {
    // High nibble first, then low: byte 171 gives a, then b.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string normalise_recovery_code(std::string_view typed) {
  std::string out;
  for (char ch : typed) {
    if (ch == ' ' || ch == '-') continue;
    // Only ASCII capitals are lowered, and other characters pass unchanged, so "ABCDE-FGHIJ"
    // becomes abcdefghij.
    out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Inputs of different lengths return false at once; only inputs of equal length are compared in
  // constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velora::team
