// Browser benchmark of the home page over 50 generated boards of 1,000 items each, in headless
// Chromium against velora-serve: the time from the page's start to the first painted frame with
// a card, and the time the statistics of all boards take (the page's own measure
// `velora.home-stats`).
// Run: node bench/home_view.mjs [BOARDS [ITEMS]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board).
//   Targets: first cards under 1,000 ms; statistics under 200 ms. PROFILE=1 also prints the
//   functions with the most own time of one more start.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowser, startServe } from "../tests/e2e/support.mjs";
import { printOwnTime, seedBoard, stats } from "./browser_bench.mjs";

const boards = Number(process.argv[2] ?? 50);
const items = Number(process.argv[3] ?? 1000);
const RUNS = 7;

// Runs in the page: the first frame painted after a home card exists.
function watchFirstCard() {
  const marks = (window.__home = { painted: null });
  const watch = () => {
    if (document.querySelector(".hg-card")) {
      requestAnimationFrame(() => {
        marks.painted = performance.now();
      });
    } else requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

const work = mkdtempSync(path.join(tmpdir(), "velora-bench-home-"));
const dataDir = path.join(work, "data");
let serve;
let browser;
try {
  const t0 = Date.now();
  for (let i = 0; i < boards; i++) seedBoard(dataDir, items);
  console.log(
    `seeded ${boards} boards of ${items} items in ${Date.now() - t0} ms`,
  );
  serve = await startServe({ dataDir });
  browser = await launchBrowser({ viewport: { width: 1400, height: 900 } });
  const page = await browser.context.newPage();
  await page.addInitScript(watchFirstCard);

  const painted = [];
  const computed = [];
  // The first run warms the browser's cache of the page's scripts; it is not counted.
  for (let run = 0; run <= RUNS; run++) {
    await page.goto("about:blank");
    await page.goto(serve.url);
    await page.waitForFunction(() => window.__home?.painted != null, null, {
      timeout: 120000,
    });
    // Every board in: the statistics, computed as the bundles arrive, are complete.
    await page.waitForFunction(
      (n) => document.querySelectorAll(".hc-project").length === n,
      boards,
      { timeout: 120000 },
    );
    const r = await page.evaluate(() => ({
      painted: window.__home.painted,
      stats: performance
        .getEntriesByName("velora.home-stats")
        .reduce((a, e) => a + e.duration, 0),
      cards: document.querySelectorAll(".hg-card").length,
      projects: document.querySelectorAll(".hc-project").length,
    }));
    if (r.projects !== boards)
      throw new Error(`the page shows ${r.projects} projects of ${boards}`);
    if (run === 0) continue;
    painted.push(r.painted);
    computed.push(r.stats);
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
  console.log(
    `first cards painted after start: ${f(stats(painted))}  (target < 1000 ms)`,
  );
  console.log(
    `statistics of ${boards} boards:    ${f(stats(computed))}  (target < 200 ms)`,
  );
} finally {
  await browser?.close();
  await serve?.stop();
  rmSync(work, { recursive: true, force: true });
}
