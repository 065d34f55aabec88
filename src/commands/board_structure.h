#pragma once
// Removal of groups and columns, shared by their delete commands and by the undo of their
// creation, so that both keep what they remove in the activity log.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.h"
#include "core/json.h"

namespace velora {

// Sends every item of the group to the recycle bin with one time and takes them out of the
// group, so that no row names a group that is gone; removes the group row and writes the
// "group"/"delete" entry holding the snapshot with the ids of those items (none when the
// group row could not be read). Throws Error with SQLite's text.
void recycle_group(Conn& c, std::string_view group_id);

// Brings the item and its direct children back from the recycle bin. A row brought back
// without a group (its group was deleted, or it never had one) goes into the board's first
// group, made as the default first group when the board has none; the item itself then goes
// after that group's last row. Answers the ids brought back.
std::vector<std::string> restore_item_rows(Conn& c, std::string_view item_id);

// Removes the column (its cells go by the cascade) and writes the "column"/"delete" entry
// holding the snapshot with the cells (none when the column row could not be read).
void remove_column(Conn& c, std::string_view column_id);

// Parses a stored snapshot; text that does not parse fails with the JSON reader's message.
Json parse_snapshot(std::string_view text);

}  // namespace velora
