#pragma once
// Starting content for a new board. Every routine writes plain INSERTs on the caller's locked
// connection, with no transaction or audit row of its own, and throws Error with the first
// failing statement's text.
#include <memory>
#include <string>
#include <string_view>

#include "core/db.h"
#include "core/json.h"
#include "core/services.h"

namespace velora::seed {

// The eight default views, positions 0 to 7.
void seed_default_views(Conn& c, std::string_view board_id);
// Twelve columns, three phase groups, the default views and three sample rules; no items.
void seed_default_project(Conn& c, std::string_view board_id);
// "crm", "marketing", "sales" or "agile" (exact bytes); any other key is the default project.
// Adds the default views when the board still has none afterwards.
void seed_template(Conn& c, std::string_view board_id, std::string_view key);

}  // namespace velora::seed

namespace velora {

// The Seeder service over the routines above.
std::shared_ptr<Seeder> make_seeder();

}  // namespace velora
