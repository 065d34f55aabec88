#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.h"

namespace velora {

// Rewrites one item's row in `search` (keyed by the item's rowid): its name and the stored
// text of each cell followed by a space. A missing or recycled item keeps no row. Never fails.
void refresh_search_index(Conn& c, std::string_view item_id);

// The same for many items, with the statements prepared once: a long write refreshes each
// item it touched once, after all its cells are written.
void refresh_search_rows(Conn& c, std::span<const std::string_view> item_ids);

// The same in two steps, for a write that knows its items before it writes their cells: the
// items are looked up first, while the write-ahead log holds few of the write's pages (every
// page read looks the log up first, at a cost that grows with it), and after the write only
// the rows of the items chosen are rewritten, in rowid order.
class SearchRowsRefresh {
 public:
  // The ids must outlive the refresh.
  SearchRowsRefresh(Conn& c, std::span<const std::string_view> item_ids);
  // Rewrites the rows of the items whose flag is set, flags by position in the ids.
  void run(const std::vector<bool>& chosen);

 private:
  struct Item {
    int64_t rowid;
    size_t at;
    std::string_view id;
    std::string board_id, name;
    bool write = false;
  };
  Conn& c_;
  std::vector<Item> items_;
};

// Removes one item's row. Never fails.
void drop_search_row(Conn& c, std::string_view item_id);

// Rebuilds the whole index once when it still holds rows of the older text-keyed form.
void upgrade_search_index(Conn& c);

}  // namespace velora
