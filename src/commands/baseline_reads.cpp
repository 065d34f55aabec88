#include "commands/baseline_reads.h"

#include <algorithm>
#include <cstring>

#include "core/helpers.h"
#include "core/json_writer.h"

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

std::string_view TextArena::keep(std::string_view s) {
  if (s.size() > kBlock / 8) return large_.emplace_back(s);
  if (used_ + s.size() > kBlock) {
    blocks_.push_back(std::make_unique<char[]>(kBlock));
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  used_ += s.size();
  return {p, s.size()};
}

std::vector<LivePlanRow> read_live_plan(Conn& c, const std::string& board_id,
                                        const std::string& column_id) {
  Stmt st = c.prepare(
      "SELECT i.id, i.name, ce.value FROM items i\n"
      "LEFT JOIN cells ce ON ce.item_id=i.id AND ce.column_id=?2\n"
      "WHERE i.board_id=?1 AND i.deleted_at IS NULL");
  st.bind_all(board_id, column_id);
  std::vector<LivePlanRow> out;
  each_row(st, [&](Stmt& s) {
    LivePlanRow r{s.text(0), s.text(1), std::nullopt};
    if (auto v = text_view(s, 2)) r.date_value = std::string(*v);
    out.push_back(std::move(r));
  });
  return out;
}

std::unique_ptr<LiveCells> read_live_cells(Conn& c, const std::string& board_id) {
  Stmt st = c.prepare(
      "SELECT ce.item_id, ce.column_id, ce.value FROM cells ce\n"
      "JOIN items i ON i.id = ce.item_id\n"
      "WHERE i.board_id=?1 AND i.deleted_at IS NULL");
  st.bind(1, board_id);
  auto out = std::make_unique<LiveCells>();
  StoredCells* cells = nullptr;
  std::string_view last_item;
  each_row(st, [&](Stmt& s) {
    const auto item = text_view(s, 0);
    const auto column = text_view(s, 1);
    const auto value = text_view(s, 2);
    if (!item || !column || !value || trim_unicode(*value).empty()) return;
    // Rows of one item mostly come together; skip the lookup while they do.
    if (!cells || *item != last_item) {
      auto found = out->by_item.find(*item);
      if (found == out->by_item.end()) {
        found = out->by_item.emplace(out->text.keep(*item), StoredCells{}).first;
      }
      last_item = found->first;
      cells = &found->second;
    }
    cells->emplace_back(out->text.keep(*column), out->text.keep(*value));
  });
  for (auto& [id, list] : out->by_item) {
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return out;
}

const std::string_view* stored_value(const StoredCells* cells, std::string_view column_id) {
  if (!cells) return nullptr;
  for (const auto& [column, value] : *cells) {
    if (column == column_id) return &value;
  }
  return nullptr;
}

void append_fields_text(std::string& out, const StoredCells* cells) {
  out += '{';
  if (cells) {
    bool first = true;
    for (const auto& [column, value] : *cells) {
      if (!first) out += ',';
      first = false;
      append_json_string(out, column);
      out += ':';
      append_json_string(out, value);
    }
  }
  out += '}';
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
