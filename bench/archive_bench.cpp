// Project archives of the shared 10,000-item board carrying 200 stored files of 1 MB each:
// exporting it, and importing the archive back as a new board.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <random>

#include "board_generator.h"
#include "core/ids.h"
#include "portability/files_root.h"
#include "portability/project_archive.h"
#include "portability/project_folders.h"
#include "process_cpu.h"
#include "smoke.h"

namespace velora::bench {
namespace {

// The count goes through sized(), as the board sizes do; at the full 200, the files total 200 MB.
const int kFiles = sized(200);
constexpr size_t kFileBytes = 1024 * 1024;

// The board with its files attached to updates, as the drawer leaves them. Stored files hold
// random bytes, as the documents and pictures people attach barely compress.
BenchBoard& board_with_files() {
  // Files are attached only on the first call, whichever benchmark makes it; later calls return
  // the same shared board without adding another set of rows and files.
  static bool done = false;
  BenchBoard& b = bench_board(kBoardItems);
  if (done) return b;
  done = true;
  const auto dir = files::project_files_dir(b.app->ctx.paths, b.board.board_id, "Bench");
  // A fixed seed makes every run write the same bytes, so archive sizes can be compared across
  // runs.
  std::mt19937_64 rng(7);
  std::string bytes(kFileBytes, '\0');
  auto db = b.app->ctx.lock_db();
  Tx tx(*db);
  for (int i = 0; i < kFiles; ++i) {
    // The buffer is refilled for each file, one 64-bit draw per 8 bytes; kFileBytes is a multiple
    // of 8, so no tail byte is skipped.
    for (size_t k = 0; k + 8 <= bytes.size(); k += 8) {
      const uint64_t v = rng();
      std::memcpy(bytes.data() + k, &v, 8);
    }
    const std::string stored = new_id() + "_scan-" + std::to_string(i) + ".pdf";
    std::ofstream(dir / stored, std::ios::binary) << bytes;
    const std::string& item =
        b.board.item_ids[static_cast<size_t>(i) * 37 % b.board.item_ids.size()];
    const std::string update = new_id();
    db->execute(
        "INSERT INTO updates_(id,item_id,author,body,created_at) VALUES (?1,?2,'Me','scan',1)",
        update, item);
    db->execute(
        "INSERT INTO files_(id,board_id,item_id,update_id,name,rel_path,bytes,added_at) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,1)",
        new_id(), b.board.board_id, item, update, "scan.pdf", b.board.board_id + "/" + stored,
        static_cast<int64_t>(kFileBytes));
  }
  // All 400 rows, one update and one file row per file, commit together.
  tx.commit();
  return b;
}

std::filesystem::path archive_path(BenchBoard& b) { return b.dir / "bench-export.velora"; }

void BM_ExportProject(benchmark::State& state) {
  BenchBoard& b = board_with_files();
  const auto root = files::ensure_files_root(b.app->ctx.paths);
  // VmHWM is the process's peak since it started, so a higher peak left by an earlier benchmark
  // also shows in this difference.
  const double before = rss_mb("VmRSS:");
  for (auto _ : state) {
    auto db = b.app->ctx.lock_db();
    // Each iteration overwrites the same archive path.
    files::export_project_archive(*db, b.board.board_id, archive_path(b), root);
  }
  // This is the size of the last archive written, in MB.
  state.counters["archive_mb"] =
      static_cast<double>(std::filesystem::file_size(archive_path(b))) / (1024.0 * 1024.0);
  state.counters["peak_above_start_mb"] = rss_mb("VmHWM:") - before;
}
BENCHMARK(BM_ExportProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportProject(benchmark::State& state) {
  BenchBoard& b = board_with_files();
  const auto root = files::ensure_files_root(b.app->ctx.paths);
  // When the export benchmark has not run first, the archive is written once here, before timing
  // starts.
  if (!std::filesystem::exists(archive_path(b))) {
    auto db = b.app->ctx.lock_db();
    files::export_project_archive(*db, b.board.board_id, archive_path(b), root);
  }
  const double before = rss_mb("VmRSS:");
  for (auto _ : state) {
    auto db = b.app->ctx.lock_db();
    Tx tx(*db);
    files::ImportedFiles written;
    // Each import creates a new board and returns its id.
    const std::string id = files::import_project_archive(*db, archive_path(b), root, written);
    tx.commit();
    // Deleting the imported board is left out of the time, so the next import starts from a board
    // count that does not grow with each iteration.
    state.PauseTiming();
    db->execute("DELETE FROM boards WHERE id=?1", id);
    state.ResumeTiming();
  }
  state.counters["peak_above_start_mb"] = rss_mb("VmHWM:") - before;
}
BENCHMARK(BM_ImportProject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velora::bench
