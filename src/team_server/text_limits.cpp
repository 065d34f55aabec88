/*
 * Checks that each text in a command's arguments fits the limit of the key it sits under. A table
 * maps known field names to a short, code or name limit and a label, and every other key gets the
 * long limit. check walks the JSON recursively, and the first text over its limit throws a 400.
 * The 400's sentence names the field and the limit, written with thousands separators.
 */
#include "team_server/text_limits.h"

#include <array>
#include <string>

#include "team_server/messages.h"
#include "team_server/router.h"
#include "team_server/users.h"

namespace velora::team {

namespace {

struct Field {
  std::string_view key;
  TextLimit limit;
};

constexpr size_t kCode = 16;
constexpr size_t kShort = 64;
constexpr size_t kName = 500;
// Room for a long note or a column's settings, far below what a request may carry.
constexpr TextLimit kOtherText{200'000, "text"};

// text_limit searches this table in order; a key that is not listed falls to kOtherText.
constexpr std::array<Field, 20> kFields = {{
    {"currency", {kCode, "currency"}},
    {"color", {kShort, "colour"}},
    {"icon", {kShort, "icon"}},
    {"tz", {kShort, "time zone"}},
    {"kind", {kShort, "kind"}},
    {"type", {kShort, "type"}},
    {"status", {kShort, "status"}},
    {"impact", {kShort, "impact"}},
    {"likelihood", {kShort, "likelihood"}},
    {"repeat", {kShort, "repeat rule"}},
    {"name", {kName, "name"}},
    {"title", {kName, "title"}},
    {"label", {kName, "label"}},
    {"email", {kName, "e-mail address"}},
    {"phone", {kName, "phone number"}},
    {"company", {kName, "company"}},
    {"role", {kName, "role"}},
    {"owner", {kName, "owner"}},
    {"author", {kName, "author"}},
    {"location", {kName, "location"}},
}};

// 200000 as 200,000.
std::string with_thousands(size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: for 200000 that
    // is before index 3, giving 200,000.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void check(const Json& v, std::string_view key) {
  if (v.is_string()) {
    check_text_length(v.get_ref<const std::string&>(), key);
  } else if (v.is_object()) {
    // An object's members are checked under their own keys, so the innermost key decides the
    // limit.
    for (const auto& [k, member] : v.items()) check(member, k);
  } else if (v.is_array()) {
    // Array elements keep the array's key, so each entry of a list under "name" gets the name
    // limit.
    for (const Json& element : v) check(element, key);
  }
}

}  // namespace

TextLimit text_limit(std::string_view key) {
  for (const Field& f : kFields) {
    if (f.key == key) return f.limit;
  }
  return kOtherText;
}

void check_text_length(std::string_view text, std::string_view key) {
  const TextLimit limit = text_limit(key);
  // No more bytes than the limit is no more characters either.
  if (text.size() <= limit.chars || utf8_length(text) <= limit.chars) return;
  throw HttpError{
      400, msg::fill(msg::fill(msg::kTextTooLong, limit.label), with_thousands(limit.chars))};
}

// Starts with an empty key, so a bare string at the top level gets the long limit.
void check_text_lengths(const Json& args) { check(args, ""); }

}  // namespace velora::team
