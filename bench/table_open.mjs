// Browser benchmark of opening the table at several board sizes: from the moment the browser
// records the last byte of get_board's answer to the first frame painted with rows, five
// openings per size, each size on its own generated board and velora-serve.
// Run: node bench/table_open.mjs [ITEMS...]   (default 10 200 467 1000 10000 100000)
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board). Target: under 150 ms at every size.
//   env VELORA_SERVE_BINS=a,b compares builds of the host: each gets a copy of the same board
//   and its own browser, and their openings alternate, so that the machine's load falls on all
//   alike.
//   PROFILE=1: one more opening per size on the first host, traced; prints the page thread's
//   busiest functions and trace events between the answer's last byte and the painted mark,
//   the answers arriving in that span, and writes the trace to bench-table-open-ITEMS.json
//   (open it in Chrome's performance panel).
// Each opening starts once the page is settled: the last one's whole board and every answer it
// asked for after it (schedule, update counts, formulas, date automations) are in.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { serveBin, startServe } from "../tests/e2e/support.mjs";
import {
  benchPage,
  instrument,
  pageOnView,
  seedBoard,
  stats,
  timeOpenings,
} from "./browser_bench.mjs";
import { chromeTrace } from "./browserHarness.mjs";
import { plainPage } from "./plain_page.mjs";

const sizes = process.argv.slice(2).map(Number);
if (sizes.length === 0) sizes.push(10, 200, 467, 1000, 10000, 100000);
const bins = process.env.VELORA_SERVE_BINS?.split(",") ?? [serveBin];
const RUNS = 5;
// The page is a plain Chromium's (see plain_page.mjs); VELORA_BENCH_PLAYWRIGHT=1 opens it in
// Playwright's instead, as this benchmark did before, whose figures include the browser's copy
// of every answer under 10 MB.
const openPage =
  process.env.VELORA_BENCH_PLAYWRIGHT === "1"
    ? (serve) => benchPage(serve, answersMeter)
    : (serve) =>
        plainPage(serve, [instrument, answersMeter], {
          width: 1400,
          height: 900,
        });

// Runs in the page before its scripts: the fetches asked and answered (the browser's resource
// timing records an answer at its last byte), and the last answers' names and times.
function answersMeter() {
  const meter = (window.__answers = {
    asked: 0,
    answered: 0,
    last: 0,
    log: [],
  });
  const fetch = window.fetch;
  window.fetch = function (...args) {
    meter.asked++;
    meter.last = performance.now();
    // A request that fails leaves no timing entry.
    return fetch.apply(this, args).catch((e) => {
      meter.answered++;
      throw e;
    });
  };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.initiatorType !== "fetch") continue;
      meter.answered++;
      meter.last = performance.now();
      meter.log.push({
        name: e.name.split("/").slice(-2).join("/"),
        startTime: e.startTime,
        responseEnd: e.responseEnd,
        bytes: e.encodedBodySize,
      });
      if (meter.log.length > 200) meter.log.shift();
    }
  }).observe({ type: "resource" });
}

// Waits until every fetch the page asked is answered and none was asked or answered for a
// while: the whole board read after an opening's first frame, and the schedule, update counts,
// formulas and date automations asked once it is in, take seconds at 100,000 items on the
// backend's one command thread, and an answer of theirs arriving in the next opening's span
// was parsed there (megabytes of schedule at 100,000 items).
async function settled(page) {
  await page.waitForFunction(
    () => {
      const m = window.__answers;
      return m.asked === m.answered && performance.now() - m.last > 500;
    },
    null,
    { timeout: 600000 },
  );
}

// One opening under Chrome's tracing: the page thread's own time by trace event and by function,
// inside the timed span. The functions' times are samples of the wall clock: on a loaded machine
// they also count the time the thread waited for a CPU; the thread's CPU time is printed beside.
async function profileOpening(page, boardId, items) {
  await page.evaluate(() => window.__VELORA_SHELL__.setView("notes"));
  await page
    .locator('main.content[data-view="notes"]')
    .waitFor({ timeout: 60000 });
  await settled(page);
  let started = 0;
  const events = await chromeTrace(page, async () => {
    started = await page.evaluate((id) => {
      performance.mark("bench-start");
      const at = performance.now();
      window.__bench.start(".vt-row");
      window.dispatchEvent(
        new CustomEvent("velora:open-item", { detail: { boardId: id } }),
      );
      return at;
    }, boardId);
    await page.waitForFunction(
      () => window.__bench.painted !== null && window.__bench.arrived !== null,
      null,
      { timeout: 180000 },
    );
  }, [
    "devtools.timeline",
    "blink.user_timing",
    "v8",
    "v8.execute",
    "disabled-by-default-devtools.timeline",
    "disabled-by-default-v8.cpu_profiler",
    "disabled-by-default-v8.gc",
    "blink_gc",
    "toplevel",
  ]);
  const marks = await page.evaluate(() => ({
    from: window.__bench.arrived,
    to: window.__bench.painted,
    answers: window.__answers.log,
  }));
  const mark = events.find((e) => e.name === "bench-start");
  const shift = mark.ts / 1000 - started;
  const [from, to] = [marks.from + shift, marks.to + shift];
  writeFileSync(
    `bench-table-open-${items}.json`,
    JSON.stringify({ traceEvents: events, span: { from, to } }),
  );
  const inSpan = (e) =>
    e.pid === mark.pid &&
    e.tid === mark.tid &&
    e.ph === "X" &&
    e.ts / 1000 < to &&
    (e.ts + (e.dur ?? 0)) / 1000 > from;
  // Events by name, clipped to the span (nested events counted in each of their names).
  const byName = new Map();
  let threadTime = 0;
  for (const e of events.filter(inSpan)) {
    const a = Math.max(e.ts / 1000, from);
    const b = Math.min((e.ts + e.dur) / 1000, to);
    byName.set(e.name, (byName.get(e.name) ?? 0) + (b - a));
    if (e.name === "RunTask" && e.tdur)
      threadTime += (e.tdur / 1000) * ((b - a) / (e.dur / 1000));
  }
  const nodes = new Map();
  const parents = new Map();
  const self = new Map();
  const callers = new Map();
  const name = (f) =>
    `${f.functionName || "(anon)"} ${(f.url ?? "").split("/").pop()}:${f.lineNumber}:${f.columnNumber}`;
  let t = 0;
  for (const e of events
    .filter(
      (e) =>
        e.pid === mark.pid &&
        (e.name === "Profile" || e.name === "ProfileChunk"),
    )
    .sort((a, b) => a.ts - b.ts)) {
    if (e.name === "Profile") {
      t = e.args.data.startTime;
      continue;
    }
    const cpu = e.args.data.cpuProfile ?? {};
    for (const n of cpu.nodes ?? []) {
      nodes.set(n.id, n.callFrame);
      if (n.parent !== undefined) parents.set(n.id, n.parent);
    }
    const deltas = e.args.data.timeDeltas ?? [];
    (cpu.samples ?? []).forEach((id, k) => {
      const dt = deltas[k] ?? 0;
      t += dt;
      if (t / 1000 < from || t / 1000 > to) return;
      const key = name(nodes.get(id));
      self.set(key, (self.get(key) ?? 0) + dt / 1000);
      // The nearest three callers, for telling apart the uses of a busy function.
      const chain = [];
      let p = parents.get(id);
      while (p !== undefined && chain.length < 3) {
        chain.push(name(nodes.get(p)));
        p = parents.get(p);
      }
      const by = callers.get(key) ?? new Map();
      callers.set(key, by);
      const c = chain.join(" < ");
      by.set(c, (by.get(c) ?? 0) + dt / 1000);
    });
  }
  console.log(
    `profile at ${items} items: ${(to - from).toFixed(0)} ms from the last byte to the paint, ` +
      `page thread CPU ${threadTime.toFixed(0)} ms; trace events (ms):`,
  );
  for (const [k, v] of [...byName.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 16))
    console.log(`  ${v.toFixed(1).padStart(7)}  ${k}`);
  // The answers whose bytes the page took in the span (their parse runs as they arrive), and
  // those asked for in it: another request's body parsed here is not this opening's work.
  const requests = new Map();
  const request = (e) => {
    const id = e.args?.data?.requestId;
    if (!requests.has(id)) requests.set(id, { url: "?", bytes: 0 });
    return requests.get(id);
  };
  for (const e of events) {
    const at = e.ts / 1000;
    if (e.name === "ResourceSendRequest") {
      Object.assign(request(e), { url: e.args.data.url, sent: at });
    } else if (e.name === "ResourceReceivedData" && at >= from && at <= to) {
      request(e).bytes += e.args.data.encodedDataLength ?? 0;
    } else if (e.name === "ResourceFinish") {
      request(e).done = at;
    }
  }
  const since = (t) => (t === undefined ? "-" : `${(t - from).toFixed(0)}`);
  const arriving = [...requests.values()].filter(
    (r) =>
      r.bytes > 0 ||
      (r.sent !== undefined && r.sent >= from && r.sent <= to) ||
      (r.done !== undefined && r.done >= from && r.done <= to),
  );
  console.log(
    "  answers in the span (KB taken in it; asked / finished, ms from the last byte):",
  );
  for (const r of arriving)
    console.log(
      `  ${(r.bytes / 1024).toFixed(0).padStart(7)}  ${r.url.split("/").slice(-2).join("/")} ` +
        `(${since(r.sent)} / ${since(r.done)})`,
    );
  // The page's own record of the same (it also names those asked before the trace began).
  console.log(
    "  the page's answers overlapping the span (KB; asked / last byte):",
  );
  for (const a of marks.answers.filter(
    (a) => a.responseEnd >= marks.from && a.startTime <= marks.to,
  ))
    console.log(
      `  ${(a.bytes / 1024).toFixed(0).padStart(7)}  ${a.name} ` +
        `(${(a.startTime - marks.from).toFixed(0)} / ${(a.responseEnd - marks.from).toFixed(0)})`,
    );
  console.log("  functions, own time (ms):");
  for (const [k, v] of [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 20)) {
    console.log(`  ${v.toFixed(1).padStart(7)}  ${k}`);
    const top = [...(callers.get(k) ?? new Map()).entries()].sort(
      (a, b) => b[1] - a[1],
    )[0];
    if (top && top[0])
      console.log(`           from ${top[0]} (${top[1].toFixed(1)})`);
  }
}

const ms = (s) =>
  `median ${s.median.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms, max ${s.max.toFixed(0)} ms`;

console.log(`table_open: ${RUNS} opens per size (target < 150 ms)`);
for (const items of sizes) {
  const work = mkdtempSync(path.join(tmpdir(), "velora-bench-open-"));
  const hosts = [];
  try {
    const seeded = path.join(work, "seeded");
    const boardId = seedBoard(seeded, items);
    for (const [k, bin] of bins.entries()) {
      const dataDir = path.join(work, `data${k}`);
      cpSync(seeded, dataDir, { recursive: true });
      const serve = await startServe({ bin, dataDir });
      hosts.push({ serve, fromEnd: [], fromAsk: [] });
      Object.assign(
        hosts[k],
        await pageOnView(
          serve,
          boardId,
          { name: "Table", kind: "table", pos: 0 },
          openPage,
        ),
      );
    }
    // The start reads the last board opened, the generated one, whole.
    for (const h of hosts) await settled(h.page);
    for (let run = 0; run < RUNS; run++) {
      for (const h of hosts) {
        // The notes page, where each opening starts, has its own lists answered first.
        await h.page.evaluate(() => window.__VELORA_SHELL__.setView("notes"));
        await h.page
          .locator('main.content[data-view="notes"]')
          .waitFor({ timeout: 60000 });
        await settled(h.page);
        const t = await timeOpenings(h.page, boardId, ".vt-row", 1);
        h.fromEnd.push(...t.fromEnd);
        h.fromAsk.push(...t.fromAsk);
        // Settled before the other host's opening too: they share the machine.
        await settled(h.page);
      }
    }
    if (process.env.PROFILE)
      await profileOpening(hosts[0].page, boardId, items);
    for (const [k, h] of hosts.entries()) {
      const rows = await h.page.locator(".vt-row").count();
      const cells = await h.page.locator(".vt-row .vt-cell").count();
      const who = bins.length > 1 ? ` [${bins[k]}]` : "";
      console.log(
        `${String(items).padStart(6)} items${who}: ${ms(stats(h.fromEnd))}; ` +
          `from asking ${ms(stats(h.fromAsk))}; ${rows} rows and ${cells} cells in the document`,
      );
    }
  } finally {
    for (const h of hosts) {
      await h.browser?.close();
      await h.serve.stop();
    }
    rmSync(work, { recursive: true, force: true });
  }
}
