#pragma once
// What the schedule reads of a stored timeline cell: `from`, `to` and `pinned` off the top
// level of its JSON text. A board's worth of cells is read on every schedule, so the common
// flat form is scanned directly; anything else goes through the full JSON reader.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velora {

struct TimelineDates {
  bool object = false;          // the text is a JSON object
  std::optional<int64_t> from;  // a JSON integer within 64 bits, else none
  std::optional<int64_t> to;
  bool pinned = false;  // the boolean true
  bool operator==(const TimelineDates&) const = default;
};

// Text that does not parse reads as no value at all; a repeated key counts by its last value.
TimelineDates read_timeline_dates(std::string_view text);

}  // namespace velora
