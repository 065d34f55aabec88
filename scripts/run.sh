#!/usr/bin/env bash
# Sets up, builds and starts the program. Without a display it starts the loopback host
# instead and prints its address.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/velora-nexa ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/velora-nexa
fi
echo "No desktop display found: starting velora-serve; open the address below in a browser."
exec build/velora-serve "$@"
