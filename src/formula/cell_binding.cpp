#include "formula/cell_binding.h"

#include <charconv>

#include "core/json.h"
#include "formula/value.h"

namespace velora::formula {

namespace {

// A JSON number as the whole text, read without building a tree; nullopt for anything else.
std::optional<double> plain_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i == s.size() || !is_digit(s[i])) return std::nullopt;
  if (s[i] == '0') {
    ++i;
  } else {
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  if (i < s.size() && s[i] == '.') {
    if (++i == s.size() || !is_digit(s[i])) return std::nullopt;
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    if (++i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size() || !is_digit(s[i])) return std::nullopt;
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A JSON string of plain ASCII with no escapes, as the whole text.
std::optional<std::string_view> plain_string(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') return std::nullopt;
  }
  return s;
}

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The cell shapes that bind to one member (status, rating, date, checkbox) read from a flat
// object without building a tree. nullopt sends the text to the JSON reader: nested values,
// escapes, characters past ASCII, repeated keys, or an object that binds as its JSON text.
std::optional<FormulaValue> flat_object(std::string_view s) {
  struct Member {
    std::string_view key, value;
  };
  Member members[8];
  size_t count = 0;
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && json_space(s[i])) ++i;
  };
  auto string_at = [&]() -> std::optional<std::string_view> {
    const size_t start = i;
    if (i >= s.size() || s[i] != '"') return std::nullopt;
    ++i;
    while (i < s.size() && s[i] != '"') {
      const auto u = static_cast<unsigned char>(s[i]);
      if (u < 0x20 || u >= 0x80 || s[i] == '\\') return std::nullopt;
      ++i;
    }
    if (i >= s.size()) return std::nullopt;
    ++i;
    return s.substr(start, i - start);
  };
  skip();
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  ++i;
  skip();
  if (i < s.size() && s[i] == '}') return std::nullopt;
  for (;;) {
    auto key = string_at();
    if (!key) return std::nullopt;
    skip();
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    skip();
    const size_t start = i;
    if (i < s.size() && s[i] == '"') {
      if (!string_at()) return std::nullopt;
    } else {
      while (i < s.size() && !json_space(s[i]) && s[i] != ',' && s[i] != '}') {
        if (s[i] == '{' || s[i] == '[' || s[i] == '"') return std::nullopt;
        ++i;
      }
    }
    if (count == std::size(members)) return std::nullopt;
    members[count++] = {key->substr(1, key->size() - 2), s.substr(start, i - start)};
    skip();
    if (i < s.size() && s[i] == ',') {
      ++i;
      skip();
      continue;
    }
    if (i < s.size() && s[i] == '}') break;
    return std::nullopt;
  }
  ++i;
  skip();
  if (i != s.size()) return std::nullopt;
  for (size_t a = 0; a < count; ++a) {
    for (size_t b = a + 1; b < count; ++b) {
      if (members[a].key == members[b].key) return std::nullopt;
    }
  }
  auto member = [&](std::string_view key) -> std::optional<std::string_view> {
    for (size_t k = 0; k < count; ++k) {
      if (members[k].key == key) return members[k].value;
    }
    return std::nullopt;
  };
  // Scalars other than strings must be valid JSON, as the reader would insist.
  for (size_t k = 0; k < count; ++k) {
    const std::string_view v = members[k].value;
    if (v.front() != '"' && v != "true" && v != "false" && v != "null" && !plain_number(v)) {
      return std::nullopt;
    }
  }
  if (auto t = member("text"); t && t->front() == '"') {
    return FormulaValue::text(std::string(t->substr(1, t->size() - 2)));
  }
  if (auto v = member("value")) {
    if (auto n = plain_number(*v)) return FormulaValue::number(*n);
  }
  if (auto d = member("date")) {
    if (auto n = plain_number(*d)) return FormulaValue::number(*n);
  }
  if (auto c = member("checked"); c && (*c == "true" || *c == "false")) {
    return FormulaValue::boolean(*c == "true");
  }
  return std::nullopt;
}

FormulaValue from_json(const SortedJson& j) {
  if (j.is_string()) return FormulaValue::text(j.get<std::string>());
  if (j.is_number()) return FormulaValue::number(j.get<double>());
  if (j.is_boolean()) return FormulaValue::boolean(j.get<bool>());
  if (!j.is_object()) return FormulaValue();
  if (auto it = j.find("text"); it != j.end() && it->is_string()) {
    return FormulaValue::text(it->get<std::string>());
  }
  if (auto it = j.find("value"); it != j.end() && it->is_number()) {
    return FormulaValue::number(it->get<double>());
  }
  if (auto it = j.find("date"); it != j.end() && it->is_number()) {
    return FormulaValue::number(it->get<double>());
  }
  if (auto it = j.find("checked"); it != j.end() && it->is_boolean()) {
    return FormulaValue::boolean(it->get<bool>());
  }
  return FormulaValue::text(dump(j));
}

}  // namespace

FormulaValue bind_cell(std::string_view s) {
  // Most cells are plain numbers and strings; those skip the JSON reader.
  if (auto n = plain_number(s)) return FormulaValue::number(*n);
  if (auto t = plain_string(s)) return FormulaValue::text(std::string(*t));
  if (auto v = flat_object(s)) return *v;
  // Deeper text would be written back by recursion; it reads as an empty cell.
  if (text_deeper_than(s, kMaxJsonDepth)) return FormulaValue();
  const SortedJson j = SortedJson::parse(s, nullptr, false);
  if (j.is_discarded()) return FormulaValue();
  return from_json(j);
}

}  // namespace velora::formula
