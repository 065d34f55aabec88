#include "scheduler/timeline_cell.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

namespace velora {

namespace {

enum class Key { None, From, To, Pinned };
enum class Value { Int, True, Other };

Key key_of(std::string_view k) {
  if (k == "from") return Key::From;
  if (k == "to") return Key::To;
  if (k == "pinned") return Key::Pinned;
  return Key::None;
}

// A top-level member's value replaces what its key held.
void take(TimelineDates& out, Key key, Value v, int64_t n) {
  switch (key) {
    case Key::From:
      out.from = v == Value::Int ? std::optional<int64_t>(n) : std::nullopt;
      break;
    case Key::To:
      out.to = v == Value::Int ? std::optional<int64_t>(n) : std::nullopt;
      break;
    case Key::Pinned:
      out.pinned = v == Value::True;
      break;
    case Key::None:
      break;
  }
}

// The flat form: one object of plain strings (no escapes, ASCII only), 64-bit integers,
// booleans and nulls, with no white space. Answers nullopt for anything else, which the full reader
// takes.
std::optional<TimelineDates> scan_flat(std::string_view s) {
  size_t i = 0;
  auto at = [&](char c) { return i < s.size() && s[i] == c; };
  // A plain string from its opening quote; nullopt when it needs the full reader.
  auto plain_string = [&]() -> std::optional<std::string_view> {
    if (!at('"')) return std::nullopt;
    const size_t start = ++i;
    while (i < s.size()) {
      const auto u = static_cast<unsigned char>(s[i]);
      if (u == '"') return s.substr(start, i++ - start);
      if (u == '\\' || u < 0x20 || u >= 0x80) return std::nullopt;
      ++i;
    }
    return std::nullopt;
  };
  auto digits = [&]() {
    const size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };

  TimelineDates out;
  out.object = true;
  if (!at('{')) return std::nullopt;
  ++i;
  if (at('}')) return ++i == s.size() ? std::optional(out) : std::nullopt;
  for (;;) {
    const auto k = plain_string();
    if (!k || !at(':')) return std::nullopt;
    ++i;
    const Key key = key_of(*k);
    Value v = Value::Other;
    int64_t n = 0;
    if (at('"')) {
      if (!plain_string()) return std::nullopt;
    } else if (s.substr(i, 4) == "true") {
      i += 4;
      v = Value::True;
    } else if (s.substr(i, 5) == "false") {
      i += 5;
    } else if (s.substr(i, 4) == "null") {
      i += 4;
    } else {
      // A whole number within 64 bits: -?(0|[1-9][0-9]*). Fractions, exponents and longer
      // integers (which may not even fit a double) are left to the full reader.
      const size_t start = i;
      if (at('-')) ++i;
      if (at('0')) {
        ++i;
      } else if (digits() == 0) {
        return std::nullopt;
      }
      if (at('.') || at('e') || at('E')) return std::nullopt;
      const auto r = std::from_chars(s.data() + start, s.data() + i, n);
      if (r.ec != std::errc() || r.ptr != s.data() + i) return std::nullopt;
      v = Value::Int;
    }
    take(out, key, v, n);
    if (at(',')) {
      ++i;
      continue;
    }
    if (!at('}')) return std::nullopt;
    return ++i == s.size() ? std::optional(out) : std::nullopt;
  }
}

// Any JSON text, through the full reader's event interface (no document is built).
class Reader : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  bool null() override { return value(Value::Other); }
  bool boolean(bool v) override { return value(v ? Value::True : Value::Other); }
  bool number_integer(number_integer_t v) override { return value(Value::Int, v); }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<uint64_t>(INT64_MAX)) return value(Value::Other);
    return value(Value::Int, static_cast<int64_t>(v));
  }
  bool number_float(number_float_t, const string_t&) override { return value(Value::Other); }
  bool string(string_t&) override { return value(Value::Other); }
  bool binary(binary_t&) override { return value(Value::Other); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) out.object = true;
    value(Value::Other);
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    value(Value::Other);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) key_ = key_of(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  TimelineDates out;

 private:
  bool value(Value v, int64_t n = 0) {
    if (depth_ == 1) take(out, key_, v, n);
    return true;
  }

  int depth_ = 0;
  Key key_ = Key::None;
};

}  // namespace

TimelineDates read_timeline_dates(std::string_view text) {
  if (auto flat = scan_flat(text)) return *flat;
  Reader r;
  if (!nlohmann::ordered_json::sax_parse(text, &r)) return {};
  return r.out;
}

}  // namespace velora
