// A full backup of 20 boards of 2,000 items, against exporting the same boards one by one,
// and restoring it.
#include <benchmark/benchmark.h>

#include <fstream>

#include "board_generator.h"
#include "core/ids.h"
#include "portability/backup.h"
#include "portability/files_root.h"
#include "process_cpu.h"
#include "smoke.h"

namespace velora::bench {
namespace {

constexpr int kBoards = 20;
// Only the item count goes through sized(); the 20 boards stay 20.
const int kItems = sized(2'000);

// A separate backend on its own temporary folder holding 20 generated boards, kept apart from the
// shared BenchBoard boards.
struct Workspace {
  Workspace() : dir(std::filesystem::temp_directory_path() / ("velora-bench-" + new_id())) {
    SetupOptions opts;
    opts.paths.data_dir = dir;
    opts.start_workers = false;
    // std::get throws if setup_app returned its other alternative, which ends the run.
    app = std::get<std::unique_ptr<App>>(setup_app(opts, default_services(), nullptr));
    auto db = app->ctx.lock_db();
    for (int i = 0; i < kBoards; ++i) boards.push_back(generate_board(*db, kItems).board_id);
  }
  ~Workspace() {
    // The backend is dropped before its folder is removed.
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<App> app;
  std::vector<std::string> boards;
};

Workspace& workspace() {
  // Built on first use and destroyed when the program exits.
  static Workspace w;
  return w;
}

void BM_ExportBoardsOneByOne(benchmark::State& state) {
  Workspace& w = workspace();
  const auto root = files::ensure_files_root(w.app->ctx.paths);
  for (auto _ : state) {
    auto db = w.app->ctx.lock_db();
    for (const std::string& id : w.boards) {
      // Every board overwrites one.velora, so the time is that of 20 exports in sequence, for
      // comparison with the single full backup.
      files::export_project_archive(*db, id, w.dir / "one.velora", root);
    }
  }
}
BENCHMARK(BM_ExportBoardsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullBackup(benchmark::State& state) {
  Workspace& w = workspace();
  const double before = rss_mb("VmRSS:");
  for (auto _ : state) {
    auto db = w.app->ctx.lock_db();
    // Each iteration rewrites the same backup file.
    files::write_global_backup(*db, w.app->ctx.paths, w.dir / "backup.zip");
  }
  state.counters["backup_mb"] =
      static_cast<double>(std::filesystem::file_size(w.dir / "backup.zip")) / (1024.0 * 1024.0);
  state.counters["peak_above_start_mb"] = rss_mb("VmHWM:") - before;
}
BENCHMARK(BM_FullBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreBackup(benchmark::State& state) {
  Workspace& w = workspace();
  // Restoring needs a backup; one is written here, untimed, when the full-backup benchmark has not
  // run first.
  if (!std::filesystem::exists(w.dir / "backup.zip")) {
    auto db = w.app->ctx.lock_db();
    files::write_global_backup(*db, w.app->ctx.paths, w.dir / "backup.zip");
  }
  // Into a second, empty data folder.
  const auto dir = std::filesystem::temp_directory_path() / ("velora-bench-" + new_id());
  SetupOptions opts;
  opts.paths.data_dir = dir;
  opts.start_workers = false;
  auto app = std::get<std::unique_ptr<App>>(setup_app(opts, default_services(), nullptr));
  const auto root = files::ensure_files_root(app->ctx.paths);
  const double before = rss_mb("VmRSS:");
  for (auto _ : state) {
    auto db = app->ctx.lock_db();
    // Every iteration restores into the same second data folder.
    files::restore_backup(*db, w.dir / "backup.zip", root);
  }
  state.counters["peak_above_start_mb"] = rss_mb("VmHWM:") - before;
  // This backend belongs to the benchmark, not to Workspace, so it is torn down here.
  app.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_RestoreBackup)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace velora::bench
