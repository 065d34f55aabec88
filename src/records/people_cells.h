#pragma once
// Unassigning a person from a people cell's stored value.
#include <optional>
#include <string>
#include <string_view>

namespace velora::records {

// The stored value with every string equal to `person_id` removed from its `ids` list, as
// compact JSON with keys in byte order; nullopt when the value is not an object with an `ids`
// list naming the person (text that does not parse included), so the cell stays untouched.
std::optional<std::string> without_person(std::string_view value, std::string_view person_id);

}  // namespace velora::records
