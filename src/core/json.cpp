/*
 * Wraps the JSON library with the backend's rules: compact text that replaces bad UTF-8, a
 * key-sorted canonical form, and a depth check run before any parse. The text is scanned for
 * nesting without recursion first, so the library's recursive parser only sees text within
 * kMaxJsonDepth. Failures come back as nullopt, null or a user sentence, never as an exception.
 */
#include "core/json.h"

#include <utility>
#include <vector>

#include "core/messages.h"

namespace velora {

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump(const SortedJson& j) {
  return j.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

// Converting to SortedJson reorders the keys of every object, so equal values always give the same
// text.
std::string canonical(const Json& j) { return dump(SortedJson(j)); }

bool text_deeper_than(std::string_view text, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char ch : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (ch == '\\') {
        escaped = true;
      } else if (ch == '"') {
        in_string = false;
      }
      continue;
    }
    switch (ch) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        // A stray closer never takes the count below zero; malformed text is left for the parser
        // to refuse.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

bool value_deeper_than(const Json& value, size_t max_depth) {
  // Each entry is a container and its own depth.
  std::vector<std::pair<const Json*, size_t>> todo;
  // A scalar root pushes nothing and so counts as depth 0; for [[1]], the outer array is pushed at
  // 1 and the inner at 2, so a max_depth of 1 returns true.
  if (value.is_structured()) todo.emplace_back(&value, 1);
  while (!todo.empty()) {
    const auto [v, depth] = todo.back();
    todo.pop_back();
    if (depth > max_depth) return true;
    for (const Json& child : *v) {
      if (child.is_structured()) todo.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

std::optional<Json> parse_bounded(std::string_view text) {
  if (text_deeper_than(text, kMaxJsonDepth)) return std::nullopt;
  // With false as the third argument the library returns a discarded value instead of throwing on
  // text that does not parse.
  Json out = Json::parse(text, nullptr, false);
  if (out.is_discarded()) return std::nullopt;
  return out;
}

Json parse_or_null(std::string_view text) { return parse_bounded(text).value_or(nullptr); }

ParsedInput parse_input(std::string_view text, size_t max_depth) {
  ParsedInput out;
  if (text_deeper_than(text, max_depth)) {
    out.error = std::string(msg::kArgsTooDeep);
    return out;
  }
  out.value = Json::parse(text, nullptr, false);
  if (out.value.is_discarded()) {
    out.value = nullptr;
    out.error = std::string(msg::kArgsNotJson);
  }
  return out;
}

Json sorted(const SortedJson& j) { return Json(j); }

}  // namespace velora
