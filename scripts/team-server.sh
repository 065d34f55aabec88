#!/usr/bin/env bash
# Starts the built team server in the foreground on its data folder (made 0700), with its
# request log (no queries, no bodies) beside the data. run.sh starts it in the background;
# alone it serves until Ctrl+C.
#   bash scripts/team-server.sh [--data-dir DIR] [--port N] [--listen ADDR] [--trusted-proxy ADDR]...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${VELORA_TEAM_SERVER_BIN:-$root/build/velora-team-server}"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/com.velora.nexa/team-server"
port=8420
listen=()
proxies=()
while [ $# -gt 0 ]; do
  case "$1" in
    --data-dir) data_dir="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --listen) listen=(--listen "$2"); shift 2 ;;
    --trusted-proxy) proxies+=(--trusted-proxy "$2"); shift 2 ;;
    *) echo "usage: bash scripts/team-server.sh [--data-dir DIR] [--port N] [--listen ADDR] [--trusted-proxy ADDR]..." >&2; exit 2 ;;
  esac
done
if [ ! -x "$bin" ]; then
  echo "No team server at $bin: build it first (bash scripts/run.sh, or cmake --build build)." >&2
  exit 1
fi
mkdir -p "$data_dir" && chmod 700 "$data_dir"
exec "$bin" --data-dir "$data_dir" --port "$port" "${listen[@]}" "${proxies[@]}" 2>>"$data_dir/requests.log"
