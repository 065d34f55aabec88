// Polling due reminders: notes_due over 10,000 notes, 1,000 of them with repeating reminders.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/ids.h"
#include "main/setup.h"
#include "run_error.h"
#include "smoke.h"

namespace {

const int kNotes = velora::bench::sized(10'000);
constexpr int kRepeating = 1'000;
const int kRepeatingNotes = velora::bench::sized(kRepeating);

struct NotesApp {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velora-bench-" + velora::new_id());
  std::unique_ptr<velora::App> app;

  NotesApp() {
    // Calendar steps read the local zone; use one with daylight saving.
    setenv("TZ", "Europe/London", 1);
    tzset();
    velora::SetupOptions opts;
    opts.paths.data_dir = dir;
    opts.start_workers = false;
    app = std::get<std::unique_ptr<velora::App>>(
        velora::setup_app(opts, velora::default_services(), nullptr));
    static const char* kRules[] = {"daily", "weekdays", "weekly", "monthly", "yearly"};
    auto db = app->db->lock();
    db->exec("BEGIN");
    const std::string body =
        "<div>Agenda for the <b>steering group</b>: budget, risks, next milestones and the "
        "supplier's revised dates.</div>";
    for (int i = 0; i < kNotes; ++i) {
      const bool repeating = i % (kNotes / kRepeatingNotes) == 0;
      db->execute(
          "INSERT INTO notes(id,title,body,pos,reminder_at,reminder_fired,links,created_at,"
          "updated_at,repeat) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?8,?9)",
          velora::new_id(), "Note " + std::to_string(i), body, static_cast<double>(i),
          repeating ? 0 : (i % 3 == 0 ? int64_t{1'600'000'000'000} : 0), repeating ? 0 : 1,
          R"([{"board_id":"b","item_id":"i","label":"Item · Project"}])",
          int64_t{1'600'000'000'000}, repeating ? kRules[(i / 10) % 5] : "");
    }
    db->exec("COMMIT");
  }
  ~NotesApp() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // `due` of the repeating reminders fell due within the last minute; the rest are later
  // today.
  void make_due(int64_t due) {
    auto db = app->db->lock();
    const int64_t now = velora::now_ms();
    db->exec("BEGIN");
    db->execute(
        "UPDATE notes SET reminder_at=?1 + 3600000 + rowid, reminder_fired=0 "
        "WHERE repeat<>''",
        now);
    db->execute(
        "UPDATE notes SET reminder_at=?1 - (rowid % 60000) WHERE id IN "
        "(SELECT id FROM notes WHERE repeat<>'' ORDER BY rowid LIMIT ?2)",
        now, due);
    db->exec("COMMIT");
    // The log checkpoint these writes call for, and the synced header of the log that starts
    // after it, are theirs, not the poll's.
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    db->execute("INSERT OR REPLACE INTO settings(key,value) VALUES ('bench','1')");
  }
  velora::CommandResult poll() {
    return velora::invoke(velora::command_table(), app->ctx, "notes_due", velora::Json::object());
  }
};

// One poll of the reminder pop-ups. Arg: how many repeating reminders are due at it (0 for
// the usual poll, 1,000 for all of them at once, as after the computer wakes up).
void BM_NotesDue(benchmark::State& state) {
  NotesApp n;
  size_t returned = 0;
  for (auto _ : state) {
    state.PauseTiming();
    n.make_due(state.range(0));
    state.ResumeTiming();
    auto r = n.poll();
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    if (!r.ok()) velora::bench::stop_run(r.error());
    returned = r.value().size();  // the host sends the text as it is; reading it is ours
    state.ResumeTiming();
  }
  state.counters["returned"] = static_cast<double>(returned);
}
BENCHMARK(BM_NotesDue)->Arg(0)->Arg(10)->Arg(100)->Arg(kRepeating)->Unit(benchmark::kMillisecond);

}  // namespace
