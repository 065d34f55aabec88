#!/usr/bin/env bash
# Sets up, builds and starts the program, with the team server on its built-in address
# (127.0.0.1:8420) unless something already answers there; the team server stops with the
# program. Without a display it starts the loopback host instead and prints its address.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

team_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/8420) 2>/dev/null; then
  bash scripts/team-server.sh >/dev/null &
  team_pid=$!
  trap '[ -n "$team_pid" ] && kill "$team_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
fi

if [ -x build/velora-nexa ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  build/velora-nexa
  exit $?
fi
echo "No desktop display found: starting velora-serve; open the address below in a browser."
build/velora-serve "$@"
