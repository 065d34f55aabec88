// One run of the schedule command on a seeded board, for instruction counts under callgrind
// without the board's generation in them. Usage:
//   velora_schedule_run seed DATA_DIR ITEMS   the benchmark's linked board into a new folder
//   velora_schedule_run run DATA_DIR [write]  compute_schedule once (with write-back if asked)
// e.g. valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*compute_schedule(*'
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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  if ((mode != "seed" || argc != 4) && (mode != "run" || argc > 4)) {
    std::fprintf(stderr, "usage: %s seed DATA_DIR ITEMS | run DATA_DIR [write]\n", argv[0]);
    return 2;
  }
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
    args["writeBack"] = argc == 4 && std::string(argv[3]) == "write";
    const velora::CommandResult r =
        velora::invoke(velora::command_table(), app->ctx, "compute_schedule", args);
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    std::printf("%zu bytes\n", r.value_text().size());
    // Closing the application is not what is measured; skip it.
    std::fflush(stdout);
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
