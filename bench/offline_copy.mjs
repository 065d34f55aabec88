// Browser benchmark of the offline copy against a velora-team-server with its test hooks, in
// headless Chromium:
//  (a) the app started with the 10,000-item board in its copy and the server refusing every
//      connection, the board opened from the sidebar as soon as it is listed: from the page's
//      navigation (and from the app's start) to the first frame painted with the board's rows;
//      target under 1,500 ms;
//  (b) one offline cell edit with 1,000 changes queued: the main-thread time of the optimistic
//      patch and the queue's save (Chromium's own task time, from the call until the sealed
//      writes are stored); target under 8 ms;
//  (c) the replay of 1,000 queued writes (100 create_item, 900 set_cell, half of them on the
//      created items' temporary ids) against the team server on loopback, with the refetch and
//      the sync pass that follow it; target under 15 s;
//  (d) a sync pass over 200 boards none of which changed; target under 1 s and no board read.
// (b) to (d) run the offline copy's own modules, bundled on their own, in a page on the team
// server's origin; (a) runs the whole app on velora-serve.
// Run: node bench/offline_copy.mjs [STARTS [EDITS]]   (default 5 starts, 20 edits); PROFILE=1
//   writes a Chrome trace of one more start and one more edit (bench-offline-<part>.json) and
//   prints its summary.
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  benchHarness,
  chromeTrace,
  keepTrace,
  signIn,
  storeSession,
  teamApi,
} from "./browserHarness.mjs";
import { stats } from "./browser_bench.mjs";

const STARTS = Number(process.argv[2] ?? 5);
const EDITS = Number(process.argv[3] ?? 20);
const ITEMS = 10000;
const BOARDS = 200;
const BOARD = "Offline bench";

const PROFILE = process.env.PROFILE === "1";

async function profiled(page, part, act) {
  if (!PROFILE) return;
  const events = await chromeTrace(page, act);
  keepTrace(`bench-offline-${part}.json`, events, part, 20);
}

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { rolldown } = await import(
  path.join(root, "web/node_modules/rolldown/dist/index.mjs")
);

async function bundle(file, name) {
  const b = await rolldown({ input: path.join(root, file) });
  const { output } = await b.generate({ format: "iife", name });
  await b.close();
  return output[0].code;
}

const load = () =>
  os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");
const ms1 = (s) =>
  `median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(1)} ms`;
const ms = (s) =>
  `median ${s.median.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms, max ${s.max.toFixed(0)} ms`;

// Runs in the app's page before its scripts: the time of the first frame painted with rows.
function markRows() {
  window.__rowsAt = null;
  const seen = () => {
    if (!document.querySelector(".vt-row")) return false;
    observer.disconnect();
    requestAnimationFrame(() => (window.__rowsAt = performance.now()));
    return true;
  };
  const observer = new MutationObserver(seen);
  document.addEventListener("DOMContentLoaded", () => {
    if (!seen())
      observer.observe(document.body, { childList: true, subtree: true });
  });
}

// Runs in a page: whether the offline database holds a record under each key.
function storedKeys(keys) {
  return new Promise((resolve) => {
    const open = indexedDB.open("velora-offline");
    open.onerror = () => resolve(false);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains("cache")) {
        db.close();
        return resolve(false);
      }
      const store = db.transaction("cache").objectStore("cache");
      let left = keys.length;
      let all = true;
      for (const k of keys) {
        const r = store.getKey(k);
        r.onsuccess = () => {
          if (r.result === undefined) all = false;
          if (--left === 0) {
            db.close();
            resolve(all);
          }
        };
      }
    };
  });
}

const bench = benchHarness();
try {
  const team = await bench.teamServer();
  const users = await team.reset("team");
  const seeded = await team.control("POST", "/__test/seed-board", {
    items: ITEMS,
    name: BOARD,
    owner: users.owner.email,
  });
  const boardId = seeded.id;
  const login = await signIn(team, users.owner);
  const session = [login.token, JSON.stringify(login.user)];
  const serve = await bench.serve(team);
  const browser = await bench.browser();

  // (a) The app opens the board once while connected, keeps it, and starts again offline.
  const app = await browser.context.newPage();
  await app.addInitScript(storeSession, session);
  await app.addInitScript(markRows);
  await app.goto(serve.url);
  await app.locator(".app-shell").waitFor({ timeout: 120000 });
  await app
    .locator("nav.sidebar .sb-project-name", { hasText: BOARD })
    .click({ timeout: 120000 });
  await app
    .locator(".vt-row")
    .first()
    .waitFor({ state: "attached", timeout: 120000 });
  const kept = [
    `get_board|${JSON.stringify({ boardId })}`,
    `list_views|${JSON.stringify({ boardId })}`,
    "list_boards|{}",
    "__ver",
  ];
  // waitForFunction takes the promise itself for a truthy answer: poll it here.
  for (let t = Date.now(); !(await app.evaluate(storedKeys, kept));) {
    if (Date.now() - t > 120000) throw new Error("the copy was not stored");
    await app.waitForTimeout(500);
  }
  await team.control("POST", "/__test/faults", { refuse: true });
  const fromNav = [];
  const fromApp = [];
  for (let run = 0; run < STARTS; run++) {
    await app.reload();
    // The app starts on Home; the board is one press away in the sidebar.
    await app
      .locator("nav.sidebar .sb-project-name", { hasText: BOARD })
      .click({ timeout: 120000 });
    await app.waitForFunction(() => window.__rowsAt !== null, null, {
      timeout: 120000,
    });
    const [rows, start] = await app.evaluate(() => [
      window.__rowsAt,
      performance.getEntriesByType("navigation")[0].domInteractive,
    ]);
    fromNav.push(rows);
    fromApp.push(rows - start);
  }
  await profiled(app, "a", async () => {
    await app.reload();
    await app
      .locator("nav.sidebar .sb-project-name", { hasText: BOARD })
      .click({ timeout: 120000 });
    await app.waitForFunction(() => window.__rowsAt !== null, null, {
      timeout: 120000,
    });
  });
  await team.control("POST", "/__test/faults", { refuse: false });
  await app.close();
  console.log(
    `offline_copy (load average ${load()})\n` +
      `(a) offline start, ${ITEMS}-item board kept, server refusing (${STARTS} starts):\n` +
      `    first rows painted from the navigation: ${ms(stats(fromNav))}  (target < 1500 ms)\n` +
      `    first rows painted from the app's start: ${ms(stats(fromApp))}`,
  );

  // (b) to (d): the offline copy's modules in a page of the team server's origin.
  const page = await browser.context.newPage();
  await page.route(`${team.address}/__bench`, (route) =>
    route.fulfill({
      contentType: "text/html",
      body: "<!doctype html><html><body></body></html>",
    }),
  );
  await page.goto(`${team.address}/__bench`);
  const key = Buffer.alloc(32, 7).toString("base64");
  await page.evaluate(
    ([address, [token, user], k]) => {
      localStorage.setItem("velora.server.token", token);
      localStorage.setItem("velora.server.user", user);
      // The desktop's key store, as the host adapter answers it.
      window.__VELORA_HOST__ = {
        kind: "bench",
        teamServer: address,
        invoke: async (cmd) => (cmd === "offline_key_get" ? k : null),
      };
    },
    [team.address, session, key],
  );
  await page.addScriptTag({
    content: await bundle("bench/offline_copy_page.ts", "OfflineBench"),
  });
  const board = await teamApi(
    team,
    login.token,
    "GET",
    `/api/boards/${boardId}`,
  );
  const text = board.columns.find((c) => c.type === "text").id;
  const status = board.columns.find((c) => c.type === "status").id;
  const group = board.groups[0].id;
  const realItems = board.items.slice(0, 450).map((i) => i.id);

  // Fills the queue offline: 100 creations, then 900 cell edits, every other one on a created
  // item's temporary id.
  async function fillQueue() {
    return page.evaluate(
      async ([b, g, col, real]) => {
        const o = window.OfflineBench;
        o.go_offline();
        const temp = [];
        for (let i = 0; i < 100; i++) {
          temp.push(
            await o.run("create_item", {
              boardId: b,
              groupId: g,
              parentId: null,
              name: `Offline item ${i}`,
            }),
          );
        }
        for (let i = 0; i < 900; i++) {
          const onTemp = i % 2 === 0;
          await o.run("set_cell", {
            boardId: b,
            itemId: onTemp ? temp[(i / 2) % 100] : real[(i - 1) / 2],
            columnId: onTemp ? col[(i / 2 / 100) | 0] : col[0],
            value: `Offline value ${i}`,
          });
        }
        await o.flush_offline_writes();
        return o.offline_queue_length();
      },
      [boardId, group, [text, ...board.columns.map((c) => c.id)], realItems],
    );
  }

  await page.evaluate(async (b) => {
    const o = window.OfflineBench;
    o.install();
    await o.wait_offline_load();
    await o.run("get_board", { boardId: b, delta: true });
    await o.flush_offline_writes();
  }, boardId);
  const queued = await fillQueue();

  // (b) One more edit at a time, each measured alone once the store is quiet.
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send("Performance.enable");
  // The page thread's task time (the target's figure) and its CPU time, which a busy machine
  // inflates far less.
  const taskTime = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const metric = (name) => metrics.find((m) => m.name === name).value * 1000;
    return [metric("TaskDuration"), metric("ThreadTime")];
  };
  const mainThread = [];
  const threadCpu = [];
  const wall = [];
  for (let i = 0; i < EDITS; i++) {
    await page.waitForTimeout(100);
    const before = await taskTime();
    const took = await page.evaluate(
      async ([b, item, col, n]) => {
        const o = window.OfflineBench;
        const t0 = performance.now();
        await o.run("set_cell", {
          boardId: b,
          itemId: item,
          columnId: col,
          value: `Edit ${n}`,
        });
        await o.flush_offline_writes();
        return performance.now() - t0;
      },
      [boardId, board.items[600 + i].id, status, i],
    );
    const after = await taskTime();
    mainThread.push(after[0] - before[0]);
    threadCpu.push(after[1] - before[1]);
    wall.push(took);
  }
  // The profiler starts inside the first script the trace sees: a call of nothing takes it, so
  // that the edit's own task is traced as it runs untraced.
  await profiled(page, "b", async () => {
    await page.evaluate(() => 0);
    await page.waitForTimeout(100);
    await page.evaluate(
      async ([b, item, col]) => {
        const o = window.OfflineBench;
        await o.run("set_cell", {
          boardId: b,
          itemId: item,
          columnId: col,
          value: "Traced",
        });
        await o.flush_offline_writes();
      },
      [boardId, board.items[700].id, status],
    );
  });
  console.log(
    `(b) one offline cell edit with ${queued} changes queued (${EDITS} edits):\n` +
      `    main-thread time, patch and queue save until stored: ${ms(stats(mainThread))}  (target < 8 ms)\n` +
      `    the page thread's CPU time meanwhile: ${ms1(stats(threadCpu))}\n` +
      `    from the call until the sealed writes are stored: ${ms(stats(wall))}`,
  );

  // (c) A fresh copy with exactly 1,000 writes queued, replayed once the server is back.
  await page.evaluate(async (b) => {
    const o = window.OfflineBench;
    o.go_online();
    await o.reset_offline_store();
    await o.run("get_board", { boardId: b, delta: true });
    await o.flush_offline_writes();
  }, boardId);
  const queuedForReplay = await fillQueue();
  let writesEnd = 0;
  let writes = 0;
  const countWrite = (req) => {
    if (req.method() !== "POST" || !req.url().startsWith(team.address)) return;
    writes += 1;
    writesEnd = Date.now();
  };
  page.on("requestfinished", countWrite);
  const started = Date.now();
  const replay = await page.evaluate(async () => {
    const o = window.OfflineBench;
    o.go_online();
    const ids = o.offline_queue().map((e) => e.id);
    const r = await o.replay_offline_queue(ids, []);
    return {
      done: r.done,
      failed: r.failed.length,
      left: o.offline_queue_length(),
    };
  });
  const replayMs = Date.now() - started;
  page.off("requestfinished", countWrite);
  const after = await teamApi(
    team,
    login.token,
    "GET",
    `/api/boards/${boardId}`,
  );
  const made = after.items.filter((i) =>
    i.name.startsWith("Offline item"),
  ).length;
  const offIds = JSON.stringify(after).match(/"off-[a-z0-9]{8}"/g)?.length ?? 0;
  console.log(
    `(c) replay of ${queuedForReplay} queued writes on loopback: ${replay.done} sent, ` +
      `${replay.failed} failed, ${replay.left} left; ${made} items made, ${offIds} "off-" ids stored\n` +
      `    writes sent (${writes} requests): ${writesEnd - started} ms; ` +
      `with the refetch and the sync pass: ${replayMs} ms  (target < 15000 ms)`,
  );

  // (d) 200 boards in the copy, then a pass with nothing changed.
  for (let i = 1; i < BOARDS; i++) {
    await teamApi(team, login.token, "POST", "/api/boards", {
      name: `Sync bench ${i}`,
      seed: i % 2 === 0,
    });
  }
  await page.evaluate(() => window.OfflineBench.sync_offline_copy());
  const boardReads = [];
  const countRead = (req) => {
    const p = new URL(req.url()).pathname;
    if (req.method() === "GET" && /^\/api\/boards\/[^/]+(\/changes)?$/.test(p))
      boardReads.push(p);
  };
  const passes = [];
  const checked = [];
  page.on("request", countRead);
  for (let i = 0; i < 5; i++) {
    const r = await page.evaluate(async () => {
      const o = window.OfflineBench;
      const t0 = performance.now();
      await o.sync_offline_copy();
      return [performance.now() - t0, o.last_sync_stats()];
    });
    passes.push(r[0]);
    checked.push(`${r[1].checked} checked, ${r[1].changed} read again`);
  }
  page.off("request", countRead);
  console.log(
    `(d) sync pass over ${BOARDS} unchanged boards (5 passes): ${ms(stats(passes))}  (target < 1000 ms)\n` +
      `    ${checked[0]}; board reads during the passes: ${boardReads.length}  (target 0)`,
  );
} finally {
  await bench.stop();
}
