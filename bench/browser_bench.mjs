// What the browser benchmarks share: seeding the generated board into a data folder, the
// in-page marks of the bundle's arrival and the first painted frame, opening the board on a
// view, the main-thread meter and summary figures.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../tests/e2e/support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const seedBin =
  process.env.VELORA_SEED_BIN ||
  path.join(root, "build", "bench", "velora_seed_board");

// Seeds the generated board (and `links` finish-to-start links) into `dataDir`; its id.
export function seedBoard(dataDir, items, links) {
  const args = [dataDir, String(items)];
  if (links !== undefined) args.push(String(links));
  const seeded = spawnSync(seedBin, args, { encoding: "utf8" });
  if (seeded.status !== 0) throw new Error(`seeding failed: ${seeded.stderr}`);
  return seeded.stdout.trim();
}

// Runs in the page (addInitScript): when get_board was asked and its answer has fully arrived (the
// browser's own resource timing, so the benchmark adds nothing to the page's work), and when the
// first frame drawn with an element matching the selector given to start() has been painted.
export function instrument() {
  const marks = (window.__bench = {
    arrived: null,
    requested: null,
    painted: null,
    start: null,
  });
  // The first get_board answer after start(): a board drawn from its first rows asks for
  // them first and for the whole board after; the frame timed is the one painted from them.
  let since = 0;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (
        e.name.endsWith("/ipc/get_board") &&
        e.startTime >= since &&
        (marks.arrived === null || e.responseEnd < marks.arrived)
      ) {
        marks.arrived = e.responseEnd;
        marks.requested = e.startTime;
      }
    }
  }).observe({ type: "resource", buffered: true });
  marks.start = (selector) => {
    since = performance.now();
    marks.arrived = null;
    marks.painted = null;
    const watch = () => {
      if (document.querySelector(selector)) {
        // This frame paints the element. A task posted from its callback runs once that paint
        // is done, before any task the page posts from its own callbacks of the same frame
        // (this one was asked for first); waiting for the next frame's callback instead would
        // also count whatever work the page left for after its first paint.
        setTimeout(() => {
          marks.painted = performance.now();
        }, 0);
      } else requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  };
}

export function stats(list) {
  const s = [...list].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p95: q(0.95), max: s[s.length - 1] };
}

// Prints the functions with the most own time in a CPU profile (Profiler.stop's answer).
export function printOwnTime(profile, top = 15) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const n = byId.get(id).callFrame;
    const key = `${n.functionName || "(anon)"} ${n.url.split("/").pop()}:${n.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  for (const [k, ms] of [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, top))
    console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${k}`);
}

// Gives the board a view that opening it shows first, then a bench page (from `open`).
export async function pageOnView(serve, boardId, view, open = benchPage) {
  const saved = JSON.parse(
    (
      await serve.post("/ipc/save_view", {
        boardId,
        config: {},
        ...view,
      })
    ).text,
  );
  if (!saved.ok) throw new Error(`save_view: ${saved.error}`);
  return open(serve);
}

// A page on velora-serve with the marks installed (and `setUp` run before the page's own
// scripts), once the shell has loaded its boards and warmed its view modules.
export async function benchPage(serve, setUp = null) {
  const browser = await launchBrowser({
    viewport: { width: 1400, height: 900 },
  });
  const page = await browser.context.newPage();
  await page.addInitScript(instrument);
  if (setUp) await page.addInitScript(setUp);
  await page.goto(serve.url);
  await page.waitForFunction(() => Boolean(window.__VELORA_SHELL__));
  // The backend's get_board of a large board takes seconds on its own; that is not timed here.
  await page
    .getByText("Loading your boards…")
    .waitFor({ state: "detached", timeout: 180000 });
  await page.waitForTimeout(2500);
  return { browser, page };
}

// Opens the board `runs` times from the notes page (the home page would load every board
// itself); each time, from the bundle's arrival (fromEnd) and from asking for it (fromAsk) to
// the first frame painted with `selector`. With `view`, the board must have opened on it.
export async function timeOpenings(page, boardId, selector, runs, view = null) {
  const fromEnd = [];
  const fromAsk = [];
  for (let run = 0; run < runs; run++) {
    await page.evaluate(() => window.__VELORA_SHELL__.setView("notes"));
    await page
      .locator('main.content[data-view="notes"]')
      .waitFor({ timeout: 60000 });
    await page.evaluate(
      ([id, sel]) => {
        window.__bench.start(sel);
        window.dispatchEvent(
          new CustomEvent("velora:open-item", { detail: { boardId: id } }),
        );
      },
      [boardId, selector],
    );
    await page.waitForFunction(
      () => window.__bench.painted !== null && window.__bench.arrived !== null,
      null,
      { timeout: 180000 },
    );
    if (view !== null) {
      const shown = await page
        .locator("main.content")
        .getAttribute("data-view");
      if (shown !== view) throw new Error(`the board opened on ${shown}`);
    }
    const t = await page.evaluate(() => ({
      end: window.__bench.painted - window.__bench.arrived,
      ask: window.__bench.painted - window.__bench.requested,
    }));
    fromEnd.push(t.end);
    fromAsk.push(t.ask);
    // A table drawn from the board's first rows reads the rest after its first frame; the next
    // opening waits for it (its sections' counts show), so that it is not timed beside it.
    if (selector === ".vt-row")
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll(".vt-scount")].some(
            (e) => e.textContent !== "",
          ),
        null,
        { timeout: 180000 },
      );
  }
  return { fromEnd, fromAsk };
}

// The renderer's main-thread busy time so far, in seconds, from the browser's own accounting.
export async function busyMeter(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  return async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find(
      (m) => m.name === "TaskDuration",
    ).value;
}
