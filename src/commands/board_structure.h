#pragma once
// Removal of groups and columns, shared by their delete commands and by the undo of their
// creation, so that both keep what they remove in the activity log.
#include <optional>
#include <string_view>

#include "core/db.h"
#include "core/json.h"

namespace velora {

// Switches foreign-key enforcement off for its lifetime and always back on. SQLite ignores
// the switch inside a transaction, so open this before the transaction and let the
// transaction end first.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Conn& c);
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff();

 private:
  Conn& c_;
};

// Sends every item of the group to the recycle bin with one time, removes the group row
// while its items keep their group_id, and writes the "group"/"delete" entry holding the
// snapshot (none when the group row could not be read). Needs a ForeignKeysOff around the
// caller's transaction; throws Error with SQLite's text.
void recycle_group(Conn& c, std::string_view group_id);

// Removes the column (its cells go by the cascade) and writes the "column"/"delete" entry
// holding the snapshot with the cells (none when the column row could not be read).
void remove_column(Conn& c, std::string_view column_id);

// Parses a stored snapshot; text that does not parse fails with the JSON reader's message.
Json parse_snapshot(std::string_view text);

}  // namespace velora
