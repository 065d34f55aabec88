// Readers of one field of a row from an archive or backup: a missing field, or one of the
// wrong type, reads as the default, so a damaged file never throws half-way through a copy.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velora::files::rows {

inline const Json& member(const Json& row, std::string_view key) {
  static const Json kMissing;
  if (!row.is_object()) return kMissing;
  const auto it = row.find(key);
  return it == row.end() ? kMissing : *it;
}

inline std::string text_or(const Json& row, std::string_view key, std::string_view def) {
  const Json& v = member(row, key);
  return v.is_string() ? v.get<std::string>() : std::string(def);
}

inline std::optional<std::string> opt_text(const Json& row, std::string_view key) {
  const Json& v = member(row, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

inline double number_or(const Json& row, std::string_view key, double def) {
  const Json& v = member(row, key);
  return v.is_number() ? v.get<double>() : def;
}

inline std::optional<int64_t> integer(const Json& row, std::string_view key) {
  const Json& v = member(row, key);
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned() &&
      v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(v.get<uint64_t>());
  }
  return std::nullopt;
}

inline const Json& list(const Json& x, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json& v = member(x, key);
  return v.is_array() ? v : kEmpty;
}

}  // namespace velora::files::rows
