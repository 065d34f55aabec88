#!/usr/bin/env bash
# Starts velora-nexa under Xvfb on a fresh data folder with a stored setting, waits until the
# page has read it through the bridge and received a backend event, and keeps a screenshot;
# then again with the backend's set-up held back until the window is shown.
# usage: desktop_window.sh VELORA_NEXA VELORA_SERVE SCREENSHOT_DIR
set -euo pipefail
nexa=$1 serve=$2 shots=$3
work=$(mktemp -d)
serve_pid=
cleanup() {
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache NO_AT_BRIDGE=1
mkdir -p "$HOME"
data=$XDG_DATA_HOME/com.velora.nexa
# Tests reach no update server: the start-up check is switched off in the preference file.
mkdir -p "$data" && printf '{\n  "auto_check": false\n}\n' >"$data/update-prefs.json"

# The setting the page will read, stored by the loopback host on the same data folder.
"$serve" --data-dir "$data" --port 0 >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
for _ in $(seq 100); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
line=$(head -1 "$work/serve.out")
base=$(sed -E 's|^velora-serve listening on (http://[^#]+)#token=.*$|\1|' <<<"$line")
token=$(sed -E 's|^.*#token=([0-9a-f]+)$|\1|' <<<"$line")
curl -sf -X POST -H "X-Velora-Token: $token" -d '{"key":"bridge_probe","value":"from-the-test"}' \
  "${base}ipc/save_setting" >/dev/null
kill -TERM "$serve_pid"
wait "$serve_pid"
serve_pid=

# usage: check_run REPORT_NAME [HOLD_SETUP]
check_run() {
run=$1
report=$work/$1.json
status=0
hold=()
[ -n "${2:-}" ] && hold=(VELORA_NEXA_TEST_HOLD_SETUP=1)
env VELORA_NEXA_TEST_REPORT="$report" "${hold[@]}" timeout 90 \
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$nexa" >"$work/nexa.out" 2>&1 ||
  status=$?
mkdir -p "$shots"
[ -f "$report.png" ] && cp "$report.png" "$shots/$1.png"
fail() {
  echo "FAIL ($run): $*"
  echo "--- velora-nexa output"
  cat "$work/nexa.out"
  [ -f "$report" ] && { echo "--- report"; cat "$report"; }
  exit 1
}
[ "$status" -eq 0 ] || fail "velora-nexa exited with $status"
[ -f "$report" ] || fail "no report: the page never answered"
expect() {
  node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    process.exit(eval(process.argv[2]) ? 0 : 1)' "$report" "$1" || fail "expected $1"
}
expect 'r.page.url === "velora://localhost/"'
expect 'r.page.host === "desktop"'
expect 'r.page.bridge === "ok"'
expect 'r.page.inlineRan === false' # the policy reached the page
expect 'r.page.result === JSON.stringify("from-the-test")'
expect 'r.commands.includes("load_setting")'
expect 'r.page.lastEvent === "update-available " + JSON.stringify({ from: "a worker thread" })'
expect 'r.title === "Velora Nexa"'
expect 'r.width === 1280 && r.height === 860'
# The window was shown by the page's first content, never blank before it.
expect 'r.shownBy === "content" && r.page.firstPaint >= r.shownMs'
[ -s "$shots/$1.png" ] || fail "no screenshot"
[ "$(stat -c %s "$shots/$1.png")" -gt 5000 ] || fail "the screenshot is empty"
# The program closed its database: no write-ahead log is left over.
[ ! -s "$data/velora.db-wal" ] || fail "the database was not closed"
}

check_run desktop-window
# With set-up held back until the window is shown and a command waits, the page draws and
# sends its first commands before the backend is ready; they wait for it and are answered. A
# page that waited for the backend to draw would never be shown by its content.
check_run desktop-window-late-backend hold
node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  process.exit(r.shownMs < r.backendMs && r.waited > 0 ? 0 : 1)' \
  "$work/desktop-window-late-backend.json" ||
  { echo "FAIL: the window waited for the backend, or no command waited for it"; exit 1; }
echo "ok: screenshots in $shots"
