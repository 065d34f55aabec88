#!/usr/bin/env bash
# The long run of the team server's kill -9 test: 50 cycles (or the number given) of sign-ins
# and account writes killed at random moments, each followed by the checks that every answered
# write is there and the database is sound.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 3 --target velora_team_server_tests
VELORA_CRASH_CYCLES="${1:-50}" build/tests/velora_team_server_tests \
  --gtest_filter='TeamServerCrash.*'
