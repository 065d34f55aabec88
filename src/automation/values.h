#pragma once
// How rules read stored cell values: dates, loose equality, and the typed comparisons of
// conditions. Pure functions over JSON; no database.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velora::automation {

// Full Unicode lower-case of UTF-8 text; invalid UTF-8 has its ASCII letters folded only.
std::string lower_text(std::string_view text);

// Fills the first "{}" of a message with `value`.
std::string fill(std::string_view pattern, std::string_view value);

// Compact JSON text with object keys in ascending order.
std::string compact_text(const Json& v);

// A JSON integer that fits a signed 64-bit value.
std::optional<int64_t> json_int(const Json& v);

// A calendar date text (year-month-day or day-month-year, with hyphens or slashes) as the ms
// of that day's 00:00 UTC; a JSON integer as a time in ms. Anything else gives no date.
std::optional<int64_t> parse_date_text(const Json& v);
// A cell's date: of an object the first of `date`, `to`, `from` that gives one.
std::optional<int64_t> parse_cell_date(const Json& v);

// Equal, or equal by label id or text, or equal as trimmed case-folded text.
bool loose_json_eq(const Json& a, const Json& b);

// A JSON number as a double; anything else is 0.
double json_number(const Json& v);

// How a condition's column stores its values.
enum class ValueKind { Plain, Date, Checkbox };
ValueKind value_kind_of(std::string_view column_type);

// The calendar day (days since 1970-01-01) a date value names: a time in ms by its local day,
// a date text by the day written, the word "today" by `today`; objects by `date`, `to`, `from`.
std::optional<int64_t> day_of_value(const Json& v, int64_t today);
// A checkbox value in any stored shape: a boolean, {checked}, a number, a yes/no word or null.
std::optional<bool> bool_of_value(const Json& v);

struct ConditionInput {
  std::string_view op;
  const Json& current;             // the item's value in the condition's column
  const Json& expected;            // the condition's value
  const std::optional<Json>& old;  // the value before the change, when the event has one
  ValueKind kind = ValueKind::Plain;
  int64_t today = 0;  // local calendar day, for "today"
};
bool condition_passes(const ConditionInput& in);

}  // namespace velora::automation
