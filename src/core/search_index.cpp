#include "core/search_index.h"

#include <string>

namespace velora {

void drop_search_row(Conn& c, std::string_view item_id) {
  try {
    c.execute("DELETE FROM search WHERE rowid = (SELECT rowid FROM items WHERE id = ?1)", item_id);
  } catch (const Error&) {
  }
}

void refresh_search_index(Conn& c, std::string_view item_id) {
  drop_search_row(c, item_id);
  int64_t rowid = 0;
  std::string board_id, name;
  try {
    Stmt st =
        c.prepare("SELECT rowid, board_id, name FROM items WHERE id = ?1 AND deleted_at IS NULL");
    st.bind(1, item_id);
    if (!st.step()) return;
    rowid = st.i64(0);
    board_id = st.text(1);
    name = st.text(2);
  } catch (const Error&) {
    return;
  }
  std::string blob;
  try {
    Stmt st = c.prepare("SELECT value FROM cells WHERE item_id = ?1");
    st.bind(1, item_id);
    for_each_row(st, [&](Stmt& row) {
      blob += row.text(0);
      blob += ' ';
    });
  } catch (const Error&) {
  }
  try {
    c.execute(
        "INSERT INTO search(rowid, item_id, board_id, name, blob) VALUES (?1, ?2, ?3, ?4, ?5)",
        rowid, item_id, board_id, name, blob);
  } catch (const Error&) {
  }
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
  for (const auto& id : ids) refresh_search_index(c, id);
  c.exec("PRAGMA user_version = 1");
  tx.commit();
}

}  // namespace velora
