// What the browser benchmarks share: seeding the generated board into a data folder, the
// in-page marks of the bundle's arrival and the first painted frame, and summary figures.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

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

// Runs in the page (addInitScript): when get_board's answer has fully arrived (the browser's own
// resource timing, so the benchmark adds nothing to the page's work), and the first frame painted
// after an element matching the selector given to start() exists.
export function instrument() {
  const marks = (window.__bench = {
    arrived: null,
    painted: null,
    start: null,
  });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.name.endsWith("/ipc/get_board")) marks.arrived = e.responseEnd;
    }
  }).observe({ type: "resource", buffered: true });
  marks.start = (selector) => {
    marks.arrived = null;
    marks.painted = null;
    const watch = () => {
      if (document.querySelector(selector)) {
        // the next frame's callback runs after the element was painted
        requestAnimationFrame(() => {
          marks.painted = performance.now();
        });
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
