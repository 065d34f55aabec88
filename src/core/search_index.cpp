#include "core/search_index.h"

#include <string>
#include <vector>

namespace velora {

void drop_search_row(Conn& c, std::string_view item_id) {
  try {
    c.execute("DELETE FROM search WHERE rowid = (SELECT rowid FROM items WHERE id = ?1)", item_id);
  } catch (const Error&) {
  }
}

void refresh_search_rows(Conn& c, std::span<const std::string_view> item_ids) {
  // Prepared once for the whole list; each item is looked up once, its old row dropped by
  // rowid, and its new row written from its cells in key order.
  Stmt item, drop, cells, insert;
  try {
    item = c.prepare("SELECT rowid, board_id, name, deleted_at IS NULL FROM items WHERE id = ?1");
    drop = c.prepare("DELETE FROM search WHERE rowid = ?1");
    cells = c.prepare("SELECT value FROM cells WHERE item_id = ?1");
    insert = c.prepare(
        "INSERT INTO search(rowid, item_id, board_id, name, blob) VALUES (?1, ?2, ?3, ?4, ?5)");
  } catch (const Error&) {
    return;
  }
  std::string board_id, name, blob;
  for (const std::string_view item_id : item_ids) {
    // The old row goes whenever the item exists; a new one only for a live item whose texts
    // can be read.
    bool write = false;
    try {
      item.bind(1, item_id);
      if (item.step()) {
        try {
          drop.bind(1, item.i64(0)).run();
        } catch (const Error&) {
        }
        sqlite3_reset(drop.raw());
        if (item.i64(3) != 0) {
          board_id = item.text(1);
          name = item.text(2);
          write = true;
        }
      }
    } catch (const Error&) {
    }
    const int64_t rowid = write ? sqlite3_column_int64(item.raw(), 0) : 0;
    sqlite3_reset(item.raw());
    if (!write) continue;
    blob.clear();
    try {
      cells.bind(1, item_id);
      for_each_row(cells, [&](Stmt& row) {
        if (sqlite3_column_type(row.raw(), 0) != SQLITE_TEXT) row.text(0);  // throws: skipped
        blob.append(reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), 0)),
                    static_cast<size_t>(sqlite3_column_bytes(row.raw(), 0)));
        blob += ' ';
      });
    } catch (const Error&) {
    }
    sqlite3_reset(cells.raw());
    try {
      insert.bind_all(rowid, item_id, board_id, name, blob).run();
    } catch (const Error&) {
    }
    sqlite3_reset(insert.raw());
  }
}

void refresh_search_index(Conn& c, std::string_view item_id) {
  refresh_search_rows(c, std::span<const std::string_view>(&item_id, 1));
}

void upgrade_search_index(Conn& c) {
  // user_version 1: search rows carry their item's rowid.
  Stmt v = c.prepare("PRAGMA user_version");
  if (v.step() && v.i64(0) >= 1) return;
  v = Stmt();
  Tx tx(c);
  c.exec("DELETE FROM search");
  Stmt items = c.prepare("SELECT id FROM items WHERE deleted_at IS NULL");
  std::vector<std::string> ids;
  while (items.step()) ids.push_back(items.text(0));
  items = Stmt();
  const std::vector<std::string_view> views(ids.begin(), ids.end());
  refresh_search_rows(c, views);
  c.exec("PRAGMA user_version = 1");
  tx.commit();
}

}  // namespace velora
