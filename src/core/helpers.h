#pragma once
// Routines every handler shares; each uses the connection its caller already holds.
#include <optional>
#include <string>
#include <string_view>

#include "core/db.h"

namespace velora {

using OptText = std::optional<std::string_view>;

// Appends one activity-log row (actor "Me"); a failure is dropped.
void write_audit(Conn& c, OptText board_id, std::string_view entity, std::string_view entity_id,
                 std::string_view action, OptText field = std::nullopt,
                 OptText before = std::nullopt, OptText after = std::nullopt);

// The setting's value; "" for a missing key and for any failure.
std::string get_setting(Conn& c, std::string_view key);
// Inserts or replaces; throws Error with the database's text.
void set_setting(Conn& c, std::string_view key, std::string_view value);

// The board's stored name whatever its state; "Project" when there is none.
std::string board_name(Conn& c, std::string_view board_id);

}  // namespace velora
