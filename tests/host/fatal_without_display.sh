#!/usr/bin/env bash
# A database that cannot be opened ends velora-nexa with code 1 and, without a display, the
# fatal text on standard error.
# usage: fatal_without_display.sh VELORA_NEXA
set -euo pipefail
nexa=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data/com.velora.nexa
mkdir -p "$data/velora.db"  # a folder where the database file should be
status=0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" "$nexa" >"$work/out" 2>"$work/err" || status=$?
fail() {
  echo "FAIL: $*"
  cat "$work/err"
  exit 1
}
[ "$status" -eq 1 ] || fail "exit code $status"
grep -qxF "Velora - cannot start" "$work/err" || fail "no title"
grep -qxF "Velora could not open its project database." "$work/err" || fail "no text"
grep -qxF "If another copy of the app is already running, close it and try again." "$work/err" ||
  fail "no advice"
grep -qxF "$data/velora.db" "$work/err" || fail "no database path"
echo ok
