// Seeds the shared generated board into an application data folder, so that velora-serve can
// serve it to the browser benchmark. Usage: velora_seed_board DATA_DIR [ITEMS]
// Prints the new board's id.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <variant>

#include "board_generator.h"
#include "core/services.h"
#include "main/setup.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR [ITEMS]\n", argv[0]);
    return 2;
  }
  const int items = argc == 3 ? std::atoi(argv[2]) : 10000;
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
      id = velora::bench::generate_board(*db, items).board_id;
    }
    std::printf("%s\n", id.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
