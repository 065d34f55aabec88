// The start and end read out of a stored date-bearing cell.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/clock.h"
#include "core/json.h"
#include "core/local_time.h"
#include "insights/cell_text.h"
#include "insights/json_cursor.h"

namespace velora {

namespace {

// Digits, with an optional leading sign where allowed; all of `s` must be used.
template <class T>
std::optional<T> whole_number(std::string_view s, bool allow_sign) {
  size_t i = 0;
  if (allow_sign && !s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
  if (i == s.size() || s.find_first_not_of("0123456789", i) != std::string_view::npos) {
    return std::nullopt;
  }
  if (s[0] == '+') s.remove_prefix(1);
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The kind and value of one JSON value, as far as a date reading needs them.
struct Scalar {
  enum Kind { Absent, Text, Int, Uint, Float, Other };
  Scalar() = default;
  explicit Scalar(Kind k) : kind(k) {}
  Kind kind = Absent;
  std::string text;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  bool present() const { return kind != Absent; }
};

// A JSON number as a time: fractions truncated, out-of-range values clamped, and a magnitude
// below 1e11 taken as seconds.
std::optional<int64_t> time_of_number(const Scalar& v) {
  int64_t t = 0;
  if (v.kind == Scalar::Uint) {
    t = v.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
            ? std::numeric_limits<int64_t>::max()
            : static_cast<int64_t>(v.u);
  } else if (v.kind == Scalar::Int) {
    t = v.i;
  } else {
    if (!std::isfinite(v.d)) return std::nullopt;
    const double w = std::trunc(v.d);
    if (w >= 9223372036854775808.0) {
      t = std::numeric_limits<int64_t>::max();
    } else if (w < -9223372036854775808.0) {
      t = std::numeric_limits<int64_t>::min();
    } else {
      t = static_cast<int64_t>(w);
    }
  }
  if (t > -100'000'000'000 && t < 100'000'000'000) return t * 1000;
  return t;
}

bool is_text_or_number(const Scalar& v) {
  return v.kind == Scalar::Text || v.kind == Scalar::Int || v.kind == Scalar::Uint ||
         v.kind == Scalar::Float;
}

// A value read as text or as a JSON number by its kind; other kinds give nothing.
std::optional<int64_t> time_of(const Scalar& v) {
  if (v.kind == Scalar::Text) return parse_int_text(v.text);
  if (is_text_or_number(v)) return time_of_number(v);
  return std::nullopt;
}

// Reads the parts of a stored value that a date range can come from, without building the
// document: the value itself when it is not a container, the first two elements of a list,
// and the members from, start, date, to and end of an object.
class DateSax {
 public:
  enum Top { None, Value, List, Object } top = None;
  Scalar value;
  Scalar elements[2];
  int element_count = 0;
  enum Key { From, Start, Date, To, End, kKeys };
  Scalar members[kKeys];

  bool null() { return put(Scalar(Scalar::Other)); }
  bool boolean(bool) { return put(Scalar(Scalar::Other)); }
  bool number_integer(int64_t v) {
    Scalar s(Scalar::Int);
    s.i = v;
    return put(std::move(s));
  }
  bool number_unsigned(uint64_t v) {
    Scalar s(Scalar::Uint);
    s.u = v;
    return put(std::move(s));
  }
  bool number_float(double v, const std::string&) {
    Scalar s(Scalar::Float);
    s.d = v;
    return put(std::move(s));
  }
  bool string(std::string& v) {
    Scalar s(Scalar::Text);
    if (depth_ <= 1) s.text = std::move(v);
    return put(std::move(s));
  }
  bool binary(std::vector<std::uint8_t>&) { return put(Scalar(Scalar::Other)); }
  bool start_object(std::size_t) { return open(Object); }
  bool start_array(std::size_t) { return open(List); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    if (depth_ != 1) return true;
    static constexpr const char* kNames[kKeys] = {"from", "start", "date", "to", "end"};
    key_ = -1;
    for (int n = 0; n < kKeys; ++n) {
      if (k == kNames[n]) key_ = n;
    }
    return true;
  }
  template <class E>
  bool parse_error(std::size_t, const std::string&, const E&) {
    return false;
  }

 private:
  bool open(Top kind) {
    if (depth_ == 0) {
      top = kind;
    } else if (depth_ == 1) {
      put(Scalar(Scalar::Other));
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  // A value at the top or directly inside the top container; deeper ones are not needed.
  bool put(Scalar s) {
    if (depth_ == 0) {
      top = Value;
      value = std::move(s);
    } else if (depth_ == 1 && top == List) {
      if (element_count < 2) elements[element_count] = std::move(s);
      ++element_count;
    } else if (depth_ == 1 && top == Object && key_ >= 0) {
      members[key_] = std::move(s);  // a repeated key: the last one stands
    }
    return true;
  }

  int depth_ = 0;
  int key_ = -1;
};

using Members = Scalar[DateSax::kKeys];

std::optional<int64_t> first_time(const Members& m, DateSax::Key a, DateSax::Key b) {
  for (DateSax::Key k : {a, b}) {
    if (auto t = time_of(m[k])) return t;
  }
  return std::nullopt;
}

DateSpan span_of_object(const Members& m) {
  std::optional<int64_t> start = first_time(m, DateSax::From, DateSax::Start);
  if (!start && is_text_or_number(m[DateSax::Date])) start = time_of(m[DateSax::Date]);
  const std::optional<int64_t> end = first_time(m, DateSax::To, DateSax::End);
  return {start, end ? end : start};
}

// The common stored shape read by hand: a flat object whose members are integers within the
// signed 64-bit range, true, false, null or ASCII texts without escapes. False for anything
// else, which the parser then reads.
class QuickObject : JsonCursor {
 public:
  explicit QuickObject(std::string_view s) : JsonCursor(s) {}

  bool read(Members& out) {
    ws();
    if (!eat('{')) return false;
    ws();
    if (eat('}')) return at_end();
    for (;;) {
      std::string_view key;
      if (!plain_text(key)) return false;
      ws();
      if (!eat(':')) return false;
      ws();
      Scalar v;
      if (!value(v)) return false;
      static constexpr std::string_view kNames[DateSax::kKeys] = {"from", "start", "date", "to",
                                                                  "end"};
      for (int k = 0; k < DateSax::kKeys; ++k) {
        if (key == kNames[k]) out[k] = std::move(v);  // a repeated key: the last one stands
      }
      ws();
      if (eat(',')) {
        ws();
        continue;
      }
      return eat('}') && at_end();
    }
  }

 private:
  bool literal(std::string_view word) {
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  bool plain_text(std::string_view& out) {
    if (!eat('"')) return false;
    const size_t start = i_;
    for (; i_ < s_.size(); ++i_) {
      const auto u = static_cast<unsigned char>(s_[i_]);
      if (u == '"') {
        out = s_.substr(start, i_ - start);
        ++i_;
        return true;
      }
      if (u == '\\' || u < 0x20 || u >= 0x80) return false;
    }
    return false;
  }
  bool value(Scalar& v) {
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') {
      std::string_view text;
      if (!plain_text(text)) return false;
      v = Scalar(Scalar::Text);
      v.text = text;
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t start = i_;
      eat('-');
      const size_t digits = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == digits || (s_[digits] == '0' && i_ - digits > 1)) return false;
      if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) return false;
      v = Scalar(Scalar::Int);
      auto [p, ec] = std::from_chars(s_.data() + start, s_.data() + i_, v.i);
      return ec == std::errc() && p == s_.data() + i_;
    }
    v = Scalar(Scalar::Other);
    return literal("true") || literal("false") || literal("null");
  }
};

}  // namespace

std::optional<int64_t> parse_int_text(std::string_view s) {
  s = trim_unicode(s);
  if (s.empty()) return std::nullopt;
  if (auto n = whole_number<int64_t>(s, true)) return n;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const auto year = whole_number<int64_t>(s.substr(0, 4), true);
  const auto month = whole_number<int>(s.substr(5, 2), false);
  const auto day = whole_number<int>(s.substr(8, 2), false);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  return days_from_civil({*year, *month, *day}) * kDayMs;
}

DateSpan parse_date_range(std::string_view stored) {
  Members quick;
  if (QuickObject(stored).read(quick)) return span_of_object(quick);
  DateSax sax;
  if (!Json::sax_parse(stored, &sax)) {
    const auto t = parse_int_text(stored);
    return {t, t};
  }
  switch (sax.top) {
    case DateSax::Value: {
      const auto t = time_of(sax.value);
      return {t, t};
    }
    case DateSax::List: {
      if (sax.element_count == 0) return {};
      const auto start = time_of(sax.elements[0]);
      if (sax.element_count == 1) return {start, start};
      const auto end = time_of(sax.elements[1]);
      return {start, end ? end : start};
    }
    case DateSax::Object:
      return span_of_object(sax.members);
    default:
      return {};
  }
}

}  // namespace velora
