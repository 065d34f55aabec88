// Insight costs on the shared 10,000-item board: the board rebuilt at a past time over a long
// activity log, capturing a baseline of the whole board, and comparing one with the board.
// Compare BM_BoardAt with BM_GetBoard of the same run.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "board_generator.h"
#include "core/json.h"
#include "run_error.h"
#include "smoke.h"

namespace velora::bench {
namespace {

const int kAuditRows = sized(100'000);
constexpr int64_t kLogStart = 1'767'225'600'000;  // 2026-01-01 UTC
constexpr int64_t kLogStep = 300'000;             // one entry every five minutes

// The board with an activity log of kAuditRows item entries of every kind board_at reads,
// written once: cell edits, renames, bulk edits, creates, deletes and bulk deletes, plus
// entries of other kinds and entities that it passes over.
BenchBoard& board_with_log() {
  BenchBoard& b = bench_board(kBoardItems);
  static bool written = false;
  if (written) return b;
  written = true;
  auto db = b.app->ctx.lock_db();
  Conn& c = *db;
  Tx tx(c);
  Stmt ins = c.prepare(
      "INSERT INTO audit(ts,actor,board_id,entity,entity_id,action,field,before,after) VALUES "
      "(?1,'Me',?2,?3,?4,?5,?6,?7,NULL)");
  const auto& items = b.board.item_ids;
  const auto& columns = b.board.column_ids;
  for (int k = 0; k < kAuditRows; ++k) {
    const std::string& item = items[static_cast<size_t>(k) * 7919 % items.size()];
    const std::string& column = columns[static_cast<size_t>(k) % columns.size()];
    const std::string before = "\"Earlier value " + std::to_string(k) + "\"";
    const int kind = k % 20;
    std::string entity = "item", action = "update";
    std::optional<std::string> field = column, old = before;
    if (kind < 12) {
      // a cell edit
    } else if (kind < 14) {
      field = "name";
      old = "Earlier name " + std::to_string(k);
    } else if (kind < 16) {
      action = "bulk_set";
    } else if (kind == 16) {
      action = "create", field.reset(), old.reset();
    } else if (kind == 17) {
      action = k % 40 < 20 ? "delete" : "bulk_delete", field.reset(), old.reset();
    } else if (kind == 18) {
      field.reset(), old.reset(), action = "restore";
    } else {
      entity = "group";
    }
    ins.bind_all(kLogStart + k * kLogStep, b.board.board_id, entity, item, action, field, old);
    ins.run();
    sqlite3_reset(ins.raw());
  }
  ins = Stmt();
  tx.commit();
  return b;
}

CommandResult run(BenchBoard& b, const char* cmd, const Json& args) {
  CommandResult r = invoke(command_table(), b.app->ctx, cmd, args);
  if (!r.ok()) stop_run(r.error());
  return r;
}

// The argument is the share of the log newer than the instant, in per cent.
void BM_BoardAt(benchmark::State& state) {
  BenchBoard& b = board_with_log();
  const int64_t newer = kAuditRows * state.range(0) / 100;
  const Json args = {{"boardId", b.board.board_id},
                     {"ts", kLogStart + (kAuditRows - newer) * kLogStep - 1}};
  std::optional<CommandResult> last;
  for (auto _ : state) {
    last = run(b, "board_at", args);
    if (!last->ok()) return;
    benchmark::DoNotOptimize(last->value_text().size());
  }
  if (!last) return;
  state.counters["bytes"] = static_cast<double>(last->value_text().size());
  state.counters["rewound"] = static_cast<double>(last->value()["rewound"].get<int64_t>());
}
BENCHMARK(BM_BoardAt)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_SaveBaseline(benchmark::State& state) {
  BenchBoard& b = bench_board(kBoardItems);
  const Json args = {{"boardId", b.board.board_id}, {"name", "Benchmark baseline"}};
  for (auto _ : state) {
    CommandResult r = run(b, "save_baseline", args);
    if (!r.ok()) break;
    state.PauseTiming();
    invoke(command_table(), b.app->ctx, "delete_baseline", {{"id", r.value()}});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveBaseline)->Unit(benchmark::kMillisecond);

// Argument 0: the board unchanged since the baseline. 1: every recorded text cell differs
// from the live one, so each item lists two field changes.
void BM_BaselineVariance(benchmark::State& state) {
  BenchBoard& b = bench_board(kBoardItems);
  CommandResult saved =
      run(b, "save_baseline", {{"boardId", b.board.board_id}, {"name", "Whole board"}});
  if (!saved.ok()) return;
  const std::string id = saved.value().get<std::string>();
  if (state.range(0) == 1) {
    auto db = b.app->ctx.lock_db();
    db->execute(
        "UPDATE baseline_items SET fields = replace(fields, 'Note for', 'Old note for') WHERE "
        "baseline_id = ?1",
        id);
  }
  const Json args = {{"baselineId", id}};
  std::optional<CommandResult> last;
  for (auto _ : state) {
    // Timed up to the text the host sends.
    last = run(b, "baseline_variance", args);
    if (!last->ok()) break;
    benchmark::DoNotOptimize(last->value_text().size());
  }
  if (last && last->ok()) {
    state.counters["field_changes"] =
        static_cast<double>(last->value()["summary"]["field_changes"].get<int64_t>());
  }
  invoke(command_table(), b.app->ctx, "delete_baseline", {{"id", id}});
}
BENCHMARK(BM_BaselineVariance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
