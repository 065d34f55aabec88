// Browser benchmark of the timeline view on the shared generated board (10,000 items) with
// 20,000 links, in headless Chromium against velora-serve: the time from the bundle's arrival
// to the first painted bars, and the main-thread work of each frame while scrolling, zooming
// and dragging a bar (with a check that a drag redraws only that bar and its own arrows).
// Run: node bench/timeline.mjs [ITEMS [LINKS]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board). Targets: under 800 ms to bars, under 16 ms per frame.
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
const links = Number(process.argv[3] ?? 20000);
const RUNS = Number(process.env.RUNS ?? 5);
const FRAMES = 300;
const STEP_PX = 160;
const PASSES = 5;
const ZOOMS = 30;
const DRAG_FRAMES = 200;

const work = mkdtempSync(path.join(tmpdir(), "velora-bench-timeline-"));
let serve;
let browser;
try {
  const boardId = seedBoard(path.join(work, "data"), items, links);
  serve = await startServe({ dataDir: path.join(work, "data") });
  // A timeline view ahead of the others, so that opening the board shows the timeline.
  let page;
  ({ browser, page } = await pageOnView(serve, boardId, {
    name: "Timeline",
    kind: "timeline",
    pos: -1,
  }));
  const { fromEnd: toBars } = await timeOpenings(
    page,
    boardId,
    "g.tl-item",
    RUNS,
  );
  const rowsTotal = await page.evaluate(
    () => document.querySelector(".tl-body")?.offsetHeight / 40,
  );
  // Let the store's schedule computation of the large board come back first.
  await page.waitForFunction(
    () => document.querySelector(".tl-finish") !== null,
    null,
    { timeout: 180000 },
  );

  const busy = await busyMeter(page);

  // Scrolling: one step per frame, in both directions.
  const scrollPasses = [];
  const gaps = [];
  for (let pass = 0; pass < PASSES; pass++) {
    await page.evaluate(() => {
      const el = document.querySelector(".tl-scroll");
      el.scrollTop = 0;
      el.scrollLeft = 0;
    });
    await page.waitForTimeout(400);
    const before = await busy();
    gaps.push(
      ...(await page.evaluate(
        ([frames, step]) =>
          new Promise((resolve) => {
            const el = document.querySelector(".tl-scroll");
            const out = [];
            let last = null;
            let n = 0;
            const tick = (ts) => {
              if (last !== null) out.push(ts - last);
              last = ts;
              if (n++ >= frames) return resolve(out);
              el.scrollTop += step;
              if (n % 10 === 0) el.scrollLeft += step / 4;
              requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
          }),
        [FRAMES, STEP_PX],
      )),
    );
    scrollPasses.push((((await busy()) - before) * 1000) / FRAMES);
  }

  // Zooming: one zoom change per frame, through day, week and month.
  await page.evaluate(() => {
    document.querySelector(".tl-scroll").scrollTop = 0;
  });
  await page.waitForTimeout(400);
  const zoomBefore = await busy();
  await page.evaluate(
    (n) =>
      new Promise((resolve) => {
        const buttons = [...document.querySelectorAll(".tl-zoom button")];
        let k = 0;
        const tick = () => {
          if (k >= n) return resolve();
          buttons[k++ % buttons.length].click();
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    ZOOMS,
  );
  const perZoom = (((await busy()) - zoomBefore) * 1000) / ZOOMS;

  // Dragging: day zoom, a bar in view dragged right and back, one pointer move per frame,
  // released where it started (so nothing is written). Every element whose attributes change
  // is counted.
  await page.locator(".tl-zoom button", { hasText: "Day" }).click();
  await page.waitForTimeout(400);
  const dragBefore = await busy();
  const drag = await page.evaluate(
    (frames) =>
      new Promise((resolve) => {
        const g = document.querySelector("g.tl-item:not(.point)");
        const rect = g.querySelector("rect.tl-bar").getBoundingClientRect();
        const scroll = document.querySelector(".tl-scroll");
        const x0 = rect.left + 4;
        const y = rect.top + rect.height / 2;
        const changed = new Set();
        const mo = new MutationObserver((list) => {
          for (const m of list) changed.add(m.target);
        });
        mo.observe(document.querySelector(".tl-chart"), {
          attributes: true,
          subtree: true,
        });
        const fire = (target, type, x) =>
          target.dispatchEvent(
            new PointerEvent(type, {
              bubbles: true,
              cancelable: true,
              clientX: x,
              clientY: y,
              button: 0,
              pointerId: 1,
              isPrimary: true,
            }),
          );
        fire(g.querySelector("rect.tl-bar"), "pointerdown", x0);
        let n = 0;
        const tick = () => {
          if (n >= frames) {
            fire(scroll, "pointerup", x0);
            mo.disconnect();
            const arrows = [...changed].filter((el) => el.matches("path"));
            const other = [...changed].filter(
              (el) => !el.matches("path") && el !== g && !g.contains(el),
            );
            resolve({
              arrowsRedrawn: arrows.length,
              arrowsDrawn: document.querySelectorAll("path.tl-arrow").length,
              otherChanged: other.length,
            });
            return;
          }
          const half = frames / 2;
          const dx = (n < half ? n : frames - n) * 3;
          fire(scroll, "pointermove", x0 + dx);
          n++;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    DRAG_FRAMES,
  );
  const perDrag = (((await busy()) - dragBefore) * 1000) / DRAG_FRAMES;

  const r = stats(toBars);
  const g = stats(gaps);
  console.log(
    `timeline: ${items} items (${rowsTotal} rows), ${links} links, ${RUNS} opens`,
  );
  console.log(
    `bundle arrival to first painted bars: median ${r.median.toFixed(0)} ms, ` +
      `p95 ${r.p95.toFixed(0)} ms, max ${r.max.toFixed(0)} ms (target < 800 ms)`,
  );
  console.log(
    `scrolling: main-thread busy ${stats(scrollPasses).median.toFixed(2)} ms per frame ` +
      `(target < 16 ms; passes ${scrollPasses.map((p) => p.toFixed(1)).join(", ")}); ` +
      `frame spacing median ${g.median.toFixed(1)} ms, p95 ${g.p95.toFixed(1)} ms`,
  );
  console.log(
    `zooming: ${perZoom.toFixed(2)} ms of main-thread work per zoom change (target < 16 ms)`,
  );
  console.log(
    `dragging: ${perDrag.toFixed(2)} ms per frame (target < 16 ms); ` +
      `${drag.arrowsRedrawn} of ${drag.arrowsDrawn} drawn arrows redrawn, ` +
      `${drag.otherChanged} other elements changed`,
  );
} finally {
  await browser?.close();
  await serve?.stop();
  rmSync(work, { recursive: true, force: true });
}
