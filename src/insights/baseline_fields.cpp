#include "insights/baseline_fields.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/json.h"
#include "core/json_writer.h"
#include "insights/json_cursor.h"

namespace velora {

void append_fields_text(std::string& out, const StoredCells* cells) {
  out += '{';
  if (cells) {
    bool first = true;
    for (const auto& [column, value] : *cells) {
      if (!first) out += ',';
      first = false;
      append_json_string(out, column);
      out += ':';
      append_json_string(out, value);
    }
  }
  out += '}';
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

// The top bit of each byte of `x` that is not zero.
uint64_t nonzero_bytes(uint64_t x) { return (((x & ~kHigh) + ~kHigh) | x) & kHigh; }

// The top bit of each byte that a JSON string cannot hold as it is: a quote, a backslash, a
// control character, or any byte past ASCII.
uint64_t special_bytes(uint64_t v) {
  const uint64_t quote = ~nonzero_bytes(v ^ (kOnes * '"')) & kHigh;
  const uint64_t backslash = ~nonzero_bytes(v ^ (kOnes * '\\')) & kHigh;
  // With the top bit clear, adding 0x60 sets it exactly for bytes of 0x20 and above.
  const uint64_t control = ~((v & ~kHigh) + kOnes * 0x60) & kHigh;
  return (v & kHigh) | quote | backslash | control;
}

// How many leading bytes (in memory order) a mask of top bits leaves clear.
int clear_bytes(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(mask) / 8;
  } else {
    return std::countl_zero(mask) / 8;
  }
}

// Whether `text` holds `s` written as append_json_string writes it, from `pos` on; advances
// `pos` past it. Plain characters and quotes are compared here; control characters and text
// past ASCII are escaped by append_json_string itself and compared.
bool match_json_string(std::string_view text, size_t& pos, std::string_view s,
                       std::string& scratch) {
  const size_t n = text.size();
  if (pos >= n || text[pos] != '"') return false;
  ++pos;
  size_t k = 0;
  while (k < s.size()) {
    // Eight bytes at a time, up to the first byte that differs or needs escaping.
    while (k + 8 <= s.size() && pos + 8 <= n) {
      uint64_t a, b;
      std::memcpy(&a, s.data() + k, 8);
      std::memcpy(&b, text.data() + pos, 8);
      const uint64_t stop = special_bytes(a) | nonzero_bytes(a ^ b);
      if (stop == 0) {
        k += 8;
        pos += 8;
        continue;
      }
      const int same = clear_bytes(stop);
      k += static_cast<size_t>(same);
      pos += static_cast<size_t>(same);
      // A quote or backslash written with its escape: stay in the loop.
      const char e = s[k];
      if ((e == '"' || e == '\\') && pos + 1 < n && text[pos] == '\\' && text[pos + 1] == e) {
        ++k;
        pos += 2;
        continue;
      }
      break;
    }
    if (k >= s.size()) break;
    const char c = s[k];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x80) {
      if (c == '"' || c == '\\') {
        if (pos + 1 >= n || text[pos] != '\\' || text[pos + 1] != c) return false;
        pos += 2;
      } else {
        if (pos >= n || text[pos] != c) return false;
        ++pos;
      }
      ++k;
      continue;
    }
    size_t end = k + 1;
    while (end < s.size()) {
      const auto v = static_cast<unsigned char>(s[end]);
      if (v >= 0x20 && v < 0x80) break;
      ++end;
    }
    scratch.clear();
    append_json_string(scratch, s.substr(k, end - k));
    const std::string_view inner(scratch.data() + 1, scratch.size() - 2);
    if (text.compare(pos, inner.size(), inner) != 0) return false;
    pos += inner.size();
    k = end;
  }
  if (pos >= n || text[pos] != '"') return false;
  ++pos;
  return true;
}

}  // namespace

bool fields_text_matches(std::string_view fields, const StoredCells* cells) {
  std::string scratch;
  size_t pos = 0;
  if (fields.empty() || fields[pos++] != '{') return false;
  if (cells) {
    bool first = true;
    for (const auto& [column, value] : *cells) {
      if (!first && (pos >= fields.size() || fields[pos++] != ',')) return false;
      first = false;
      if (!match_json_string(fields, pos, column, scratch)) return false;
      if (pos >= fields.size() || fields[pos++] != ':') return false;
      if (!match_json_string(fields, pos, value, scratch)) return false;
    }
  }
  return pos + 1 == fields.size() && fields[pos] == '}';
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8_len(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return len;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A quick reader for the one shape save_baseline writes: a flat object whose members are all
// texts. Anything else answers false and goes to the general parser.
class FlatReader : JsonCursor {
 public:
  explicit FlatReader(std::string_view s) : JsonCursor(s) {}

  bool read(RecordedCells& out) {
    ws();
    if (!eat('{')) return false;
    ws();
    if (eat('}')) return at_end();
    for (;;) {
      std::string key, value;
      if (!string(key)) return false;
      ws();
      if (!eat(':')) return false;
      ws();
      if (!string(value)) return false;
      out.emplace_back(std::move(key), std::move(value));
      ws();
      if (eat('}')) return at_end();
      if (!eat(',')) return false;
      ws();
    }
  }

 private:
  bool hex4(uint32_t& v) {
    if (i_ + 4 > s_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }
  bool string(std::string& out) {
    if (!eat('"')) return false;
    for (;;) {
      // Copy the plain run up to the next quote, escape or byte that needs a look.
      size_t run = i_;
      while (run < s_.size()) {
        const auto u = static_cast<unsigned char>(s_[run]);
        if (u == '"' || u == '\\' || u < 0x20 || u >= 0x80) break;
        ++run;
      }
      out.append(s_.data() + i_, run - i_);
      i_ = run;
      if (i_ >= s_.size()) return false;
      const auto u = static_cast<unsigned char>(s_[i_]);
      if (u == '"') {
        ++i_;
        return true;
      }
      if (u < 0x20) return false;
      if (u >= 0x80) {
        const size_t len = utf8_len(s_, i_);
        if (len == 0) return false;
        out.append(s_.data() + i_, len);
        i_ += len;
        continue;
      }
      ++i_;  // the backslash
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }
};

}  // namespace

RecordedCells read_recorded_cells(std::string_view fields) {
  RecordedCells out;
  if (FlatReader(fields).read(out)) {
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const bool unique =
        std::adjacent_find(out.begin(), out.end(), [](const auto& a, const auto& b) {
          return a.first == b.first;
        }) == out.end();
    if (unique) return out;
  }
  out.clear();
  const Json parsed = parse_or_null(fields);
  if (!parsed.is_object()) return out;
  out.reserve(parsed.size());
  for (const auto& [key, value] : parsed.items()) {
    out.emplace_back(key, value.is_string() ? value.get<std::string>() : std::string());
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace velora
