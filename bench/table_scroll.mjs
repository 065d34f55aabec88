// Browser benchmark of the table view on the shared generated board (10,000 items by default):
// the time from the bundle's arrival to the first painted rows, and the cost of each frame while
// scrolling through the table, in headless Chromium against velora-serve.
// Run: node bench/table_scroll.mjs [ITEMS]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board). Targets: under 800 ms to rows, under 16 ms per frame.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startServe } from "../tests/e2e/support.mjs";
import {
  busyMeter,
  pageOnView,
  seedBoard,
  stats,
  timeOpenings,
} from "./browser_bench.mjs";

const items = Number(process.argv[2] ?? 10000);
const FRAMES = 300;
const STEP_PX = 160;
const RUNS = 5;
const SCROLL_PASSES = 5;

const work = mkdtempSync(path.join(tmpdir(), "velora-bench-table-"));
let serve;
let browser;
try {
  const boardId = seedBoard(path.join(work, "data"), items);
  serve = await startServe({ dataDir: path.join(work, "data") });
  // The generated board has only the start-up default views; give it a table view first so
  // that opening it shows the table, as a new project's would.
  let page;
  ({ browser, page } = await pageOnView(serve, boardId, {
    name: "Table",
    kind: "table",
    pos: 0,
  }));

  // Open the board from an application page: the bundle arrives, the table draws.
  const { fromEnd: toRows } = await timeOpenings(
    page,
    boardId,
    ".vt-row",
    RUNS,
  );

  // Scroll the table one step per frame; main-thread busy time per frame from the browser's
  // own task accounting, and the spacing of the animation frames.
  await page
    .locator(".grid-scroll .vt-row")
    .first()
    .waitFor({ timeout: 60000 });
  const busy = await busyMeter(page);
  // Several passes from the top; the middle one is reported, as one pass on a shared machine
  // varies by a few milliseconds a frame.
  const passes = [];
  const gaps = [];
  for (let pass = 0; pass < SCROLL_PASSES; pass++) {
    await page.evaluate(() => {
      document.querySelector(".grid-scroll").scrollTop = 0;
    });
    await page.waitForTimeout(500);
    const before = await busy();
    gaps.push(
      ...(await page.evaluate(
        ([frames, step]) =>
          new Promise((resolve) => {
            const el = document.querySelector(".grid-scroll");
            const out = [];
            let last = null;
            let n = 0;
            const tick = (ts) => {
              if (!el) return resolve(out);
              if (last !== null) out.push(ts - last);
              last = ts;
              if (n++ >= frames) return resolve(out);
              el.scrollTop += step;
              requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
          }),
        [FRAMES, STEP_PX],
      )),
    );
    passes.push((((await busy()) - before) * 1000) / FRAMES);
  }
  const rowsShown = await page.locator(".vt-row").count();

  const r = stats(toRows);
  const g = stats(gaps);
  const perFrame = stats(passes).median;
  console.log(
    `table_scroll: ${items} items, ${RUNS} opens, ${SCROLL_PASSES} passes of ${FRAMES} frames of ${STEP_PX} px`,
  );
  console.log(
    `bundle arrival to first painted rows: median ${r.median.toFixed(0)} ms, ` +
      `p95 ${r.p95.toFixed(0)} ms, max ${r.max.toFixed(0)} ms (target < 800 ms)`,
  );
  console.log(
    `scrolling: main-thread busy ${perFrame.toFixed(2)} ms per frame (target < 16 ms; ` +
      `passes ${passes.map((p) => p.toFixed(1)).join(", ")}); ` +
      `frame spacing median ${g.median.toFixed(1)} ms, p95 ${g.p95.toFixed(1)} ms, ` +
      `max ${g.max.toFixed(1)} ms; ${rowsShown} rows in the document`,
  );
} finally {
  await browser?.close();
  await serve?.stop();
  rmSync(work, { recursive: true, force: true });
}
