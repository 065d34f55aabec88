/*
 * Emits JSON tokens into one string and escapes strings so that the output matches the library's
 * dump. Its only state besides the text is whether a comma is due before the next value. A key
 * clears that flag, so its value follows the colon directly; each value and each closing bracket
 * sets it. String escaping skips runs that need no escape eight bytes at a time and copies each
 * run whole, handling quotes, control characters and non-ASCII bytes one by one.
 */
#include "core/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/utf8.h"

namespace velora {

void JsonWriter::key(std::string_view k) {
  comma();
  append_json_string(out_, k, ascii_);
  out_ += ':';
  comma_ = false;
}

void JsonWriter::string(std::string_view s) {
  comma();
  append_json_string(out_, s, ascii_);
  comma_ = true;
}

void JsonWriter::i64(int64_t v) {
  comma();
  char buf[24];
  // 24 characters hold any int64 in decimal: at most 19 digits and a sign.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  comma_ = true;
}

void JsonWriter::f64(double v) {
  comma();
  append_json_double(out_, v);
  comma_ = true;
}

void JsonWriter::null() {
  comma();
  out_ += "null";
  comma_ = true;
}

void JsonWriter::raw(std::string_view json) {
  comma();
  // The text is appended unchecked; ascii mode rewrites only its non-ASCII characters.
  if (ascii_) {
    append_ascii_json(out_, json);
  } else {
    out_ += json;
  }
  comma_ = true;
}

void append_json_double(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  out += s;
  // to_chars writes 3.0 as "3", which becomes "3.0" so that it reads back as a float; "1e+20"
  // already holds an e and is left as it is.
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHigh = 0x8080808080808080;

uint64_t load8(const unsigned char* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// A high bit in each byte of x that is zero (exact as to whether there is any).
uint64_t zero_bytes(uint64_t x) { return (x - kOnes) & ~x & kHigh; }

// Whether all eight bytes may stand in a JSON string as they are: ASCII from the space on,
// neither the quote nor the backslash.
bool plain8(uint64_t x) {
  // Subtracting 0x20 from every byte sets the high bit of each byte below 0x20, and masking with
  // ~x drops bytes whose own high bit was set, which the `| x` test catches instead. XOR with the
  // repeated quote or backslash turns a matching byte into zero for zero_bytes to find.
  const uint64_t control = (x - kOnes * 0x20) & ~x;
  return ((control | x) & kHigh) == 0 && zero_bytes(x ^ (kOnes * '"')) == 0 &&
         zero_bytes(x ^ (kOnes * '\\')) == 0;
}

bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Past the bytes from p on that need no escape, eight at a time where it can.
const unsigned char* skip_plain(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8 && plain8(load8(p))) p += 8;
  while (p < end && plain(*p)) ++p;
  return p;
}

// Past the ASCII bytes from p on.
const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8 && (load8(p) & kHigh) == 0) p += 8;
  while (p < end && *p < 0x80) ++p;
  return p;
}

void append_u16(std::string& out, uint32_t unit) {
  const char esc[6] = {'\\',
                       'u',
                       kHexDigits[(unit >> 12) & 0xF],
                       kHexDigits[(unit >> 8) & 0xF],
                       kHexDigits[(unit >> 4) & 0xF],
                       kHexDigits[unit & 0xF]};
  out.append(esc, sizeof esc);
}

void append_escaped_code_point(std::string& out, uint32_t cp) {
  if (cp < 0x10000) {
    append_u16(out, cp);
    return;
  }
  cp -= 0x10000;
  append_u16(out, 0xD800 + (cp >> 10));
  append_u16(out, 0xDC00 + (cp & 0x3FF));
}

void append_bytes(std::string& out, const unsigned char* from, const unsigned char* to) {
  out.append(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

}  // namespace

void append_ascii_json(std::string& out, std::string_view json) {
  const auto* p = reinterpret_cast<const unsigned char*>(json.data());
  const auto* end = p + json.size();
  for (;;) {
    const auto* run = p;
    p = skip_ascii(p, end);
    append_bytes(out, run, p);
    if (p == end) return;
    const Utf8 u = decode_utf8(p, end);
    // An invalid sequence becomes U+FFFD and is stepped past by the length the decoder reports.
    append_escaped_code_point(out, u.valid ? u.cp : 0xFFFD);
    p += u.len;
  }
}

void append_json_string(std::string& out, std::string_view s, bool ascii_only) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  const auto* run = p;  // start of bytes copied as they are
  for (;;) {
    p = skip_plain(p, end);
    if (p == end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      const Utf8 u = decode_utf8(p, end);
      // Valid UTF-8 stays in the pending run when raw output is allowed, so a long run is copied
      // in one append.
      if (u.valid && !ascii_only) {
        p += u.len;
        continue;
      }
      append_bytes(out, run, p);
      if (ascii_only) {
        append_escaped_code_point(out, u.valid ? u.cp : 0xFFFD);
      } else {
        // Without ascii_only, invalid bytes become U+FFFD written raw in UTF-8.
        out += "\xEF\xBF\xBD";
      }
      p += u.len;
      run = p;
      continue;
    }
    append_bytes(out, run, p);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
    }
    // The next run starts after the escaped byte.
    run = ++p;
  }
  append_bytes(out, run, p);
  out += '"';
}

}  // namespace velora
