#pragma once
// The smoke run: every benchmark once, on small data. The sanitizer build runs it in CI
// (VELORA_BENCH_SMOKE=1), so that a memory error in any benchmark fails there instead of
// showing up now and then as a crash of a timed run.
#include <algorithm>
#include <cstdlib>

namespace velora::bench {

inline bool smoke_run() {
  static const bool on = [] {
    const char* v = std::getenv("VELORA_BENCH_SMOKE");
    return v != nullptr && *v != '\0' && *v != '0';
  }();
  return on;
}

// A size as given, or a fiftieth of it (at least one) in the smoke run.
inline int sized(int n) { return smoke_run() ? std::max(1, n / 50) : n; }

// A benchmark's own minimum time (or warm-up), next to nothing in the smoke run.
inline double min_time(double seconds) { return smoke_run() ? 1e-6 : seconds; }
inline double warm_up(double seconds) { return smoke_run() ? 0 : seconds; }

}  // namespace velora::bench
