// Board-scale costs: opening a board against the bare cost of its rows, writing one cell as
// the board grows, and a search that fills its hundred hits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>

#include "board_generator.h"
#include "commands/cells.h"
#include "core/json.h"
#include "run_error.h"
#include "smoke.h"

namespace velora::bench {
namespace {

void BM_GetBoard(benchmark::State& state) {
  BenchBoard& b = bench_board(static_cast<int>(state.range(0)));
  const Json args = {{"boardId", b.board.board_id}};
  size_t bytes = 0;
  // The host writes the bundle as text; so does the floor.
  auto once = [&]() -> bool {
    CommandResult r = invoke(command_table(), b.app->ctx, "get_board", args);
    if (!r.ok()) stop_run(r.error());
    const std::string& text = r.value_text();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
    return true;
  };
  if (!once()) return;  // also warms the page cache, as for the floor
  for (auto _ : state) {
    if (!once()) break;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetBoard)
    ->Arg(kBoardItems)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(min_time(2));

// JSON text written by hand, for the floor.
void put_string(std::string& out, std::string_view s) {
  out += '"';
  size_t run = 0;  // start of the characters not yet copied
  for (size_t k = 0; k < s.size(); ++k) {
    const auto u = static_cast<unsigned char>(s[k]);
    if (u >= 0x20 && u != '"' && u != '\\') continue;
    out.append(s.data() + run, k - run);
    run = k + 1;
    if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += '\\';
      out += static_cast<char>(u);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void put_number(std::string& out, double d) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, end);
  if (std::string_view(buf, static_cast<size_t>(end - buf)).find_first_of(".e") ==
      std::string_view::npos) {
    out += ".0";
  }
}

// The floors for get_board: the same eight reads written as the same JSON by a bare loop.
// Stored documents are copied as they stand rather than rebuilt: the checked floor first
// validates each as JSON (get_board's own reader does less, so it runs under this floor);
// the raw floor copies each stored text without looking at it, the least any reader does.
void BM_GetBoardFloor(benchmark::State& state, bool check) {
  BenchBoard& b = bench_board(kBoardItems);
  static constexpr const char* kQueries[] = {
      "SELECT id, name, icon, color, kind, description, created_at, updated_at, archived "
      "FROM boards WHERE id = ?1",
      "SELECT id, board_id, title, color, pos, collapsed FROM groups_ WHERE board_id = ?1 "
      "ORDER BY pos",
      "SELECT id, board_id, title, type, settings, pos, width, hidden FROM columns_ "
      "WHERE board_id = ?1 ORDER BY pos",
      "SELECT id, board_id, group_id, parent_id, name, pos, created_at, updated_at, deleted_at "
      "FROM items WHERE board_id = ?1 AND deleted_at IS NULL ORDER BY pos",
      "SELECT item_id, column_id, value FROM cells WHERE item_id IN "
      "(SELECT id FROM items WHERE board_id = ?1 AND deleted_at IS NULL)",
      "SELECT id, pred_id, succ_id, type, lag FROM deps WHERE pred_id IN "
      "(SELECT id FROM items WHERE board_id = ?1)",
      "SELECT id, name, email, avatar, color, tz, capacity_hours FROM people "
      "WHERE board_id IS NULL OR board_id = ?1 ORDER BY name",
      "SELECT id, board_id, name, trigger, conditions, actions, enabled, last_run, run_count "
      "FROM automations WHERE board_id = ?1"};
  static constexpr const char* kKeys[] = {"board", "groups", "columns", "items",
                                          "cells", "deps",   "people",  "automations"};
  // Columns that hold JSON documents as text, and REAL columns, per query.
  auto is_doc = [](int q, int col) {
    return (q == 2 && col == 4) || (q == 4 && col == 2) || (q == 7 && col >= 3 && col <= 5);
  };
  auto is_real = [](int q, int col) {
    return (q == 1 && col == 4) || (q == 2 && col == 5) || (q == 3 && col == 5) ||
           (q == 6 && col == 6);
  };
  auto db = b.app->ctx.lock_db();
  sqlite3* raw = db->raw();
  std::vector<sqlite3_stmt*> stmts;
  for (const char* sql : kQueries) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
    stmts.push_back(st);
  }
  size_t bytes = 0;
  std::string out;  // kept across runs, so its memory is reused
  auto once = [&] {
    out.clear();
    out += '{';
    for (int q = 0; q < 8; ++q) {
      sqlite3_stmt* st = stmts[static_cast<size_t>(q)];
      sqlite3_bind_text(st, 1, b.board.board_id.c_str(), -1, SQLITE_STATIC);
      if (q > 0) out += ',';
      put_string(out, kKeys[q]);
      out += q == 0 ? ":" : ":[";
      bool first = true;
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (!first) out += ',';
        first = false;
        out += '{';
        const int n = sqlite3_column_count(st);
        for (int col = 0; col < n; ++col) {
          if (col > 0) out += ',';
          put_string(out, sqlite3_column_name(st, col));
          out += ':';
          const int type = sqlite3_column_type(st, col);
          if (type == SQLITE_NULL) {
            out += "null";
          } else if (is_real(q, col)) {
            put_number(out, sqlite3_column_double(st, col));
          } else if (type == SQLITE_INTEGER) {
            out += std::to_string(sqlite3_column_int64(st, col));
          } else {
            std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                  static_cast<size_t>(sqlite3_column_bytes(st, col)));
            if (!is_doc(q, col)) {
              put_string(out, text);
            } else if (!check || Json::accept(text)) {
              out += text;
            } else {
              out += "null";
            }
          }
        }
        out += '}';
      }
      sqlite3_reset(st);
      if (q > 0) out += ']';
    }
    out += '}';
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  };
  once();
  for (auto _ : state) once();
  for (sqlite3_stmt* st : stmts) sqlite3_finalize(st);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_GetBoardFloor, checked, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(min_time(2));
BENCHMARK_CAPTURE(BM_GetBoardFloor, raw, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(min_time(2));

// The whole command through the dispatcher, which writes it in one transaction.
void BM_SetCell(benchmark::State& state) {
  BenchBoard& b = bench_board(static_cast<int>(state.range(0)));
  const auto& items = b.board.item_ids;
  size_t n = 0;
  for (auto _ : state) {
    const Json args = {{"itemId", items[n * 7919 % items.size()]},
                       {"columnId", b.board.column_ids[0]},
                       {"value", "Edited note " + std::to_string(n)}};
    CommandResult r = invoke(command_table(), b.app->ctx, "set_cell", args);
    if (!r.ok()) stop_run(r.error());
    ++n;
  }
}
// The board is written just before: the first edits fault in its mapped pages and wait on
// the log's first checkpoints, which is set-up, not the cost of an edit.
BENCHMARK(BM_SetCell)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->MinWarmUpTime(warm_up(2))
    ->MinTime(min_time(2))
    ->Unit(benchmark::kMicrosecond);

// The cell, search row and activity row written inside an open transaction, timed up to the
// commit; the commit itself is left out.
void BM_SetCellBeforeCommit(benchmark::State& state) {
  BenchBoard& b = bench_board(static_cast<int>(state.range(0)));
  const auto& items = b.board.item_ids;
  auto db = b.app->ctx.lock_db();
  Conn& c = *db;
  AutomationRunner& runner = *b.app->ctx.services.runner;
  size_t n = 0;
  for (auto _ : state) {
    const std::string& item = items[n * 7919 % items.size()];
    const Json value = "Edited note " + std::to_string(n);
    c.exec("BEGIN");
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(set_cell_value(c, runner, item, b.board.column_ids[0], value));
    const auto t1 = std::chrono::steady_clock::now();
    c.exec("COMMIT");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++n;
  }
}
BENCHMARK(BM_SetCellBeforeCommit)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_SearchItems(benchmark::State& state) {
  BenchBoard& b = bench_board(kBoardItems);
  const Json args = {{"query", kNameWords[3]}, {"boardId", b.board.board_id}};
  for (auto _ : state) {
    CommandResult r = invoke(command_table(), b.app->ctx, "search_items", args);
    if (!r.ok() || (!smoke_run() && r.value().size() != 100))
      stop_run(r.ok() ? "search did not fill 100 hits" : r.error());
  }
}
BENCHMARK(BM_SearchItems)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velora::bench
