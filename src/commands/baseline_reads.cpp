#include "commands/baseline_reads.h"

#include <algorithm>

#include "core/helpers.h"

namespace velora {

namespace {

// Text of a column, or nullopt when it holds anything else.
std::optional<std::string_view> text_view(const Stmt& st, int col) {
  if (sqlite3_column_type(st.raw(), col) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
  return std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st.raw(), col)));
}

// Steps every row; an unreadable row (Error while reading) is skipped, a failing step throws.
template <class F>
void each_row(Stmt& st, F&& row) {
  while (st.step()) {
    try {
      row(st);
    } catch (const Error&) {
    }
  }
}

}  // namespace

void for_each_live_item(Conn& c, const std::string& board_id, TextArena* keep,
                        const std::function<void(const LiveItemView&)>& f) {
  // A left join keeps the items as the outer loop, so each item's rows come together, and
  // its cells in key order.
  Stmt st = c.prepare(
      "SELECT i.id, i.name, ce.column_id, ce.value FROM items i\n"
      "LEFT JOIN cells ce ON ce.item_id=i.id\n"
      "WHERE i.board_id=?1 AND i.deleted_at IS NULL");
  st.bind(1, board_id);
  std::string_view id, name;
  bool have = false;
  // Without an arena, the current item's texts are kept in reused buffers.
  std::string id_buf, name_buf;
  std::vector<std::pair<std::string, std::string>> texts;
  size_t used = 0;
  StoredCells cells;
  const auto by_column = [](const auto& a, const auto& b) { return a.first < b.first; };
  auto flush = [&] {
    if (!have) return;
    if (!keep) {
      for (size_t k = 0; k < used; ++k) cells.emplace_back(texts[k].first, texts[k].second);
    }
    if (!std::is_sorted(cells.begin(), cells.end(), by_column)) {
      std::sort(cells.begin(), cells.end(), by_column);
    }
    f(LiveItemView{id, name, cells});
    have = false;
    used = 0;
    cells.clear();
  };
  while (st.step()) {
    const auto row_id = text_view(st, 0);
    const auto row_name = text_view(st, 1);
    if (!row_id || !row_name) continue;
    if (!have || *row_id != id) {
      flush();
      if (keep) {
        id = keep->keep(*row_id);
        name = keep->keep(*row_name);
      } else {
        id = id_buf.assign(*row_id);
        name = name_buf.assign(*row_name);
      }
      have = true;
    }
    const auto column = text_view(st, 2);
    const auto value = text_view(st, 3);
    if (!column || !value) continue;
    // Most stored values open with a printable character; only the rest need trimming.
    const auto first = static_cast<unsigned char>(value->empty() ? ' ' : (*value)[0]);
    if ((first <= 0x20 || first >= 0x80) && trim_unicode(*value).empty()) continue;
    if (keep) {
      cells.emplace_back(keep->keep(*column), keep->keep(*value));
      continue;
    }
    if (used == texts.size()) texts.emplace_back();
    texts[used].first.assign(*column);
    texts[used].second.assign(*value);
    ++used;
  }
  flush();
}

const std::string_view* stored_value(const StoredCells* cells, std::string_view column_id) {
  if (!cells) return nullptr;
  for (const auto& [column, value] : *cells) {
    if (column == column_id) return &value;
  }
  return nullptr;
}

std::optional<std::string> first_column_of_type(Conn& c, const std::string& board_id,
                                                const char* type) {
  return try_scalar<std::string>(
      c, "SELECT id FROM columns_ WHERE board_id=?1 AND type=?2 ORDER BY pos LIMIT 1", board_id,
      std::string_view(type));
}

PeopleNames read_people_names(Conn& c) {
  Stmt st = c.prepare("SELECT id,name FROM people");
  PeopleNames out;
  each_row(st, [&](Stmt& s) { out.emplace(s.text(0), s.text(1)); });
  return out;
}

}  // namespace velora
