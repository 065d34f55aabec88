// The command shell's own costs: dispatch of a cheap command and id generation.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/ids.h"
#include "main/setup.h"

namespace {

void BM_NewId(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(velora::new_id());
}
BENCHMARK(BM_NewId);

// Builds a whole app in its own temporary data folder, named with a fresh id so that runs never
// share data, with workers off, then times only the dispatch of load_setting through the command
// table.
void BM_DispatchLoadSetting(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / ("velora-bench-" + velora::new_id());
  velora::SetupOptions opts;
  opts.paths.data_dir = dir;
  opts.start_workers = false;
  // std::get throws if set-up returned anything but an app.
  auto app = std::get<std::unique_ptr<velora::App>>(
      velora::setup_app(opts, velora::default_services(), nullptr));
  const velora::Json args = {{"key", "theme"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        velora::invoke(velora::command_table(), app->ctx, "load_setting", args));
  }
  // The app is destroyed before its folder is removed.
  app.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DispatchLoadSetting);

}  // namespace
