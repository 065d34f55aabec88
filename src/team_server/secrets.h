#pragma once
// The server's secrets: password hashes (scrypt), random tokens and codes, and the SHA-256
// digests under which tokens and codes are stored. Nothing here logs or keeps a secret.
#include <cstdint>
#include <string>
#include <string_view>

namespace velora::team {

// scrypt cost; the stored text carries its own parameters, so they may change later.
struct ScryptCost {
  uint64_t n = 1u << 15;
  uint64_t r = 8;
  uint64_t p = 1;
};

// "scrypt$N$r$p$salt$hash" (salt and hash in base64). Throws std::runtime_error when the
// library fails.
std::string hash_password(std::string_view password, ScryptCost cost = {});
// Compares in constant time; a malformed stored text never matches.
bool verify_password(std::string_view password, std::string_view stored);

// 256 random bits as unpadded base64url (43 characters).
std::string random_token();
// A code of `digits` decimal digits, uniformly drawn.
std::string random_digits(int digits);
// Ten characters in two groups of five ("abcde-fghij"), from an alphabet without look-alikes.
std::string random_recovery_code();
// `len` random bytes.
std::string random_raw(size_t len);

// Lower-case hex SHA-256: how tokens and codes are stored and looked up.
std::string digest(std::string_view secret);
// A recovery code as typed: lower case, spaces and dashes dropped, before it is digested.
std::string normalise_recovery_code(std::string_view typed);

bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace velora::team
