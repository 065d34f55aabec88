#pragma once
// JSON types used across the backend. `Json` keeps insertion order and is what records and
// command results are built with; `SortedJson` orders keys bytewise and serves maps and the
// canonical stored form.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

using Json = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// Copying, comparing and writing a value recurse once per level, so nothing deeper than this
// is let in from outside or from storage: arrays and objects nested at most this many levels.
inline constexpr size_t kMaxJsonDepth = 256;

// Compact text; invalid UTF-8 from stored rows is replaced rather than thrown on.
std::string dump(const Json& j);
std::string dump(const SortedJson& j);

// Compact text with the keys of every object in byte order: how the backend stores JSON.
std::string canonical(const Json& j);

// Stored JSON text that does not parse, or is nested deeper than kMaxJsonDepth, reads as null.
Json parse_or_null(std::string_view text);
// The same rule, with nullopt for text that is refused.
std::optional<Json> parse_bounded(std::string_view text);

// JSON text from outside (a host's command arguments): the value, or the sentence that
// refuses it when it is not JSON or nests arrays and objects deeper than `max_depth`.
struct ParsedInput {
  Json value;
  std::string error;
  bool ok() const { return error.empty(); }
};
ParsedInput parse_input(std::string_view text, size_t max_depth = kMaxJsonDepth);

// Whether the text nests arrays and objects more than `max_depth` levels, scanned without
// recursion (brackets inside strings do not count).
bool text_deeper_than(std::string_view text, size_t max_depth);
// The same for a value already built: a scalar is 0 levels deep, `[]` one.
bool value_deeper_than(const Json& value, size_t max_depth);

// A map assembled by the backend, written with its keys in byte order.
Json sorted(const SortedJson& j);

}  // namespace velora
