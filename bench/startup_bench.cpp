// Start-up on a data folder that already holds many boards: the database steps of set-up
// (open, schema, migrations, the two default-view passes, the share table), timed from a
// closed file each time, as a restart of the program meets them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "core/clock.h"
#include "core/ids.h"
#include "main/setup.h"
#include "seed/seed.h"
#include "smoke.h"

namespace {

namespace fs = std::filesystem;

// A database of `boards` boards, each with the eight views a new board gets, written once per
// size.
fs::path many_boards(int64_t boards) {
  static std::map<int64_t, fs::path> made;
  if (auto it = made.find(boards); it != made.end()) return it->second;
  const fs::path dir = fs::temp_directory_path() / ("velora-bench-startup-" + velora::new_id());
  fs::create_directories(dir);
  const fs::path db = dir / "velora.db";
  {
    auto c = velora::prepare_database(db);
    velora::Tx tx(*c);
    const int64_t now = velora::now_ms();
    for (int64_t i = 0; i < boards; ++i) {
      const std::string id = velora::new_id();
      c->execute("INSERT INTO boards(id,name,created_at,updated_at) VALUES (?1,?2,?3,?3)", id,
                 "Board " + std::to_string(i), now);
      velora::seed::seed_default_views(*c, id);
    }
    tx.commit();
  }
  // The first start gives every board its default views; later starts find them there.
  velora::prepare_database(db);
  made[boards] = db;
  return db;
}

void BM_StartUpDatabase(benchmark::State& state) {
  const fs::path db = many_boards(velora::bench::sized(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(velora::prepare_database(db));
  state.counters["views"] = [&] {
    auto c = velora::Conn::open(db.string());
    velora::Stmt st = c->prepare("SELECT COUNT(*) FROM views_");
    st.step();
    return static_cast<double>(st.i64(0));
  }();
}
BENCHMARK(BM_StartUpDatabase)->Arg(2'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
