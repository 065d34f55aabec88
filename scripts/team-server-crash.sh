#!/usr/bin/env bash
# The long run of the team server's kill -9 tests: 50 cycles (or the number given) of sign-ins,
# account, board and document writes killed at random moments, each followed by the checks that
# every answered write is there and the database is sound; and keyed item writes whose lost
# answers are sent again after the restart, counted for writes lost and writes stored twice.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 3 --target velora_team_server_tests
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
VELORA_CRASH_CYCLES="${1:-50}" build/tests/velora_team_server_tests \
  --gtest_filter='TeamServerCrash.*' | tee "$log" || status=$?
echo
echo "Writes lost and stored twice:"
grep '^kill test:' "$log" || echo "(no count: the keyed kill test did not finish)"
exit "$status"
