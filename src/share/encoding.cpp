/*
 * Converts bytes to and from unpadded URL-safe base64 and lower-case hexadecimal. Each decoder
 * checks every character before converting, so a failure names the first bad character and its
 * offset. Only after that check does a decoder judge the length.
 */
#include "share/encoding.h"

#include <array>
#include <cstdint>

namespace velora::share {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kHex[] = "0123456789abcdef";

// Maps each byte to its 6-bit value in kAlphabet, or -1 for bytes outside it. The table is built
// at compile time.
constexpr std::array<int8_t, 256> make_reverse() {
  std::array<int8_t, 256> r{};
  for (auto& v : r) v = -1;
  for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return r;
}
constexpr auto kReverse = make_reverse();

// Printable ASCII is shown quoted and anything else as two hex digits. A tab at offset 3 reads:
// invalid character 0x09 at offset 3.
std::string symbol(char ch, size_t at) {
  const auto b = static_cast<unsigned char>(ch);
  std::string out = "invalid character ";
  if (b >= 0x20 && b < 0x7f) {
    out += '\'';
    out += ch;
    out += '\'';
  } else {
    out += "0x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0f];
  }
  return out + " at offset " + std::to_string(at);
}

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string out;
  // Four characters per three bytes, rounded up, so 4 bytes reserve 6.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One leftover byte gives 2 characters and two leftover bytes give 3, with no '=' fill.
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    const uint32_t n = at(i) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    const uint32_t n = (at(i) << 16) | (at(i + 1) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

Result<std::string> base64url_decode(std::string_view text) {
  for (size_t k = 0; k < text.size(); ++k) {
    if (kReverse[static_cast<unsigned char>(text[k])] < 0) return Failure{symbol(text[k], k)};
  }
  // Lengths 1, 5, 9 and so on cannot come from whole bytes, since one character carries only 6
  // bits.
  if (text.size() % 4 == 1) return Failure{"invalid length " + std::to_string(text.size())};
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    // acc drops its high bits as it shifts, but only the low bits not yet output are read.
    acc = (acc << 6) | static_cast<uint32_t>(kReverse[static_cast<unsigned char>(ch)]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // The bits left over after the last whole byte must be zero, or two texts would decode alike.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // Two characters carry 12 bits: one byte plus 4 bits that must be zero. So QQ decodes to the
    // byte A, but QR fails.
    return Failure{"non-zero trailing bits at offset " + std::to_string(text.size() - 1)};
  }
  return out;
}

std::string hex_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += kHex[b >> 4];
    out += kHex[b & 0x0f];
  }
  return out;
}

Result<std::string> hex_decode(std::string_view text) {
  for (size_t k = 0; k < text.size(); ++k) {
    if (hex_value(text[k]) < 0) return Failure{symbol(text[k], k)};
  }
  // Checked after the characters, so 0g1 fails on g rather than on its length.
  if (text.size() % 2 != 0) return Failure{"odd number of digits"};
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t k = 0; k < text.size(); k += 2) {
    // High nibble first, in either case: Af gives the byte 0xaf.
    out += static_cast<char>(hex_value(text[k]) * 16 + hex_value(text[k + 1]));
  }
  return out;
}

}  // namespace velora::share
