#!/usr/bin/env bash
# A longer run of the command fuzz test under AddressSanitizer and UndefinedBehaviorSanitizer
# than the one CI makes. Usage: scripts/fuzz-commands.sh [calls per test] [seed]
# (defaults: 100000 calls, a seed from the clock, printed so a failure can be replayed).
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=UTC LC_ALL=C.UTF-8
calls=${1:-100000}
seed=${2:-$(date +%s)}

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELORA_WERROR=ON -DVELORA_SANITIZE=ON \
  -DVELORA_BUILD_BENCH=OFF -DVELORA_BUILD_GTK=OFF >/dev/null
cmake --build build-asan -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target velora_tests

echo "== fuzzing the command set: $calls calls per test, seed $seed"
VELORA_FUZZ_CALLS="$calls" VELORA_FUZZ_SEED="$seed" \
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-asan/tests/velora_tests --gtest_filter='CommandFuzz.*'
