// Runs of the schedule command on a seeded board, for instruction counts under callgrind and
// counters under perf without the board's generation in them. Usage:
//   velora_schedule_run seed DATA_DIR ITEMS   the benchmark's linked board into a new folder
//   velora_schedule_run run DATA_DIR [write [RUNS]]
//       compute_schedule once, or RUNS times with every link's lag moved by a day before each
//       later run (untimed, as the benchmark does). Each run's wall and CPU time (the command's
//       thread, its system part, and the whole process), page faults, page cache counters and
//       span on the monotonic clock (for `perf record -k CLOCK_MONOTONIC` and `perf report
//       --time`) go to stderr.
// e.g. valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*compute_schedule(*'
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <variant>

#include "board_generator.h"
#include "core/services.h"
#include "dispatch/command.h"
#include "graph_generator.h"
#include "main/setup.h"

namespace {

std::string first_text(velora::Conn& c, const char* sql, const std::string& arg = {}) {
  velora::Stmt st = c.prepare(sql);
  if (!arg.empty()) st.bind(1, arg);
  return st.step() ? st.text(0) : std::string();
}

struct Usage {
  double wall_ms, thread_ms, thread_sys_ms, process_ms;
  long minor_faults, major_faults;
};

double ms_of(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

Usage usage_now() {
  rusage self{}, thread{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_THREAD, &thread);
  const auto wall = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration<double, std::milli>(wall).count(),
          ms_of(thread.ru_utime) + ms_of(thread.ru_stime),
          ms_of(thread.ru_stime),
          ms_of(self.ru_utime) + ms_of(self.ru_stime),
          self.ru_minflt,
          self.ru_majflt};
}

// The connection's page cache counters (they count from the connection's opening).
struct PageCounts {
  int hits, misses, writes, spills;
};

PageCounts page_counts(sqlite3* db) {
  PageCounts out{};
  int high = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &out.hits, &high, 0);
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &out.misses, &high, 0);
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &out.writes, &high, 0);
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &out.spills, &high, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  const bool write = mode == "run" && argc >= 4 && std::string(argv[3]) == "write";
  if ((mode != "seed" || argc != 4) && (mode != "run" || argc > 5 || (argc == 5 && !write))) {
    std::fprintf(stderr, "usage: %s seed DATA_DIR ITEMS | run DATA_DIR [write [RUNS]]\n", argv[0]);
    return 2;
  }
  const int runs = argc == 5 ? std::max(1, std::atoi(argv[4])) : 1;
  try {
    velora::SetupOptions opts;
    opts.paths.data_dir = std::filesystem::path(argv[2]);
    opts.start_workers = false;
    auto made = velora::setup_app(opts, velora::default_services(), nullptr);
    if (const auto* fatal = std::get_if<velora::FatalError>(&made)) {
      std::fprintf(stderr, "%s: %s\n", fatal->title.c_str(), fatal->text.c_str());
      return 1;
    }
    auto& app = std::get<std::unique_ptr<velora::App>>(made);
    if (mode == "seed") {
      auto db = app->ctx.lock_db();
      const auto board = velora::bench::generate_board(*db, std::atoi(argv[3]));
      velora::bench::add_random_links(*db, board.item_ids);
      return 0;
    }
    velora::Json args;
    {
      auto db = app->ctx.lock_db();
      // The generated board is the largest.
      const std::string board = first_text(
          *db, "SELECT board_id FROM items GROUP BY board_id ORDER BY count(*) DESC LIMIT 1");
      args["boardId"] = board;
      args["timelineColumn"] = first_text(
          *db, "SELECT id FROM columns_ WHERE board_id=?1 AND type='timeline' LIMIT 1", board);
    }
    args["writeBack"] = write;
    for (int run = 0; run < runs; ++run) {
      if (run > 0) {
        auto db = app->ctx.lock_db();
        db->execute("UPDATE deps SET lag = lag + ?1", int64_t{run % 2 == 1 ? 1 : -1});
      }
      sqlite3* raw = app->ctx.lock_db()->raw();
      const PageCounts pages_before = page_counts(raw);
      const Usage before = usage_now();
      const velora::CommandResult r =
          velora::invoke(velora::command_table(), app->ctx, "compute_schedule", args);
      const Usage after = usage_now();
      const PageCounts pages_after = page_counts(raw);
      if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
      }
      std::printf("%zu bytes\n", r.value_text().size());
      std::fprintf(stderr,
                   "run %d: wall %.1f ms, cpu %.1f ms (system %.1f ms; process %.1f ms), faults "
                   "%ld minor %ld major, written %s, from %.6f to %.6f s\n",
                   run + 1, after.wall_ms - before.wall_ms, after.thread_ms - before.thread_ms,
                   after.thread_sys_ms - before.thread_sys_ms, after.process_ms - before.process_ms,
                   after.minor_faults - before.minor_faults,
                   after.major_faults - before.major_faults,
                   write ? r.value()["written_back"].dump().c_str() : "-", before.wall_ms / 1e3,
                   after.wall_ms / 1e3);
      std::fprintf(stderr, "  page cache: %d hits, %d misses, %d written, %d spilled\n",
                   pages_after.hits - pages_before.hits, pages_after.misses - pages_before.misses,
                   pages_after.writes - pages_before.writes,
                   pages_after.spills - pages_before.spills);
    }
    // Closing the application is not what is measured; skip it.
    std::fflush(stdout);
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
