#!/usr/bin/env bash
# Many people editing one board on the team server: 32 people (or the first argument), each
# signed in on their own connection, set cells of the board for 60 s (or the second argument)
# as fast as the server answers. Prints the answered writes a second and their latency, and
# fails when a write was refused or the board's number did not rise once for each answered one.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 3 --target velora_team_server_load
build/bench/velora_team_server_load board "${1:-32}" "${2:-60}"
