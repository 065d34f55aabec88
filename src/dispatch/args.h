#pragma once
// Argument readers: each reads one key of a command's JSON arguments by kind and refuses a
// missing or mistyped value with the dispatcher's exact text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace velora {

// One call may not hold the database for minutes, nor leave text behind that slows every
// later read: lists and short texts from outside are bounded.
inline constexpr size_t kMaxListEntries = 100'000;
inline constexpr size_t kMaxShortTextChars = 1'000;
// Project names share the front end's limit of item names, so a name fits wherever it is shown.
inline constexpr size_t kMaxProjectNameChars = 255;

// Characters (code points) of UTF-8 text; a stray byte counts as one.
size_t char_count(std::string_view text);

class ArgError : public Error {
 public:
  using Error::Error;
};

// How the JSON reader names a value it did not expect: "null", "string \"x\"", "map", ...
std::string describe_json(const Json& v);

class Args {
 public:
  Args(const Json& value, std::string_view command) : v_(value), cmd_(command) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  int64_t i64(std::string_view key) const;
  std::optional<int64_t> opt_i64(std::string_view key) const;
  double f64(std::string_view key) const;
  std::optional<double> opt_f64(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_bool(std::string_view key) const;
  // Any JSON value, null included; the key must be present.
  Json value(std::string_view key) const;
  // Any JSON value; null or no key means not given.
  std::optional<Json> opt_value(std::string_view key) const;
  // At most kMaxListEntries texts.
  std::vector<std::string> text_list(std::string_view key) const;

  // Text of at most kMaxShortTextChars characters: names and titles, and other short texts.
  std::string name(std::string_view key) const;
  std::optional<std::string> opt_name(std::string_view key) const;
  // A project's name: at most kMaxProjectNameChars characters.
  std::string project_name(std::string_view key) const;
  std::string short_text(std::string_view key) const;
  std::optional<std::string> opt_short_text(std::string_view key) const;
  // Refuses a list argument longer than kMaxListEntries.
  void check_list_size(const Json& list) const;

  // The value under `key`, or nullptr when absent (or when the arguments are not an object).
  const Json* find(std::string_view key) const;
  [[noreturn]] void missing(std::string_view key) const;
  // "invalid args `key` for command `cmd`: {reason}"
  [[noreturn]] void invalid(std::string_view key, std::string_view reason) const;
  [[noreturn]] void wrong_type(std::string_view key, const Json& found,
                               std::string_view expected) const;

  const Json& raw() const { return v_; }
  std::string_view command() const { return cmd_; }

 private:
  const Json& v_;
  std::string_view cmd_;
};

// Reads `v` as an i64; nullopt when it is not an integer in range.
std::optional<int64_t> json_i64(const Json& v);
// "invalid type: ..., expected ..." or "invalid value: ..., expected ..." for an i64 reader.
std::string i64_reason(const Json& v);

}  // namespace velora
