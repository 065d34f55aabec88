#include "core/search_index.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace velora {

void drop_search_row(Conn& c, std::string_view item_id) {
  try {
    c.execute("DELETE FROM search WHERE rowid = (SELECT rowid FROM items WHERE id = ?1)", item_id);
  } catch (const Error&) {
  }
}

namespace {

// From this many items on, a refresh writes more to the full-text index than its pending
// buffer holds at the default size (about 3 kB of an item's old and new words against 1 MB).
constexpr size_t kLongRefresh = 512;

// The engine's settings that a long refresh changes, with the engine's defaults.
struct IndexSetting {
  const char* key;
  int64_t during;
  int64_t fallback;
};
constexpr IndexSetting kLongRefreshSettings[] = {
    // Written out in 16 MB pieces instead of 1 MB ones.
    {"hashsize", int64_t{16} << 20, int64_t{1} << 20},
    // No merges while writing. At the default, every piece written out started merges into
    // the segments already there, work that grew with the whole index rather than with the
    // rows written (a board ten times larger merged 29 times as much). The new segments are merged
    // by later writes, as the engine merges any write's.
    {"automerge", 0, 4},
};

void set_index_setting(Conn& c, const char* key, int64_t value) {
  c.execute("INSERT INTO search(search, rank) VALUES (?1, ?2)", std::string_view(key), value);
}

// The settings of a long refresh, restored when it ends. The engine keeps them in its config
// table, so they only change inside the caller's transaction: no other connection sees them,
// and the table ends as it was (a key it did not hold is removed again).
class LongRefreshSettings {
 public:
  explicit LongRefreshSettings(Conn& c) : c_(c) {
    if (!c.in_transaction()) return;
    try {
      Stmt st = c.prepare("SELECT v FROM search_config WHERE k = ?1");
      for (size_t i = 0; i < std::size(kLongRefreshSettings); ++i) {
        st.bind(1, kLongRefreshSettings[i].key);
        if (st.step()) saved_[i] = st.i64(0);  // throws for another kind: nothing changed
        sqlite3_reset(st.raw());
      }
    } catch (const Error&) {
      return;
    }
    for (const IndexSetting& s : kLongRefreshSettings) {
      try {
        set_index_setting(c, s.key, s.during);
      } catch (const Error&) {
        break;
      }
      ++changed_;
    }
  }
  LongRefreshSettings(const LongRefreshSettings&) = delete;
  LongRefreshSettings& operator=(const LongRefreshSettings&) = delete;

  ~LongRefreshSettings() {
    for (size_t i = 0; i < changed_; ++i) {
      const IndexSetting& s = kLongRefreshSettings[i];
      const int64_t value = saved_[i].value_or(s.fallback);
      try {
        set_index_setting(c_, s.key, value);
      } catch (const Error&) {
        // At least the stored value is right for the next connection.
        try {
          c_.execute("REPLACE INTO search_config(k, v) VALUES (?1, ?2)", std::string_view(s.key),
                     value);
        } catch (const Error&) {
        }
      }
      if (saved_[i]) continue;
      try {
        c_.execute("DELETE FROM search_config WHERE k = ?1", std::string_view(s.key));
      } catch (const Error&) {
      }
    }
  }

 private:
  Conn& c_;
  std::optional<int64_t> saved_[std::size(kLongRefreshSettings)];
  size_t changed_ = 0;
};

}  // namespace

SearchRowsRefresh::SearchRowsRefresh(Conn& c, std::span<const std::string_view> item_ids) : c_(c) {
  // The old row goes whenever the item exists; a new one only for a live item whose texts can
  // be read.
  try {
    Stmt item =
        c.prepare("SELECT rowid, board_id, name, deleted_at IS NULL FROM items WHERE id = ?1");
    items_.reserve(item_ids.size());
    for (size_t at = 0; at < item_ids.size(); ++at) {
      try {
        item.bind(1, item_ids[at]);
        if (item.step()) {
          Item& it = items_.emplace_back(Item{item.i64(0), at, item_ids[at], {}, {}});
          if (item.i64(3) != 0) {
            it.board_id = item.text(1);
            it.name = item.text(2);
            it.write = true;
          }
        }
      } catch (const Error&) {
      }
      sqlite3_reset(item.raw());
    }
  } catch (const Error&) {
    items_.clear();
  }
  // In rowid order: the engine writes its pending words out as a new segment whenever a row
  // comes at or below the last one written, so any other order (board order once items were
  // moved) made a segment, and its merges, for nearly every item.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const Item& a, const Item& b) { return a.rowid < b.rowid; });
}

void SearchRowsRefresh::run(const std::vector<bool>& chosen) {
  // Each chosen item once; its old row dropped by rowid, its new row written from its cells in
  // key order, with the statements prepared once.
  std::vector<const Item*> rows;
  rows.reserve(items_.size());
  for (const Item& it : items_) {
    if (it.at >= chosen.size() || !chosen[it.at]) continue;
    if (!rows.empty() && rows.back()->rowid == it.rowid) continue;
    rows.push_back(&it);
  }
  if (rows.empty()) return;
  Stmt drop, cells, insert;
  try {
    drop = c_.prepare("DELETE FROM search WHERE rowid = ?1");
    cells = c_.prepare("SELECT value FROM cells WHERE item_id = ?1");
    insert = c_.prepare(
        "INSERT INTO search(rowid, item_id, board_id, name, blob) VALUES (?1, ?2, ?3, ?4, ?5)");
  } catch (const Error&) {
    return;
  }
  std::optional<LongRefreshSettings> settings;
  if (rows.size() >= kLongRefresh) settings.emplace(c_);
  std::string blob;
  for (const Item* it : rows) {
    try {
      drop.bind(1, it->rowid).run();
    } catch (const Error&) {
    }
    sqlite3_reset(drop.raw());
    if (!it->write) continue;
    blob.clear();
    try {
      cells.bind(1, it->id);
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
      insert.bind_all(it->rowid, it->id, it->board_id, it->name, blob).run();
    } catch (const Error&) {
    }
    sqlite3_reset(insert.raw());
  }
}

void refresh_search_rows(Conn& c, std::span<const std::string_view> item_ids) {
  SearchRowsRefresh(c, item_ids).run(std::vector<bool>(item_ids.size(), true));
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
