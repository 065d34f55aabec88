#pragma once
// JSON types used across the backend. `Json` keeps insertion order and is what records and
// command results are built with; `SortedJson` orders keys bytewise and serves maps and the
// canonical stored form.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velora {

using Json = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// Compact text; invalid UTF-8 from stored rows is replaced rather than thrown on.
std::string dump(const Json& j);
std::string dump(const SortedJson& j);

// Compact text with the keys of every object in byte order: how the backend stores JSON.
std::string canonical(const Json& j);

// Stored JSON text that does not parse reads as null.
Json parse_or_null(std::string_view text);

// A map assembled by the backend, written with its keys in byte order.
Json sorted(const SortedJson& j);

}  // namespace velora
