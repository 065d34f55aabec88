// Formula columns over the generated 10,000-item board: the whole eval_formulas command, the
// floor of reading each formula cell's inputs, and the evaluation alone.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "board_generator.h"
#include "commands/formulas.h"
#include "core/ids.h"
#include "core/json.h"
#include "formula/cell_binding.h"
#include "formula/evaluator.h"
#include "run_error.h"
#include "smoke.h"

namespace velora::bench {
namespace {

constexpr int kFormulaItems = 10'000;

struct Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The generator's columns are titled "Column 1" to "Column 20": 1 and 19 text, 2 status,
// 3 priority, 4 and 20 number, 5 date, 12 rating.
struct FormulaColumn {
  const char* src;
  std::vector<int> inputs;  // generator column numbers it reads
};
const FormulaColumn kFormulas[] = {
    {"{Column 4} * 1.2 + {Column 20} / 4", {4, 20}},
    {"IF({Column 2} = 'Complete', 'Done', IF({Column 2} = 'Blocked', 'At risk', 'Open'))", {2}},
    {"{Column 1} & ' / ' & UPPER({Column 3})", {1, 3}},
    {"DAYS({Column 5}, TODAY())", {5}},
    {"ROUND(ABS(MIN(MAX({Column 4}, {Column 20}), SUM({Column 12}, 100)) - AVG({Column 4}, "
     "{Column 20})), 2)",
     {4, 20, 12}},
};

// A board of its own, so the formula columns leave the shared board's figures alone.
BenchBoard& formula_board() {
  static BenchBoard board(kFormulaItems);
  static const bool columns_added = [] {
    auto db = board.app->ctx.lock_db();
    int pos = 21;
    for (const FormulaColumn& f : kFormulas) {
      db->execute(
          "INSERT INTO columns_(id, board_id, title, type, settings, pos) VALUES "
          "(?1, ?2, ?3, 'formula', ?4, ?5)",
          new_id(), board.board.board_id, "Formula " + std::to_string(pos - 20),
          dump(Json{{"src", f.src}}), pos);
      ++pos;
    }
    return true;
  }();
  benchmark::DoNotOptimize(columns_added);
  return board;
}

void BM_EvalFormulas(benchmark::State& state) {
  BenchBoard& b = formula_board();
  const Json args = {{"boardId", b.board.board_id}};
  for (auto _ : state) {
    CommandResult r = invoke(command_table(), b.app->ctx, "eval_formulas", args);
    if (!r.ok()) stop_run(r.error());
    benchmark::DoNotOptimize(r.value_text());
  }
  state.counters["cells"] = kFormulaItems * static_cast<double>(std::size(kFormulas));
}
BENCHMARK(BM_EvalFormulas)->Unit(benchmark::kMillisecond)->MinTime(min_time(2));

// The floor: the command's reads (columns, items, each item's cells) and the conversion of
// every cell each formula reads, once per formula cell, with no evaluation.
void BM_EvalFormulasRead(benchmark::State& state) {
  BenchBoard& b = formula_board();
  const auto& cols = b.board.column_ids;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> slot;
  for (size_t k = 0; k < cols.size(); ++k) slot[cols[k]] = k + 1;  // column numbers
  auto text = [](Stmt& st, int col) {
    return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col)),
                            static_cast<size_t>(sqlite3_column_bytes(st.raw(), col)));
  };
  for (auto _ : state) {
    auto db = b.app->ctx.lock_db();
    Tx tx(*db);
    Stmt c = db->prepare("SELECT id,title,type,settings FROM columns_ WHERE board_id=?1");
    c.bind(1, b.board.board_id);
    size_t columns = 0;
    while (c.step()) {
      benchmark::DoNotOptimize(Json::parse(text(c, 3), nullptr, false));
      ++columns;
    }
    Stmt items = db->prepare("SELECT id FROM items WHERE board_id=?1 AND deleted_at IS NULL");
    items.bind(1, b.board.board_id);
    Stmt cells = db->prepare("SELECT column_id,value FROM cells WHERE item_id=?1");
    std::vector<std::string> raw(cols.size() + 1);
    while (items.step()) {
      cells.bind(1, text(items, 0));
      while (cells.step()) {
        auto it = slot.find(text(cells, 0));
        if (it != slot.end()) raw[it->second].assign(text(cells, 1));
      }
      sqlite3_reset(cells.raw());
      for (const FormulaColumn& f : kFormulas) {
        for (int input : f.inputs) {
          benchmark::DoNotOptimize(formula::bind_cell(raw[static_cast<size_t>(input)]));
        }
      }
    }
    benchmark::DoNotOptimize(columns);
    tx.commit();
  }
}
BENCHMARK(BM_EvalFormulasRead)->Unit(benchmark::kMillisecond)->MinTime(min_time(2));

// The evaluation alone: the five formulas over every item's cells, bound beforehand into one
// row of values per item, as the command keeps them.
class BoundRow final : public formula::Variables {
 public:
  BoundRow(const std::unordered_map<std::string, size_t, Hash, std::equal_to<>>& index,
           const formula::FormulaValue* row)
      : index_(index), row_(row) {}
  const formula::FormulaValue* find(std::string_view name) const override {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : row_ + it->second;
  }

 private:
  const std::unordered_map<std::string, size_t, Hash, std::equal_to<>>& index_;
  const formula::FormulaValue* row_;
};

void BM_FormulaEvaluate(benchmark::State& state) {
  BenchBoard& b = formula_board();
  const auto& cols = b.board.column_ids;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index, slot;
  for (size_t k = 0; k < cols.size(); ++k) {
    index["column " + std::to_string(k + 1)] = k;
    slot[cols[k]] = k;
  }
  std::vector<formula::FormulaValue> rows(b.board.item_ids.size() * cols.size());
  {
    auto db = b.app->ctx.lock_db();
    Stmt cells = db->prepare("SELECT column_id,value FROM cells WHERE item_id=?1");
    size_t base = 0;
    for (const std::string& id : b.board.item_ids) {
      cells.bind(1, id);
      while (cells.step()) rows[base + slot[cells.text(0)]] = formula::bind_cell(cells.text(1));
      sqlite3_reset(cells.raw());
      base += cols.size();
    }
  }
  for (auto _ : state) {
    for (size_t base = 0; base < rows.size(); base += cols.size()) {
      const BoundRow vars(index, &rows[base]);
      for (const FormulaColumn& f : kFormulas) {
        benchmark::DoNotOptimize(formula::evaluate_formula(f.src, vars));
      }
    }
  }
}
BENCHMARK(BM_FormulaEvaluate)->Unit(benchmark::kMillisecond)->MinTime(min_time(2));

}  // namespace
}  // namespace velora::bench
