// Browser benchmark of the insight views on the shared generated board (10,000 items by
// default): the time from the bundle's arrival to the first painted frame of the dashboard
// (extra cards shown), a chart of each kind, and the workload view of 50 people, in headless
// Chromium against velora-serve.
// Run: node bench/insights_views.mjs [ITEMS]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board). Needs the sqlite3 command to add the 50 people.
//   Target: under 300 ms for each.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startServe } from "../tests/e2e/support.mjs";
import { benchPage, seedBoard, stats, timeOpenings } from "./browser_bench.mjs";

const items = Number(process.argv[2] ?? 10000);
const RUNS = 5;
const PEOPLE = 50;
const KINDS = ["column", "bar", "pie", "donut", "line", "area", "stacked"];

// With PROFILE set: one more opening, traced; the functions with the most own time between the
// answer's last byte and the painted frame (timing (a)) are printed, to see where it goes. The
// trace's clock is matched to the page's by a mark set when the opening starts.
async function profileOnce(page, boardId, c) {
  const cdp = await page.context().newCDPSession(page);
  await page.evaluate(() => window.__VELORA_SHELL__.setView("notes"));
  await page
    .locator('main.content[data-view="notes"]')
    .waitFor({ timeout: 60000 });
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const complete = new Promise((done) =>
    cdp.once("Tracing.tracingComplete", done),
  );
  await cdp.send("Tracing.start", {
    transferMode: "ReportEvents",
    traceConfig: {
      includedCategories: [
        "blink.user_timing",
        "disabled-by-default-v8.cpu_profiler",
      ],
    },
  });
  const started = await page.evaluate(
    ([id, sel]) => {
      performance.mark("bench-start");
      const at = performance.now();
      window.__bench.start(sel);
      window.dispatchEvent(
        new CustomEvent("velora:open-item", { detail: { boardId: id } }),
      );
      return at;
    },
    [boardId, c.selector],
  );
  await page.waitForFunction(
    () => window.__bench.painted !== null && window.__bench.arrived !== null,
    null,
    { timeout: 180000 },
  );
  await cdp.send("Tracing.end");
  await complete;
  await cdp.detach();
  const marks = await page.evaluate(() => ({
    from: window.__bench.arrived,
    to: window.__bench.painted,
  }));
  const mark = events.find((e) => e.name === "bench-start");
  const shift = mark.ts / 1000 - started;
  const [from, to] = [marks.from + shift, marks.to + shift];
  const nodes = new Map();
  const self = new Map();
  let t = 0;
  const chunks = events
    .filter(
      (e) =>
        e.pid === mark.pid &&
        (e.name === "Profile" || e.name === "ProfileChunk"),
    )
    .sort((a, b) => a.ts - b.ts);
  for (const e of chunks) {
    if (e.name === "Profile") {
      t = e.args.data.startTime;
      continue;
    }
    const cpu = e.args.data.cpuProfile ?? {};
    for (const n of cpu.nodes ?? []) nodes.set(n.id, n.callFrame);
    const deltas = e.args.data.timeDeltas ?? [];
    (cpu.samples ?? []).forEach((id, k) => {
      const dt = deltas[k] ?? 0;
      t += dt;
      if (t / 1000 < from || t / 1000 > to) return;
      const f = nodes.get(id);
      const key = `${f.functionName || "(anon)"} ${(f.url ?? "").split("/").pop()}:${f.lineNumber}:${f.columnNumber}`;
      self.set(key, (self.get(key) ?? 0) + dt / 1000);
    });
  }
  const top = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 12);
  console.log(`profile of ${c.name}, ${(to - from).toFixed(0)} ms:`);
  for (const [k, ms] of top)
    console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${k}`);
}

const work = mkdtempSync(path.join(tmpdir(), "velora-bench-insights-"));
const dataDir = path.join(work, "data");
let serve;
let browser;
try {
  const boardId = seedBoard(dataDir, items);

  // 50 people, and the board's people cells spread over all of them.
  const people = Array.from(
    { length: PEOPLE },
    (_, i) =>
      `INSERT INTO people(id,name,color,capacity_hours) VALUES ('person-${i}','Person ${i}','#5B54C9',40);`,
  ).join("");
  const spread =
    `UPDATE cells SET value='{"ids":["person-' || (abs(random()) % ${PEOPLE}) || '"]}' ` +
    `WHERE column_id IN (SELECT id FROM columns_ WHERE board_id='${boardId}' AND type='people');`;
  const sql = spawnSync(
    "sqlite3",
    [path.join(dataDir, "velora.db"), people + spread],
    {
      encoding: "utf8",
    },
  );
  if (sql.error || sql.status !== 0)
    throw new Error(`sqlite3: ${sql.error ?? sql.stderr}`);

  serve = await startServe({ dataDir });
  const save = async (view) => {
    const r = JSON.parse(
      (await serve.post("/ipc/save_view", { boardId, ...view })).text,
    );
    if (!r.ok) throw new Error(`save_view: ${r.error}`);
    return r.value;
  };
  const cases = [
    ...(process.env.FLOOR
      ? [
          {
            name: "floor",
            kind: process.env.FLOOR,
            config: {},
            selector: "main.content .view-placeholder",
          },
        ]
      : []),
    { name: "dashboard", kind: "dashboard", config: {}, selector: ".db-extra" },
    ...KINDS.map((k) => ({
      name: `chart ${k}`,
      kind: "chart",
      config: {
        charts: [
          {
            id: `ch_${k}`,
            kind: k,
            groupBy: "__group",
            measure: "count",
            sort: "natural",
            showValues: true,
          },
        ],
      },
      selector: ".ch-chart .ch-svg",
    })),
    {
      name: `workload (${PEOPLE} people)`,
      kind: "workload",
      config: {},
      selector: '[data-check="over"] .wl-stats',
    },
  ];
  for (const c of cases)
    c.id = await save({
      name: c.name,
      kind: c.kind,
      config: c.config,
      pos: 100,
    });

  let page;
  ({ browser, page } = await benchPage(serve, () =>
    localStorage.setItem("velora.dash.more", "1"),
  ));

  const results = [];
  let pos = 0;
  for (const c of cases) {
    // The view to measure comes first, so that opening the board shows it.
    await save({
      id: c.id,
      name: c.name,
      kind: c.kind,
      config: c.config,
      pos: --pos,
    });
    const { fromEnd: times, fromAsk: asked } = await timeOpenings(
      page,
      boardId,
      c.selector,
      RUNS,
      c.kind,
    );
    // With the bundle already in the store: from leaving a stand-in view to the case's first
    // painted frame, which is the view's own work.
    const own = [];
    for (let run = 0; run < RUNS; run++) {
      await page.evaluate(() => window.__VELORA_SHELL__.setView("raid"));
      await page
        .locator('main.content[data-view="raid"]')
        .waitFor({ timeout: 60000 });
      await page.waitForTimeout(200);
      const t0 = await page.evaluate((sel) => {
        window.__bench.start(sel);
        return performance.now();
      }, c.selector);
      await page
        .locator(".vtb-tab", {
          has: page.locator(".vtb-name", {
            hasText: new RegExp(`^${c.name.replace(/[()]/g, "\\$&")}$`),
          }),
        })
        .click();
      await page.waitForFunction(() => window.__bench.painted !== null, null, {
        timeout: 60000,
      });
      own.push(await page.evaluate((t) => window.__bench.painted - t, t0));
    }
    results.push([c.name, stats(times), stats(own), stats(asked)]);
    if (process.env.PROFILE) await profileOnce(page, boardId, c);
  }

  console.log(
    `insights_views: ${items} items, ${RUNS} runs each; (a) last byte of get_board to the first ` +
      `painted frame, (b) with the bundle in the store, tab click to the first painted frame, ` +
      `(c) get_board asked to the first painted frame (the backend's own time included)`,
  );
  for (const [name, a, b, c] of results)
    console.log(
      `${name.padEnd(22)} (a) median ${a.median.toFixed(0)} ms, max ${a.max.toFixed(0)} ms; ` +
        `(b) median ${b.median.toFixed(0)} ms, max ${b.max.toFixed(0)} ms (target < 300 ms); ` +
        `(c) median ${c.median.toFixed(0)} ms`,
    );
} finally {
  await browser?.close();
  await serve?.stop();
  rmSync(work, { recursive: true, force: true });
}
