#!/usr/bin/env bash
# The long run of the offline copy's reliability test: 50 offline/online cycles (or the number
# given) against a team server with dropped, delayed and refused requests. A second argument
# picks another seed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 3 --target velora-team-server
cd web
VELORA_BUILD_DIR="$PWD/../build" VELORA_RELIABILITY_CYCLES="${1:-50}" \
  VELORA_RELIABILITY_SEED="${2:-4807}" npx vitest run tests/offlineReliability.test.ts
