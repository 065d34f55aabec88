#!/usr/bin/env bash
# Desktop start under Xvfb: from launching velora-nexa to the page's first contentful paint, once
# on a new data folder and then RUNS times on the existing one. The program's test report gives
# the moments (milliseconds since 1970): when it started, when the backend was ready, when the
# window was shown and when the page first painted.
# Run: bench/desktop_start.sh [RUNS]   env VELORA_NEXA_BIN (default build/velora-nexa)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
nexa=${VELORA_NEXA_BIN:-$root/build/velora-nexa}
runs=${1:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One X server and one session bus for every run, so their own start is not timed.
cat >"$work/runs.sh" <<'EOF'
set -euo pipefail
nexa=$1 work=$2 runs=$3
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache NO_AT_BRIDGE=1
mkdir -p "$HOME"
for i in $(seq 0 "$runs"); do
  report=$work/report-$i.json
  launched=$(date +%s%3N)
  VELORA_NEXA_TEST_REPORT=$report timeout 90 "$nexa" >"$work/nexa-$i.out" 2>&1
  echo "$launched $report" >>"$work/launches"
done
EOF
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  bash "$work/runs.sh" "$nexa" "$work" "$runs" >"$work/xvfb.out" 2>&1

node - "$work/launches" <<'EOF'
const fs = require('fs');
const rows = fs.readFileSync(process.argv[2], 'utf8').trim().split('\n').map((line) => {
  const [launched, file] = line.split(' ');
  const r = JSON.parse(fs.readFileSync(file, 'utf8'));
  const t0 = Number(launched);
  return {
    paint: r.page.firstPaint === null ? NaN : r.page.firstPaint - t0,
    shown: r.shownMs - t0,
    backend: r.backendMs - t0,
    main: r.startedMs - t0,
  };
});
const fmt = (r) =>
  `first paint ${r.paint.toFixed(0)} ms (main entered ${r.main} ms, backend ready ` +
  `${r.backend} ms, window shown ${r.shown} ms)`;
console.log(`new data folder: ${fmt(rows[0])}`);
const existing = rows.slice(1);
existing.forEach((r, i) => console.log(`existing folder, run ${i + 1}: ${fmt(r)}`));
const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(
  `existing folder: median first paint ${med(existing.map((r) => r.paint)).toFixed(0)} ms ` +
    `over ${existing.length} runs (target < 1000 ms)`,
);
EOF
