#pragma once
#include <span>
#include <string_view>

#include "core/db.h"

namespace velora {

// Rewrites one item's row in `search` (keyed by the item's rowid): its name and the stored
// text of each cell followed by a space. A missing or recycled item keeps no row. Never fails.
void refresh_search_index(Conn& c, std::string_view item_id);

// The same for many items, with the statements prepared once: a long write refreshes each
// item it touched once, after all its cells are written.
void refresh_search_rows(Conn& c, std::span<const std::string_view> item_ids);

// Removes one item's row. Never fails.
void drop_search_row(Conn& c, std::string_view item_id);

// Rebuilds the whole index once when it still holds rows of the older text-keyed form.
void upgrade_search_index(Conn& c);

}  // namespace velora
