#!/usr/bin/env bash
# The long run of the team server's board load test: 32 clients (or the first argument) edit
# one board for 60 s (or the second argument), then every edit must be on the board and in its
# change log exactly once.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 3 --target velora_team_server_tests
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
VELORA_LOAD_CLIENTS="${1:-32}" VELORA_LOAD_SECONDS="${2:-60}" build/tests/velora_team_server_tests \
  --gtest_filter='TeamBoardSync.ConcurrentEditorsLoseNothingAndEachEditIsLoggedOnce' \
  --gtest_output="json:$report"
grep -o '"edits": "[0-9]*"' "$report" | tr -d '"' || true
