#pragma once
// Time-based one-time codes (RFC 6238 over RFC 4226): HMAC-SHA-1, 6 digits, 30 s steps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velora::team {

inline constexpr int kTotpDigits = 6;
inline constexpr int64_t kTotpPeriodS = 30;

// The code of counter `counter` for the raw key, with `digits` digits.
std::string hotp(std::string_view key, uint64_t counter, int digits = kTotpDigits);
// The code at Unix time `unix_s`.
std::string totp_at(std::string_view key, int64_t unix_s, int digits = kTotpDigits);
// The time step whose code matches, trying one step either side; nullopt when none does.
std::optional<int64_t> totp_match(std::string_view key, std::string_view code, int64_t unix_s);

// RFC 4648 base32 without padding, and back (case and spaces ignored; nullopt when invalid).
std::string base32_encode(std::string_view bytes);
std::optional<std::string> base32_decode(std::string_view text);

// "otpauth://totp/ISSUER:ACCOUNT?secret=...&issuer=...&algorithm=SHA1&digits=6&period=30".
std::string otpauth_uri(std::string_view issuer, std::string_view account,
                        std::string_view secret_b32);

}  // namespace velora::team
