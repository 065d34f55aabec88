#include "commands/baseline_reads.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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
    blocks_.emplace_back(new char[kBlock]);  // left uninitialised: every byte is written before use
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  used_ += s.size();
  return {p, s.size()};
}

void for_each_live_item(Conn& c, const std::string& board_id,
                        const std::function<void(const LiveItemView&)>& f) {
  // A left join keeps the items as the outer loop, so each item's rows come together, and
  // its cells in key order.
  Stmt st = c.prepare(
      "SELECT i.id, i.name, ce.column_id, ce.value FROM items i\n"
      "LEFT JOIN cells ce ON ce.item_id=i.id\n"
      "WHERE i.board_id=?1 AND i.deleted_at IS NULL");
  st.bind(1, board_id);
  std::string id, name;
  bool have = false;
  // Texts of the current item's cells, kept in reused buffers.
  std::vector<std::pair<std::string, std::string>> texts;
  size_t used = 0;
  StoredCells cells;
  const auto by_column = [](const auto& a, const auto& b) { return a.first < b.first; };
  auto flush = [&] {
    if (!have) return;
    cells.clear();
    for (size_t k = 0; k < used; ++k) cells.emplace_back(texts[k].first, texts[k].second);
    if (!std::is_sorted(cells.begin(), cells.end(), by_column)) {
      std::sort(cells.begin(), cells.end(), by_column);
    }
    f(LiveItemView{id, name, cells});
    have = false;
    used = 0;
  };
  while (st.step()) {
    const auto row_id = text_view(st, 0);
    const auto row_name = text_view(st, 1);
    if (!row_id || !row_name) continue;
    if (!have || *row_id != id) {
      flush();
      id = *row_id;
      name = *row_name;
      have = true;
    }
    const auto column = text_view(st, 2);
    const auto value = text_view(st, 3);
    if (!column || !value) continue;
    // Most stored values open with a printable character; only the rest need trimming.
    const auto first = static_cast<unsigned char>(value->empty() ? ' ' : (*value)[0]);
    if ((first <= 0x20 || first >= 0x80) && trim_unicode(*value).empty()) continue;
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

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

// The top bit of each byte of `x` that is not zero.
uint64_t nonzero_bytes(uint64_t x) { return (((x & ~kHigh) + ~kHigh) | x) & kHigh; }

// The top bit of each byte that a JSON string cannot hold as it is: a quote, a backslash, a
// control character, or any byte past ASCII.
uint64_t special_bytes(uint64_t v) {
  const uint64_t quote = ~nonzero_bytes(v ^ (kOnes * '"')) & kHigh;
  const uint64_t backslash = ~nonzero_bytes(v ^ (kOnes * '\\')) & kHigh;
  // With the top bit clear, adding 0x60 sets it exactly for bytes of 0x20 and above.
  const uint64_t control = ~((v & ~kHigh) + kOnes * 0x60) & kHigh;
  return (v & kHigh) | quote | backslash | control;
}

// How many leading bytes (in memory order) a mask of top bits leaves clear.
int clear_bytes(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(mask) / 8;
  } else {
    return std::countl_zero(mask) / 8;
  }
}

// Whether `text` holds `s` written as append_json_string writes it, from `pos` on; advances
// `pos` past it. Plain characters and quotes are compared here; control characters and text
// past ASCII are escaped by append_json_string itself and compared.
bool match_json_string(std::string_view text, size_t& pos, std::string_view s,
                       std::string& scratch) {
  const size_t n = text.size();
  if (pos >= n || text[pos] != '"') return false;
  ++pos;
  size_t k = 0;
  while (k < s.size()) {
    // Eight bytes at a time, up to the first byte that differs or needs escaping.
    while (k + 8 <= s.size() && pos + 8 <= n) {
      uint64_t a, b;
      std::memcpy(&a, s.data() + k, 8);
      std::memcpy(&b, text.data() + pos, 8);
      const uint64_t stop = special_bytes(a) | nonzero_bytes(a ^ b);
      if (stop == 0) {
        k += 8;
        pos += 8;
        continue;
      }
      const int same = clear_bytes(stop);
      k += static_cast<size_t>(same);
      pos += static_cast<size_t>(same);
      break;
    }
    if (k >= s.size()) break;
    const char c = s[k];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x80) {
      if (c == '"' || c == '\\') {
        if (pos + 1 >= n || text[pos] != '\\' || text[pos + 1] != c) return false;
        pos += 2;
      } else {
        if (pos >= n || text[pos] != c) return false;
        ++pos;
      }
      ++k;
      continue;
    }
    size_t end = k + 1;
    while (end < s.size()) {
      const auto v = static_cast<unsigned char>(s[end]);
      if (v >= 0x20 && v < 0x80) break;
      ++end;
    }
    scratch.clear();
    append_json_string(scratch, s.substr(k, end - k));
    const std::string_view inner(scratch.data() + 1, scratch.size() - 2);
    if (text.compare(pos, inner.size(), inner) != 0) return false;
    pos += inner.size();
    k = end;
  }
  if (pos >= n || text[pos] != '"') return false;
  ++pos;
  return true;
}

}  // namespace

bool fields_text_matches(std::string_view fields, const StoredCells* cells) {
  std::string scratch;
  size_t pos = 0;
  if (fields.empty() || fields[pos++] != '{') return false;
  if (cells) {
    bool first = true;
    for (const auto& [column, value] : *cells) {
      if (!first && (pos >= fields.size() || fields[pos++] != ',')) return false;
      first = false;
      if (!match_json_string(fields, pos, column, scratch)) return false;
      if (pos >= fields.size() || fields[pos++] != ':') return false;
      if (!match_json_string(fields, pos, value, scratch)) return false;
    }
  }
  return pos + 1 == fields.size() && fields[pos] == '}';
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
