#!/usr/bin/env bash
# Sets up, builds and runs every test: C++ (plain and under ASan/UBSan), the front end's
# type check, lint, format check and unit tests, and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=UTC LC_ALL=C.UTF-8

# Each stage says when it began, so a slow one shows in the log.
stage() { echo "== $* (at ${SECONDS} s)"; }

bash scripts/bootstrap.sh
jobs=$(nproc)
# ccache keeps the second build (and the next run on this machine) short.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

stage "format check"
git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' |
  xargs -r clang-format --dry-run --Werror

stage "front end"
(
  cd web
  npm run --silent typecheck
  npm run --silent lint
  npm run --silent format:check
  npx vitest run
  npx vite build --logLevel warn
)

stage "C++ build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORA_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

# The browser tests need only the plain build and spend most of their time waiting on pages, so
# they run beside the sanitizer build; their output is shown whole once both are done.
e2e_pid=""
e2e_log="$(mktemp)"
stop_e2e() { if [ -n "$e2e_pid" ]; then kill -- "-$e2e_pid" 2>/dev/null || true; fi; }
trap stop_e2e EXIT
if [ -d tests/e2e ] && ls tests/e2e/*.test.mjs >/dev/null 2>&1; then
  stage "browser tests (started; output below when done)"
  VELORA_SERVE_BIN="$PWD/build/velora-serve" VELORA_BUILD_DIR="$PWD/build" \
    setsid node --test --test-concurrency=1 tests/e2e/ >"$e2e_log" 2>&1 &
  e2e_pid=$!
fi

stage "C++ tests and one smoke run of every benchmark under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELORA_WERROR=ON -DVELORA_SANITIZE=ON \
  -DVELORA_BUILD_GTK=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 600)

if [ -n "$e2e_pid" ]; then
  e2e_rc=0
  wait "$e2e_pid" || e2e_rc=$?
  e2e_pid=""
  stage "browser tests"
  cat "$e2e_log"
  [ "$e2e_rc" -eq 0 ] || exit "$e2e_rc"
fi
echo "== all tests passed in ${SECONDS} s"
