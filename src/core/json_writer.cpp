#include "core/json_writer.h"

#include <charconv>
#include <cmath>

namespace velora {

void JsonWriter::comma() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (first_.back()) {
    first_.back() = false;
  } else {
    out_ += ',';
  }
}

void JsonWriter::open(char c) {
  comma();
  out_ += c;
  first_.push_back(true);
}

void JsonWriter::close(char c) {
  out_ += c;
  first_.pop_back();
}

void JsonWriter::key(std::string_view k) {
  comma();
  append_json_string(out_, k, ascii_);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view s) {
  comma();
  append_json_string(out_, s, ascii_);
}

void JsonWriter::i64(int64_t v) {
  comma();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::f64(double v) {
  comma();
  append_json_double(out_, v);
}

void JsonWriter::null() {
  comma();
  out_ += "null";
}

void JsonWriter::raw(std::string_view json) {
  comma();
  if (ascii_) {
    append_ascii_json(out_, json);
  } else {
    out_ += json;
  }
}

void JsonWriter::rewind(const Mark& m) {
  out_.resize(m.size);
  first_.resize(m.depth);
  if (!first_.empty()) first_.back() = m.first;
  after_key_ = false;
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
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at p (0 when invalid), and its code point.
size_t utf8_len(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
  const unsigned char c = p[0];
  size_t len;
  uint32_t min;
  if (c < 0xC2) return 0;  // continuation byte or overlong lead
  if (c < 0xE0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c < 0xF0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c < 0xF5) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void append_u16(std::string& out, uint32_t unit) {
  const char esc[6] = {'\\',
                       'u',
                       kHex[(unit >> 12) & 0xF],
                       kHex[(unit >> 8) & 0xF],
                       kHex[(unit >> 4) & 0xF],
                       kHex[unit & 0xF]};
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

}  // namespace

void append_ascii_json(std::string& out, std::string_view json) {
  const auto* p = reinterpret_cast<const unsigned char*>(json.data());
  const auto* end = p + json.size();
  const auto* run = p;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    uint32_t cp = 0;
    const size_t n = utf8_len(p, end, cp);
    append_escaped_code_point(out, n ? cp : 0xFFFD);
    p += n ? n : 1;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
}

void append_json_string(std::string& out, std::string_view s, bool ascii_only) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  const auto* run = p;  // start of bytes copied as they are
  auto flush = [&](const unsigned char* upto) {
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(upto - run));
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      uint32_t cp = 0;
      const size_t n = utf8_len(p, end, cp);
      if (n && !ascii_only) {
        p += n;
        continue;
      }
      flush(p);
      if (ascii_only) {
        append_escaped_code_point(out, n ? cp : 0xFFFD);
      } else {
        out += "\xEF\xBF\xBD";
      }
      p += n ? n : 1;
      run = p;
      continue;
    }
    flush(p);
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
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    run = ++p;
  }
  flush(p);
  out += '"';
}

}  // namespace velora
