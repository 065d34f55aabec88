/*
 * Produces and checks one-time codes. hotp derives a code from a raw key and a counter with
 * HMAC-SHA-1. totp_at feeds hotp the 30-second step of a time, and totp_match tries the steps
 * around a given time. base32_encode and base32_decode convert secrets between raw bytes and the
 * text users type. otpauth_uri packs the issuer, account and secret into the address an
 * authenticator app reads.
 */
#include "team_server/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "team_server/secrets.h"

namespace velora::team {

namespace {

constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string uri_escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    // Unreserved characters and '@' pass through, so an e-mail account stays readable; every other
    // byte becomes %XX in upper-case hex.
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || ch == '-' ||
        ch == '.' || ch == '_' || ch == '~' || ch == '@') {
      out += ch;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace

std::string hotp(std::string_view key, uint64_t counter, int digits) {
  unsigned char msg[8];
  // The counter becomes the eight-byte big-endian HMAC message, most significant byte first.
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, sizeof msg, mac, &len);
  // Dynamic truncation: the low four bits of the last MAC byte pick an offset from 0 to 15, and
  // the four bytes there, with the top bit cleared, form a 31-bit number.
  const int off = mac[len - 1] & 0x0f;
  const uint32_t bin = (static_cast<uint32_t>(mac[off] & 0x7f) << 24) |
                       (static_cast<uint32_t>(mac[off + 1]) << 16) |
                       (static_cast<uint32_t>(mac[off + 2]) << 8) | mac[off + 3];
  uint32_t mod = 1;
  for (int i = 0; i < digits; ++i) mod *= 10;
  // Reduced modulo 10^digits, then left-padded with zeros: 123 with 6 digits gives "000123".
  std::string code = std::to_string(bin % mod);
  return std::string(static_cast<size_t>(digits) - code.size(), '0') + code;
}

std::string totp_at(std::string_view key, int64_t unix_s, int digits) {
  // Steps count from the Unix epoch: unix_s 59 is step 1.
  return hotp(key, static_cast<uint64_t>(unix_s / kTotpPeriodS), digits);
}

std::optional<int64_t> totp_match(std::string_view key, std::string_view code, int64_t unix_s) {
  // A code of the wrong length fails before any HMAC is computed.
  if (code.size() != kTotpDigits) return std::nullopt;
  const int64_t step = unix_s / kTotpPeriodS;
  // The current step is tried first, then one behind and one ahead; the matched step itself is
  // answered, not only yes or no.
  for (int64_t s : {step, step - 1, step + 1}) {
    // Negative steps are skipped, since the counter is unsigned; at step 0 only steps 0 and 1 are
    // tried.
    if (s < 0) continue;
    if (constant_time_equal(hotp(key, static_cast<uint64_t>(s)), code)) return s;
  }
  return std::nullopt;
}

std::string base32_encode(std::string_view bytes) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char ch : bytes) {
    // Bytes enter the accumulator eight bits at a time and leave five at a time, highest bits
    // first.
    buffer = (buffer << 8) | static_cast<unsigned char>(ch);
    bits += 8;
    while (bits >= 5) {
      out += kBase32[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Leftover bits are padded with zeros on the right: one input byte gives one full symbol plus
  // three bits, so two symbols.
  if (bits > 0) out += kBase32[(buffer << (5 - bits)) & 31];
  return out;
}

std::optional<std::string> base32_decode(std::string_view text) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char ch : text) {
    // Spaces, '=' and '-' are passed over, so grouped or padded secrets decode.
    if (ch == ' ' || ch == '=' || ch == '-') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    const size_t v = kBase32.find(ch);
    if (v == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<uint32_t>(v);
    bits += 5;
    // Each byte is emitted once eight bits have gathered; fewer than eight trailing bits are
    // dropped, the padding base32_encode adds.
    if (bits >= 8) {
      out += static_cast<char>((buffer >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return out;
}

std::string otpauth_uri(std::string_view issuer, std::string_view account,
                        std::string_view secret_b32) {
  // The secret is inserted as given, unescaped; the digits and period written here match
  // kTotpDigits and kTotpPeriodS.
  return "otpauth://totp/" + uri_escape(issuer) + ":" + uri_escape(account) +
         "?secret=" + std::string(secret_b32) + "&issuer=" + uri_escape(issuer) +
         "&algorithm=SHA1&digits=6&period=30";
}

}  // namespace velora::team
