// Automation rules at board scale: what 20 rules add to writing one cell, and a background
// sweep of 20 date rules, first when their occasions arrive and again once they have fired.
#include <benchmark/benchmark.h>

#include <chrono>

#include "automation/sweeper.h"
#include "board_generator.h"
#include "commands/cells.h"
#include "core/clock.h"
#include "core/ids.h"

namespace velora::bench {
namespace {

// A board of its own, so its rules and dates leave the other benchmarks' board alone.
BenchBoard& rules_board() {
  static BenchBoard b(kBoardItems);
  return b;
}

void put_rule(Conn& c, const std::string& board, const std::string& name, const Json& trigger,
              const Json& conditions, const Json& actions) {
  c.execute(
      "INSERT INTO automations(id,board_id,name,trigger,conditions,actions,enabled) VALUES "
      "(?1,?2,?3,?4,?5,?6,1)",
      new_id(), board, name, canonical(trigger), canonical(conditions), canonical(actions));
}

// 20 rules of every trigger: two fire on the written column, the rest look and pass by.
void mixed_rules(Conn& c, const GeneratedBoard& g) {
  const std::string& text = g.column_ids[0];
  const std::string& status = g.column_ids[1];
  const Json notify = Json::array({{{"type", "notify"}, {"text", "{name} now {value}"}}});
  for (int k = 0; k < 3; ++k) {
    put_rule(c, g.board_id, "Text to value " + std::to_string(k),
             {{"on", "column_changed"}, {"column", text}, {"to", "never " + std::to_string(k)}},
             Json::array(), notify);
    put_rule(c, g.board_id, "Status " + std::to_string(k),
             {{"on", "column_changed"}, {"column", "Column 2"}, {"to", {{"id", k}}}}, Json::array(),
             notify);
  }
  put_rule(c, g.board_id, "Any note", {{"on", "column_changed"}, {"column", "column 1"}},
           Json::array(), notify);
  put_rule(c, g.board_id, "Note on big numbers", {{"on", "column_changed"}, {"column", text}},
           Json::array({{{"column", "Column 4"}, {"op", "gt"}, {"value", -1}},
                        {{"column", status}, {"op", "neq"}, {"value", "Blocked"}}}),
           notify);
  for (int k = 0; k < 4; ++k) {
    put_rule(c, g.board_id, "Created " + std::to_string(k), {{"on", "item_created"}}, Json::array(),
             notify);
    put_rule(c, g.board_id, "Due " + std::to_string(k),
             {{"on", "date_arrived"}, {"column", "Column 5"}, {"offset_days", k}}, Json::array(),
             notify);
    put_rule(c, g.board_id, "Stuck " + std::to_string(k), {{"on", "status_stuck"}, {"days", 7 + k}},
             Json::array(), notify);
  }
}

// set_cell's work inside an open transaction, timed up to the commit, with 0 or 20 rules.
void BM_SetCellWithRules(benchmark::State& state) {
  BenchBoard& b = rules_board();
  const auto& items = b.board.item_ids;
  auto db = b.app->ctx.lock_db();
  Conn& c = *db;
  c.execute("DELETE FROM automations WHERE board_id=?1", b.board.board_id);
  if (state.range(0) > 0) mixed_rules(c, b.board);
  AutomationRunner& runner = *b.app->ctx.services.runner;
  size_t n = 0;
  size_t fired = 0;
  for (auto _ : state) {
    const std::string& item = items[n * 7919 % items.size()];
    const Json value = "Edited note " + std::to_string(n);
    c.exec("BEGIN");
    const auto t0 = std::chrono::steady_clock::now();
    const Json r = set_cell_value(c, runner, item, b.board.column_ids[0], value);
    const auto t1 = std::chrono::steady_clock::now();
    c.exec("COMMIT");
    fired += r["fired"].size();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++n;
  }
  state.counters["fired_per_write"] = n ? static_cast<double>(fired) / static_cast<double>(n) : 0;
}
BENCHMARK(BM_SetCellWithRules)->Arg(0)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 20 date rules, one per offset from -10 to 9 days, over dates spread a year around today:
// about 1,700 items lie within the sweep's month and each rule's day holds about 27 of them.
void date_rules_and_dates(Conn& c, const GeneratedBoard& g) {
  c.execute("DELETE FROM automations WHERE board_id=?1", g.board_id);
  for (int k = -10; k < 10; ++k) {
    put_rule(c, g.board_id, "Due " + std::to_string(k),
             {{"on", "date_arrived"}, {"column", "Column 5"}, {"offset_days", k}}, Json::array(),
             Json::array({{{"type", "add_update"}, {"text", "{name} is due"}}}));
  }
  const int64_t today = now_ms() / kDayMs * kDayMs;
  Tx tx(c);
  Stmt st = c.prepare("UPDATE cells SET value=?1 WHERE item_id=?2 AND column_id=?3");
  for (size_t i = 0; i < g.item_ids.size(); ++i) {
    const int64_t day = static_cast<int64_t>(i % 365) - 182;
    st.bind_all("{\"date\":" + std::to_string(today + day * kDayMs) + "}", g.item_ids[i],
                g.column_ids[4]);
    st.run();
    sqlite3_reset(st.raw());
  }
  st = Stmt();
  tx.commit();
}

void forget_firings(Conn& c) {
  c.exec(
      "DELETE FROM automation_fires; DELETE FROM automation_log; "
      "DELETE FROM updates_ WHERE author='Automation'");
}

void BM_SweepDateRules(benchmark::State& state) {
  BenchBoard& b = rules_board();
  const bool again = state.range(0) == 1;
  auto db = b.app->ctx.lock_db();
  Conn& c = *db;
  date_rules_and_dates(c, b.board);
  forget_firings(c);
  automation::Sweeper sweeper;
  sweeper.sweep(c);  // the first sweep also prunes; later ones in this run do not
  int64_t fired = 0;
  for (auto _ : state) {
    if (!again) {
      state.PauseTiming();
      forget_firings(c);
      state.ResumeTiming();
    }
    fired = sweeper.sweep(c);
  }
  state.counters["fired"] = static_cast<double>(fired);
  c.execute("DELETE FROM automations WHERE board_id=?1", b.board.board_id);
  forget_firings(c);
}
BENCHMARK(BM_SweepDateRules)->ArgName("again")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
