#!/usr/bin/env bash
# Sets up, builds and runs every test: C++ (under ASan/UBSan), the desktop window's, the front
# end's type check, lint, format check and unit tests, and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=UTC LC_ALL=C.UTF-8

# Each stage says when it began, so a slow one shows in the log.
stage() { echo "== $* (at ${SECONDS} s)"; }

bash scripts/bootstrap.sh
jobs=$(nproc)
# A test fails on time only when it hangs: on a busy machine a working one may take many times
# its quiet time.
hang=1800
echo "== $jobs processors, load $(cut -d" " -f1-3 /proc/loadavg) (at ${SECONDS} s)"
# ccache keeps the second build (and the next run on this machine) short.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The checks read sources only and each runs on one processor, so they run side by side.
stage "format check and front end checks"
checks=()
(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' |
  xargs -r clang-format --dry-run --Werror) & checks+=($!)
(cd web && npm run --silent typecheck) & checks+=($!)
(cd web && npm run --silent lint) & checks+=($!)
(cd web && npm run --silent format:check) & checks+=($!)
failed=0
for pid in "${checks[@]}"; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || { echo "== a format or front end check failed"; exit 1; }

# The plain build makes what the front end's tests and the browser tests run (the programs and
# the desktop window), optimised as shipped; the C++ tests build and run once, under the
# sanitizers below. Line tables only (-g1): stack traces keep their files and lines.
stage "C++ build of the programs, and the desktop window's tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs" --target velora-serve velora-team-server velora-nexa \
  velora_seed_board velora_schedule_run velora_team_server_load
(cd build && ctest --output-on-failure -j "$jobs" --timeout "$hang" -R '^desktop_')

# After the build: some unit tests compare velora-serve with velora-team-server.
stage "front end unit tests"
# One worker a processor: the runner's own default leaves one processor out, half the machine
# on two.
(cd web && VELORA_BUILD_DIR="$PWD/../build" npx vitest run --maxWorkers="$jobs")

stage "C++ tests and one smoke run of every benchmark under AddressSanitizer and UndefinedBehaviorSanitizer"
# -O1, as the sanitizers advise: the checked tests run about twice as fast as unoptimised.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELORA_WERROR=ON -DVELORA_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" \
  -DVELORA_BUILD_GTK=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
# Two tests a processor: many of them spend their time waiting on a deadline or on a server
# they started, not computing.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$((jobs * 2))" --timeout "$hang")

# The browser tests run after the rest: under the load of the sanitizer tests their pages'
# timings drift and a few steps time out. Each file has its own servers and browser, so a
# few run side by side, one per two processors (two at least, since a file spends much of its
# time waiting on its pages, and at most four).
if [ -d tests/e2e ] && ls tests/e2e/*.test.mjs >/dev/null 2>&1; then
  browsers=$((jobs / 2))
  [ "$browsers" -lt 2 ] && browsers=2
  [ "$browsers" -gt 4 ] && browsers=4
  stage "browser tests ($browsers at a time)"
  # Screenshots only of failed steps unless asked for (VELORA_E2E_SHOTS=1 keeps every screen's).
  VELORA_E2E_SHOTS="${VELORA_E2E_SHOTS:-0}" \
    VELORA_SERVE_BIN="$PWD/build/velora-serve" VELORA_BUILD_DIR="$PWD/build" \
    node --test --test-concurrency="$browsers" tests/e2e/
fi
echo "== all tests passed in ${SECONDS} s"
