// Publishing a board under a share link: the snapshot of the 10,000-item board, its hashing
// form, and compression with encryption, apart from the fixed cost of the key derivation.
#include <benchmark/benchmark.h>

#include "board_generator.h"
#include "run_error.h"
#include "share/crypto.h"
#include "share/snapshot.h"
#include "smoke.h"

namespace velora::bench {
namespace {

share::Snapshot snapshot_of(BenchBoard& b) {
  auto db = b.app->db->lock();
  auto r = share::build_share_snapshot(*db, b.board.board_id, std::nullopt, std::nullopt);
  if (share::failed(r)) {
    stop_run(share::failure_text(r));
    return {};
  }
  return std::get<share::Snapshot>(std::move(r));
}

const std::string& bench_key() {
  static const std::string key =
      std::get<share::ShareKeys>(
          share::derive_share_keys("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", std::nullopt,
                                   "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"))
          .enc_key;
  return key;
}

// What one upload costs besides the request: snapshot, hash, gzip and AES-GCM.
void BM_SharePublish(benchmark::State& state) {
  BenchBoard& b = bench_board(kBoardItems);
  size_t text = 0, payload = 0;
  for (auto _ : state) {
    const share::Snapshot snap = snapshot_of(b);
    const std::string hash = share::sha256_hex(snap.hashing_form);
    const auto sealed = share::encrypt_share_payload(
        bench_key(), std::get<std::string>(share::random_nonce_hex()), snap.text);
    text = snap.text.size();
    payload = std::get<std::string>(sealed).size();
    benchmark::DoNotOptimize(hash);
  }
  state.counters["snapshot_bytes"] = static_cast<double>(text);
  state.counters["payload_chars"] = static_cast<double>(payload);
}
BENCHMARK(BM_SharePublish)->Unit(benchmark::kMillisecond)->MinTime(min_time(2));

// The parts alone.
void BM_ShareSnapshot(benchmark::State& state) {
  BenchBoard& b = bench_board(kBoardItems);
  for (auto _ : state) benchmark::DoNotOptimize(snapshot_of(b));
}
BENCHMARK(BM_ShareSnapshot)->Unit(benchmark::kMillisecond)->MinTime(min_time(2));

void BM_ShareSeal(benchmark::State& state) {
  BenchBoard& b = bench_board(kBoardItems);
  const share::Snapshot snap = snapshot_of(b);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        share::encrypt_share_payload(bench_key(), "000102030405060708090a0b", snap.text));
  }
}
BENCHMARK(BM_ShareSeal)->Unit(benchmark::kMillisecond)->MinTime(min_time(2));

// The fixed cost a password adds once per link.
void BM_SharePasswordDerivation(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(share::derive_share_keys("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
                                                      std::string("correct horse"),
                                                      "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
  }
}
BENCHMARK(BM_SharePasswordDerivation)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velora::bench
