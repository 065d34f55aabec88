// Formula columns: every formula of a board evaluated for every live item, nothing stored.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "commands/formulas.h"
#include "commands/registry.h"
#include "core/json_writer.h"
#include "formula/cell_binding.h"
#include "formula/evaluator.h"
#include "formula/unicode_case.h"

namespace velora {

namespace {

using formula::FormulaValue;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

std::optional<std::string_view> column_text(Stmt& st, int col) {
  sqlite3_stmt* raw = st.raw();
  if (sqlite3_column_type(raw, col) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, col));
  return std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(raw, col)));
}

// One item's cells by the lower-cased titles of their columns. Columns that share a title
// share a slot, so the cell read later wins. A cell is converted when a formula first reads
// it.
class ItemCells final : public formula::Variables {
 public:
  explicit ItemCells(size_t slots) : cells_(slots) {}
  void clear() {
    for (Cell& c : cells_) c.bound = false;
  }
  void bind(size_t slot, std::string_view stored) {
    Cell& c = cells_[slot];
    c.raw.assign(stored);
    c.bound = true;
    c.value.reset();
  }
  void name_slot(std::string name, size_t slot) { slots_.emplace(std::move(name), slot); }

  const FormulaValue* find(std::string_view name) const override {
    auto it = slots_.find(name);
    if (it == slots_.end()) return nullptr;
    const Cell& c = cells_[it->second];
    if (!c.bound) return nullptr;
    if (!c.value) c.value = formula::bind_cell(c.raw);
    return &*c.value;
  }

 private:
  struct Cell {
    std::string raw;
    bool bound = false;
    mutable std::optional<FormulaValue> value;
  };
  std::vector<Cell> cells_;
  TextMap<size_t> slots_;
};

// The names a formula reads. No error of the language depends on a value, so every item reads
// the same names: cells of other columns need not be kept.
class NameRecorder final : public formula::Variables {
 public:
  const FormulaValue* find(std::string_view name) const override {
    names.emplace(name);
    return nullptr;
  }
  mutable std::set<std::string, std::less<>> names;
};

void write_result(JsonWriter& w, const formula::FormulaResult& r) {
  if (const auto* e = std::get_if<formula::FormulaError>(&r)) {
    w.begin_object();
    w.key("error");
    w.string(e->message);
    w.end_object();
    return;
  }
  const FormulaValue& v = std::get<FormulaValue>(r);
  if (const double* n = v.as_number()) {
    if (std::isfinite(*n)) {
      w.f64(*n);
    } else {
      w.null();
    }
  } else if (const std::string* t = v.as_text()) {
    w.string(*t);
  } else if (const bool* b = v.as_bool()) {
    w.raw(*b ? "true" : "false");
  } else {
    w.null();
  }
}

}  // namespace

CommandResult eval_formulas(Conn& c, std::string_view board_id) {
  // Column ids to slots, slots named by lower-cased title, and the formula columns.
  TextMap<size_t> slot_of_column;
  TextMap<size_t> slot_of_name;
  std::vector<std::pair<std::string, std::string>> formulas;  // column id, formula text
  {
    Stmt st = c.prepare("SELECT id,title,type,settings FROM columns_ WHERE board_id=?1");
    st.bind(1, board_id);
    while (st.step()) {
      const auto id = column_text(st, 0), title = column_text(st, 1), settings = column_text(st, 3);
      if (!id || !title || !settings) continue;
      const std::string name = formula::to_lower(*title);
      // Columns that share a lower-cased title share its slot.
      const size_t slot = slot_of_name.emplace(name, slot_of_name.size()).first->second;
      slot_of_column[std::string(*id)] = slot;
      const Json parsed = parse_or_null(*settings);
      if (parsed.is_object()) {
        auto src = parsed.find("src");
        if (src != parsed.end() && src->is_string()) {
          formulas.emplace_back(std::string(*id), src->get<std::string>());
        }
      }
    }
  }
  if (formulas.empty()) return Json::object();
  // Each item's results are written in ascending column id order.
  std::sort(formulas.begin(), formulas.end());

  NameRecorder read;
  for (const auto& f : formulas) formula::evaluate_formula(f.second, read);
  std::vector<bool> slot_read(slot_of_name.size());
  ItemCells cells(slot_of_name.size());
  for (auto& [name, slot] : slot_of_name) {
    cells.name_slot(name, slot);
    slot_read[slot] = read.names.count(name) > 0;
  }
  std::erase_if(slot_of_column, [&](const auto& entry) { return !slot_read[entry.second]; });

  JsonWriter w;
  w.begin_object();
  Stmt items = c.prepare("SELECT id FROM items WHERE board_id=?1 AND deleted_at IS NULL");
  items.bind(1, board_id);
  Stmt cell_rows = c.prepare("SELECT column_id,value FROM cells WHERE item_id=?1");
  while (items.step()) {
    const auto item_id = column_text(items, 0);
    if (!item_id) continue;
    cells.clear();
    cell_rows.bind(1, *item_id);
    while (cell_rows.step()) {
      const auto column_id = column_text(cell_rows, 0);
      if (!column_id) continue;
      auto slot = slot_of_column.find(*column_id);
      if (slot == slot_of_column.end()) continue;
      if (const auto value = column_text(cell_rows, 1)) cells.bind(slot->second, *value);
    }
    sqlite3_reset(cell_rows.raw());
    w.key(*item_id);
    w.begin_object();
    for (const auto& [column_id, text] : formulas) {
      w.key(column_id);
      write_result(w, formula::evaluate_formula(text, cells));
    }
    w.end_object();
  }
  w.end_object();
  return CommandResult::json_text(std::move(w.text()));
}

void register_formula_commands(CommandTable& t) {
  t.add("eval_formulas", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string board_id = a.text("boardId");
    auto db = ctx.lock_db();
    // One read transaction: the rows of every item come from the same moment.
    Tx tx(*db, Tx::kRead);
    CommandResult r = eval_formulas(*db, board_id);
    tx.commit();
    return r;
  });
}

}  // namespace velora
