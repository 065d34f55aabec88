/*
 * Reads typed values out of a command's JSON arguments. Each reader looks the key up with `find`,
 * then turns absence or a wrong kind into an ArgError through `missing`, `invalid` or
 * `wrong_type`. The wording follows the JSON reader's own messages. The bounded readers then
 * refuse text, names and lists that exceed the limits in args.h with Error.
 */
#include "dispatch/args.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/messages.h"

namespace velora {

namespace {

// Whole numbers below 1e16 print with one decimal (3 → "3.0"); others print with 17 significant
// digits so the value reads back exactly (0.1 → "0.10000000000000001").
std::string float_text(double d) {
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e16) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", d);
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

}  // namespace

// Counts each byte that is not a continuation byte (10xxxxxx), so "é" (C3 A9) counts as one.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (char ch : text) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  }
  return n;
}

namespace {

std::string bounded(std::string text, std::string_view too_long) {
  // A text of at most kMaxShortTextChars bytes cannot hold more characters, so counting is only
  // done for longer ones; 1,500 bytes of two-byte letters is 750 characters and passes.
  if (text.size() > kMaxShortTextChars && char_count(text) > kMaxShortTextChars) {
    throw Error(std::string(too_long));
  }
  return text;
}

std::optional<std::string> bounded(std::optional<std::string> text, std::string_view too_long) {
  if (text) return bounded(std::move(*text), too_long);
  return text;
}

}  // namespace

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + dump(v);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::optional<int64_t> json_i64(const Json& v) {
  // The JSON library also reports unsigned values as integers, so these are excluded here and
  // range-checked below.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    // A value such as 2^63 does not fit and gives nullopt.
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(u);
    }
  }
  return std::nullopt;
}

std::string i64_reason(const Json& v) {
  // An unsigned value only fails when it is too large, so the message reports a bad value rather
  // than a bad type.
  if (v.is_number_unsigned()) return "invalid value: " + describe_json(v) + ", expected i64";
  return "invalid type: " + describe_json(v) + ", expected i64";
}

const Json* Args::find(std::string_view key) const {
  // Arguments that are not an object make every key absent, so required readers report the key as
  // missing.
  if (!v_.is_object()) return nullptr;
  auto it = v_.find(key);
  return it == v_.end() ? nullptr : &*it;
}

void Args::missing(std::string_view key) const {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + std::string(cmd_) +
                 "`: command " + std::string(cmd_) + " missing required key " + std::string(key));
}

void Args::invalid(std::string_view key, std::string_view reason) const {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + std::string(cmd_) +
                 "`: " + std::string(reason));
}

void Args::wrong_type(std::string_view key, const Json& found, std::string_view expected) const {
  invalid(key, "invalid type: " + describe_json(found) + ", expected " + std::string(expected));
}

std::string Args::text(std::string_view key) const {
  const Json* v = find(key);
  if (!v) missing(key);
  if (!v->is_string()) wrong_type(key, *v, "a string");
  return v->get<std::string>();
}

std::optional<std::string> Args::opt_text(std::string_view key) const {
  const Json* v = find(key);
  // Null counts as not given for optional readers, while `text` refuses null as "invalid type:
  // null".
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrong_type(key, *v, "a string");
  return v->get<std::string>();
}

int64_t Args::i64(std::string_view key) const {
  const Json* v = find(key);
  if (!v) missing(key);
  auto n = json_i64(*v);
  if (!n) invalid(key, i64_reason(*v));
  return *n;
}

std::optional<int64_t> Args::opt_i64(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  auto n = json_i64(*v);
  if (!n) invalid(key, i64_reason(*v));
  return n;
}

double Args::f64(std::string_view key) const {
  const Json* v = find(key);
  if (!v) missing(key);
  // Integers pass as well and are converted to double.
  if (!v->is_number()) wrong_type(key, *v, "f64");
  return v->get<double>();
}

std::optional<double> Args::opt_f64(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) wrong_type(key, *v, "f64");
  return v->get<double>();
}

bool Args::boolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v) missing(key);
  if (!v->is_boolean()) wrong_type(key, *v, "a boolean");
  return v->get<bool>();
}

std::optional<bool> Args::opt_bool(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) wrong_type(key, *v, "a boolean");
  return v->get<bool>();
}

Json Args::value(std::string_view key) const {
  const Json* v = find(key);
  if (!v) missing(key);
  return *v;
}

std::optional<Json> Args::opt_value(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

std::vector<std::string> Args::text_list(std::string_view key) const {
  const Json* v = find(key);
  if (!v) missing(key);
  if (!v->is_array()) wrong_type(key, *v, "a sequence");
  // The length is checked before reserving or reading elements, so an oversized list is refused
  // without allocating for it.
  check_list_size(*v);
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    // The message names the list's key but describes the offending element.
    if (!e.is_string()) wrong_type(key, e, "a string");
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::string Args::name(std::string_view key) const { return bounded(text(key), msg::kNameTooLong); }

std::optional<std::string> Args::opt_name(std::string_view key) const {
  return bounded(opt_text(key), msg::kNameTooLong);
}

std::string Args::project_name(std::string_view key) const {
  std::string out = text(key);
  // Throws Error, not ArgError, with the project-name message; the byte-size shortcut works as in
  // `bounded`.
  if (out.size() > kMaxProjectNameChars && char_count(out) > kMaxProjectNameChars) {
    throw Error(std::string(msg::kProjectNameTooLong));
  }
  return out;
}

std::string Args::short_text(std::string_view key) const {
  return bounded(text(key), msg::kTextTooLong);
}

std::optional<std::string> Args::opt_short_text(std::string_view key) const {
  return bounded(opt_text(key), msg::kTextTooLong);
}

void Args::check_list_size(const Json& list) const {
  // Anything other than an array passes, so callers check the kind themselves.
  if (list.is_array() && list.size() > kMaxListEntries) throw Error(std::string(msg::kListTooLong));
}

}  // namespace velora
