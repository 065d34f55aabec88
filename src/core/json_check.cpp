#include "core/json_check.h"

#include <cstdint>

#include "core/json.h"
#include "core/utf8.h"

namespace velora {

namespace {

enum class Verdict { Yes, No, Unsure };

class Checker {
 public:
  explicit Checker(std::string_view t)
      : p_(reinterpret_cast<const unsigned char*>(t.data())), end_(p_ + t.size()) {}

  Verdict run() {
    space();
    if (!value()) return verdict_;
    space();
    return p_ == end_ ? Verdict::Yes : Verdict::No;
  }

 private:
  static constexpr int kDepth = 64;

  bool fail(Verdict v) {
    verdict_ = v;
    return false;
  }
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size()) return fail(Verdict::No);
    if (std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) {
      return fail(Verdict::No);
    }
    p_ += word.size();
    return true;
  }

  bool value() {
    if (p_ == end_) return fail(Verdict::No);
    switch (*p_) {
      case '{':
        return object();
      case '[':
        return array();
      case '"':
        return string();
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  bool object() {
    if (++depth_ > kDepth) return fail(Verdict::Unsure);
    ++p_;
    space();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      if (p_ == end_ || *p_ != '"') return fail(Verdict::No);
      if (!string()) return false;
      space();
      if (p_ == end_ || *p_ != ':') return fail(Verdict::No);
      ++p_;
      space();
      if (!value()) return false;
      space();
      if (p_ == end_) return fail(Verdict::No);
      if (*p_ == ',') {
        ++p_;
        space();
        continue;
      }
      if (*p_ != '}') return fail(Verdict::No);
      ++p_;
      --depth_;
      return true;
    }
  }

  bool array() {
    if (++depth_ > kDepth) return fail(Verdict::Unsure);
    ++p_;
    space();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      --depth_;
      return true;
    }
    for (;;) {
      if (!value()) return false;
      space();
      if (p_ == end_) return fail(Verdict::No);
      if (*p_ == ',') {
        ++p_;
        space();
        continue;
      }
      if (*p_ != ']') return fail(Verdict::No);
      ++p_;
      --depth_;
      return true;
    }
  }

  static int hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Four hex digits after "\u"; -1 when they are not.
  int code_unit() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex(p_[k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    p_ += 4;
    return v;
  }
  // One character of two to four bytes, well formed.
  bool wide() {
    const Utf8 u = decode_utf8(p_, end_);
    if (!u.valid) return false;
    p_ += u.len;
    return true;
  }

  bool string() {
    ++p_;  // the opening quote
    for (;;) {
      // Plain ASCII runs are the bulk of every document.
      while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      if (p_ == end_) return fail(Verdict::No);
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return fail(Verdict::No);
      if (c >= 0x80) {
        if (!wide()) return fail(Verdict::No);
        continue;
      }
      ++p_;  // the backslash
      if (p_ == end_) return fail(Verdict::No);
      const unsigned char e = *p_++;
      switch (e) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u': {
          const int u = code_unit();
          if (u < 0) return fail(Verdict::No);
          if (u >= 0xDC00 && u <= 0xDFFF) return fail(Verdict::No);
          if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate must be followed at once by an escaped low one.
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail(Verdict::No);
            p_ += 2;
            const int low = code_unit();
            if (low < 0xDC00 || low > 0xDFFF) return fail(Verdict::No);
          }
          break;
        }
        default:
          return fail(Verdict::No);
      }
    }
  }

  static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // The grammar's number. Only short ones are decided here: their value is always finite, so
  // the library takes them; longer ones it may refuse as out of range.
  bool number() {
    const unsigned char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !digit(*p_)) return fail(Verdict::No);
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !digit(*p_)) return fail(Verdict::No);
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return fail(Verdict::No);
      const unsigned char* exp = p_;
      while (p_ < end_ && digit(*p_)) ++p_;
      // With 40 characters at most before it, an exponent of two digits keeps any value
      // well inside a double's range.
      if (p_ - exp > 2 || exp - start > 40) return fail(Verdict::Unsure);
    }
    if (p_ - start > 40) return fail(Verdict::Unsure);
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  int depth_ = 0;
  Verdict verdict_ = Verdict::No;
};

}  // namespace

bool is_json(std::string_view text) {
  const Verdict v = Checker(text).run();
  if (v == Verdict::Yes) return true;
  // Refusals are rare in stored documents, and the library has the last word on them.
  return SortedJson::accept(text);
}

}  // namespace velora
