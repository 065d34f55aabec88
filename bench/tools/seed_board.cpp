// Seeds the shared generated board into an application data folder, so that velora-serve can
// serve it to the browser benchmarks. Usage: velora_seed_board DATA_DIR [ITEMS [LINKS]]
// LINKS finish-to-start links join items to later ones (none by default). Prints the board's id.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "board_generator.h"
#include "core/ids.h"
#include "core/services.h"
#include "main/setup.h"

namespace {

// Each item to the next, then to the one 300 further on (the same start day, one row down on a
// timeline), then to the one after next, until there are `count` links. Never a cycle.
void add_links(velora::Conn& c, const std::vector<std::string>& ids, int count) {
  if (count <= 0) return;
  velora::Tx tx(c);
  const int n = static_cast<int>(ids.size());
  int made = 0;
  for (int step : {1, 300, 2}) {
    for (int i = 0; i + step < n && made < count; ++i, ++made) {
      c.execute("INSERT INTO deps(id, pred_id, succ_id, type, lag) VALUES (?1, ?2, ?3, 'FS', 0)",
                velora::new_id(), ids[static_cast<size_t>(i)], ids[static_cast<size_t>(i + step)]);
    }
  }
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s DATA_DIR [ITEMS [LINKS]]\n", argv[0]);
    return 2;
  }
  const int items = argc >= 3 ? std::atoi(argv[2]) : 10000;
  const int links = argc == 4 ? std::atoi(argv[3]) : 0;
  if (items <= 0) {
    std::fprintf(stderr, "ITEMS must be a positive number\n");
    return 2;
  }
  try {
    velora::SetupOptions opts;
    opts.paths.data_dir = std::filesystem::path(argv[1]);
    opts.start_workers = false;
    auto made = velora::setup_app(opts, velora::default_services(), nullptr);
    if (const auto* fatal = std::get_if<velora::FatalError>(&made)) {
      std::fprintf(stderr, "%s: %s\n", fatal->title.c_str(), fatal->text.c_str());
      return 1;
    }
    auto& app = std::get<std::unique_ptr<velora::App>>(made);
    std::string id;
    {
      auto db = app->ctx.lock_db();
      const auto board = velora::bench::generate_board(*db, items);
      id = board.board_id;
      add_links(*db, board.item_ids, links);
    }
    std::printf("%s\n", id.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
