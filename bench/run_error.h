#pragma once
// A benchmark whose command fails stops the whole run, with the error and a failing status.
// Skipping the run instead is not safe with repetitions: the benchmark library (1.7) reads the
// statistics of the first repetition even when that one was skipped and crashes there, which
// hid the command's own error behind a segmentation fault.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velora::bench {

[[noreturn]] inline void stop_run(std::string_view why) {
  std::fflush(stdout);
  std::fprintf(stderr, "velora_bench: stopped: %.*s\n", static_cast<int>(why.size()), why.data());
  std::exit(EXIT_FAILURE);
}

}  // namespace velora::bench
