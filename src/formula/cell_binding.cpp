#include "formula/cell_binding.h"

#include <charconv>

#include "core/json.h"

namespace velora::formula {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
  const SortedJson j = SortedJson::parse(s, nullptr, false);
  if (j.is_discarded()) return FormulaValue();
  return from_json(j);
}

}  // namespace velora::formula
