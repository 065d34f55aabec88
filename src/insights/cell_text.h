#pragma once
// The text a stored cell value shows as, the label text a baseline records for a status cell,
// and the start and end read out of a date-bearing cell. Pure: no database, never fails; input
// it does not recognise gives empty text or no time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"

namespace velora {

// Person id to name, over every person of the database.
using PeopleNames = std::unordered_map<std::string, std::string>;

struct DateSpan {
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  bool operator==(const DateSpan&) const = default;
};

// Removes leading and trailing Unicode white space from UTF-8 text.
std::string_view trim_unicode(std::string_view s);

// Display text of stored cell text: trimmed; text that is not JSON shows as it stands.
std::string cell_text_from_json(std::string_view stored, const PeopleNames& names);
// Display text of a parsed cell value.
std::string cell_display_text(const Json& v, const PeopleNames& names);
// The names of the text ids of a list, in order; "Unknown person" for an id with no name.
std::vector<std::string> names_for_ids(const Json& list, const PeopleNames& names);
// dd/mm/yyyy of the local date of an instant; empty when the date is out of range.
std::string format_date_dmy(int64_t ms);
// A number in plain notation: whole numbers in full, others in the shortest text that reads
// back as the same double.
std::string plain_number(double d);

// The text of a status cell as a baseline records it.
std::string label_text(std::string_view stored);

// Milliseconds from a decimal integer, or 00:00 UTC of a yyyy-mm-dd date.
std::optional<int64_t> parse_int_text(std::string_view s);
// Start and end of a stored timeline, date or plain time value.
DateSpan parse_date_range(std::string_view stored);

}  // namespace velora
