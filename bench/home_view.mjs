// Browser benchmark of the home page over 50 generated boards of 1,000 items each, in headless
// Chromium against velora-serve: the time from the page's start to the first painted frame with
// a card, and the time the statistics of all boards take (the page's own measure
// `velora.home-stats`).
// Run: node bench/home_view.mjs [BOARDS [ITEMS]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board).
//   Targets: first cards under 1,000 ms; statistics under 200 ms.
//   env VELORA_SERVE_BINS=a,b compares builds of the host: each gets a copy of the same boards
//   and its own browser, and their starts alternate, so that the machine's load falls on all
//   alike.
//   env RUNS=N: starts per host (default 7).
//   PROFILE=1 also prints the functions with the most own time of one more start.
//   TRACE=N: N more starts on the first host under Chrome's tracing; for each, what the page
//   thread did before the first card's frame, and each statistics measure with the collector's
//   time inside it. The last trace is written to bench-home-view.json.
import {
  cpSync,
  existsSync,
  mkdtempSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser, serveBin, startServe } from "../tests/e2e/support.mjs";
import { printOwnTime, seedBoard, stats } from "./browser_bench.mjs";
import { chromeTrace } from "./browserHarness.mjs";

const boards = Number(process.argv[2] ?? 50);
const items = Number(process.argv[3] ?? 1000);
const RUNS = Number(process.env.RUNS ?? 7);
const bins = process.env.VELORA_SERVE_BINS?.split(",") ?? [serveBin];

// Runs in the page: the first frame painted after a home card exists.
function watchFirstCard() {
  const marks = (window.__home = { painted: null });
  const watch = () => {
    if (document.querySelector(".hg-card")) {
      requestAnimationFrame(() => {
        marks.painted = performance.now();
        performance.mark("bench-home-painted");
      });
    } else requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

// One start of the page: its marks once every board is in.
async function start(page, url, blank = true) {
  if (blank) await page.goto("about:blank");
  await page.goto(url);
  await page.waitForFunction(() => window.__home?.painted != null, null, {
    timeout: 120000,
  });
  // Every board in: the statistics, computed as the bundles arrive, are complete.
  await page.waitForFunction(
    (n) => document.querySelectorAll(".hc-project").length === n,
    boards,
    { timeout: 120000 },
  );
  const r = await page.evaluate(() => {
    const measures = performance
      .getEntriesByName("velora.home-stats")
      .map((e) => ({ start: e.startTime, duration: e.duration }));
    return {
      painted: window.__home.painted,
      measures,
      stats: measures.reduce((a, e) => a + e.duration, 0),
      projects: document.querySelectorAll(".hc-project").length,
    };
  });
  if (r.projects !== boards)
    throw new Error(`the page shows ${r.projects} projects of ${boards}`);
  return r;
}

const GC =
  /^(V8\.GC_|MajorGC|MinorGC|V8\.GCScavenger|V8\.GCFinalizeMC|BlinkGC\.)/;

// The spans of a user timing name in a trace (ms, trace clock), by the begin and end events.
function userSpans(events, name) {
  const open = new Map();
  const spans = [];
  for (const e of events
    .filter((x) => x.name === name)
    .sort((x, y) => x.ts - y.ts)) {
    const key = `${e.pid}:${e.id ?? e.id2?.local}`;
    if (e.ph === "b") open.set(key, e.ts / 1000);
    else if (e.ph === "e" && open.has(key)) {
      spans.push([open.get(key), e.ts / 1000]);
      open.delete(key);
    } else if (e.ph === "R" || e.ph === "I" || e.ph === "n")
      spans.push([e.ts / 1000, e.ts / 1000]);
  }
  return spans;
}

// What one traced start shows: the page thread's time by event before the first card's frame,
// and each statistics measure with the collector's time inside it.
function traceReport(events) {
  const measures = userSpans(events, "velora.home-stats");
  const painted = userSpans(events, "bench-home-painted")[0]?.[0];
  const nav = events
    .filter(
      (e) => e.name === "navigationStart" && e.args?.data?.isLoadingMainFrame,
    )
    .sort((x, y) => x.ts - y.ts)
    .at(-1);
  const mark = events.find((e) => e.name === "velora.home-stats");
  const onMain = events.filter(
    (e) => e.ph === "X" && e.pid === mark?.pid && e.tid === mark?.tid,
  );
  const from = nav ? nav.ts / 1000 : 0;
  const before = new Map();
  for (const e of onMain) {
    const a = Math.max(e.ts / 1000, from);
    const b = Math.min((e.ts + (e.dur ?? 0)) / 1000, painted ?? 0);
    if (b > a) before.set(e.name, (before.get(e.name) ?? 0) + (b - a));
  }
  console.log(
    `  first card painted ${((painted ?? 0) - from).toFixed(0)} ms after the navigation; page thread before it (ms):`,
  );
  for (const [k, v] of [...before.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 14))
    console.log(`    ${v.toFixed(1).padStart(7)}  ${k}`);
  const gcs = onMain.filter((e) => GC.test(e.name)).sort((x, y) => x.ts - y.ts);
  const line = measures.map(([a, b]) => {
    // Nested collector events are counted once.
    let gc = 0;
    let covered = -Infinity;
    for (const e of gcs) {
      const s = Math.max(e.ts / 1000, a, covered);
      const t = Math.min((e.ts + e.dur) / 1000, b);
      if (t > s) gc += t - s;
      covered = Math.max(covered, (e.ts + e.dur) / 1000);
    }
    // Which collections: a young or full one by what set it off, or a step of marking.
    const why = [
      ...new Set(
        gcs
          .filter((e) => e.ts / 1000 < b && (e.ts + e.dur) / 1000 > a)
          .map((e) =>
            /^(MinorGC|MajorGC)$/.test(e.name)
              ? `${e.name} ${e.args?.type ?? ""}`.trim()
              : e.name === "V8.GC_MC_INCREMENTAL"
                ? "marking step"
                : null,
          )
          .filter(Boolean),
      ),
    ].join("; ");
    return `${(b - a).toFixed(0)}${gc >= 1 ? `(gc ${gc.toFixed(0)} ${why})` : ""}@${(a - from).toFixed(0)}`;
  });
  const total = measures.reduce((n, [a, b]) => n + b - a, 0);
  console.log(
    `  statistics ${total.toFixed(0)} ms in ${measures.length} measures, ms(gc)@start: ${line.join(" ")}`,
  );
}

const work = mkdtempSync(path.join(tmpdir(), "velora-bench-home-"));
const hosts = [];
try {
  // VELORA_HOME_SEEDED=DIR keeps the generated boards there for the next run (seeding 50 boards
  // takes minutes on a busy machine).
  const kept = process.env.VELORA_HOME_SEEDED;
  const seeded = kept ?? path.join(work, "seeded");
  if (!kept || !existsSync(seeded)) {
    const t0 = Date.now();
    for (let i = 0; i < boards; i++) seedBoard(seeded, items);
    console.log(
      `seeded ${boards} boards of ${items} items in ${Date.now() - t0} ms`,
    );
  }
  for (const [k, bin] of bins.entries()) {
    const dataDir = path.join(work, `data${k}`);
    cpSync(seeded, dataDir, { recursive: true });
    // A build from before the sign-in gate knows no --start-local.
    const serve = await startServe({ bin, dataDir }).catch(() =>
      startServe({ bin, dataDir, startLocal: false }),
    );
    const browser = await launchBrowser({
      viewport: { width: 1400, height: 900 },
    });
    hosts.push({ serve, browser, painted: [], computed: [] });
    const page = await browser.context.newPage();
    await page.addInitScript(watchFirstCard);
    hosts[k].page = page;
  }
  // The first start of each host warms the browser's cache of the page's scripts; it is not
  // counted.
  for (let run = 0; run <= RUNS; run++) {
    for (const h of hosts) {
      const r = await start(h.page, h.serve.url);
      if (run === 0) continue;
      h.painted.push(r.painted);
      h.computed.push(r.stats);
      if (process.env.VERBOSE)
        console.log(
          `  [${bins[hosts.indexOf(h)]}] first card ${r.painted.toFixed(0)} ms, statistics ` +
            `${r.stats.toFixed(0)} ms: ${r.measures.map((m) => m.duration.toFixed(0)).join(" ")}`,
        );
    }
  }
  const { page, serve } = hosts[0];
  for (let t = 0; t < Number(process.env.TRACE ?? 0); t++) {
    await page.goto("about:blank");
    const events = await chromeTrace(
      page,
      () => start(page, serve.url, false),
      [
        "devtools.timeline",
        "disabled-by-default-devtools.timeline",
        "blink.user_timing",
        "loading",
        "v8",
        "v8.execute",
        "disabled-by-default-v8.gc",
        "disabled-by-default-v8.cpu_profiler",
      ],
    );
    console.log(`traced start ${t + 1}:`);
    traceReport(events);
    writeFileSync(
      "bench-home-view.json",
      JSON.stringify({ traceEvents: events }),
    );
  }
  if (process.env.PROFILE) {
    // One more start under the CPU profiler: the functions with the most own time.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await page.goto("about:blank");
    await cdp.send("Profiler.start");
    await page.goto(serve.url);
    await page.waitForFunction(
      (n) => document.querySelectorAll(".hc-project").length === n,
      boards,
      { timeout: 120000 },
    );
    const { profile } = await cdp.send("Profiler.stop");
    printOwnTime(profile);
  }
  const f = (s) =>
    `median ${s.median.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms, max ${s.max.toFixed(0)} ms`;
  for (const [k, h] of hosts.entries()) {
    const who = bins.length > 1 ? `[${bins[k]}] ` : "";
    console.log(
      `${who}first cards painted after start: ${f(stats(h.painted))}  (target < 1000 ms)`,
    );
    console.log(
      `${who}statistics of ${boards} boards:    ${f(stats(h.computed))}  (target < 200 ms)`,
    );
  }
} finally {
  for (const h of hosts) {
    await h.browser?.close();
    await h.serve.stop();
  }
  rmSync(work, { recursive: true, force: true });
}
