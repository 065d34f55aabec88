// What Home's per-project statistics allocate, board by board, in headless Chromium: the answers
// of 50 generated boards of 1,000 items are parsed first (the heap a start leaves), then each
// board's statistics run under V8's sampling heap profiler, collected objects counted. The
// statistics module is bundled on its own from each front-end folder given, and the folders'
// passes alternate (A B A B), each in a fresh page.
// Run: node bench/home_alloc.mjs [WEB_DIR...]   (default: this checkout's web/)
//   env ROUNDS=N passes per folder (default 2); TOP=N lines of code that allocate the most over
//   boards 11-50 (default 12); VELORA_HOME_SEEDED=DIR as in home_view.mjs; VELORA_SERVE_BIN,
//   VELORA_SEED_BIN as in browser_bench.mjs.
import { cpSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import os, { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, startServe } from "../tests/e2e/support.mjs";
import { seedBoard } from "./browser_bench.mjs";

const BOARDS = 50;
const ITEMS = 1000;
// Boards before this one run while the engine still optimises the code: reported apart.
const WARM_FROM = 10;
const ROUNDS = Number(process.env.ROUNDS ?? 2);
const TOP = Number(process.env.TOP ?? 12);

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const webDirs =
  process.argv.length > 2 ? process.argv.slice(2) : [path.join(root, "web")];
const { rolldown } = await import(
  path.join(root, "web/node_modules/rolldown/dist/index.mjs")
);

async function bundle(webDir) {
  const b = await rolldown({
    input: path.resolve(webDir, "views/home/project.ts"),
  });
  const { output } = await b.generate({ format: "iife", name: "HomeStats" });
  await b.close();
  return output[0].code;
}

// The get_board answers as the host sends them.
async function answers(work) {
  const seeded = process.env.VELORA_HOME_SEEDED ?? path.join(work, "seeded");
  if (!existsSync(seeded))
    for (let i = 0; i < BOARDS; i++) seedBoard(seeded, ITEMS);
  const dataDir = path.join(work, "data");
  cpSync(seeded, dataDir, { recursive: true });
  const serve = await startServe({ dataDir });
  try {
    const list = JSON.parse(
      (await serve.post("/ipc/list_boards", {})).text,
    ).value;
    const texts = [];
    for (const b of list.slice(0, BOARDS))
      texts.push((await serve.post("/ipc/get_board", { boardId: b.id })).text);
    return texts;
  } finally {
    await serve.stop();
  }
}

// Sampled bytes under `projectStats`, in all and by function and line.
function allocated(profile) {
  const lines = new Map();
  let total = 0;
  const walk = (n, inside) => {
    const here = inside || n.callFrame.functionName === "projectStats";
    if (here && n.selfSize) {
      total += n.selfSize;
      const key = `${n.callFrame.functionName || "(anon)"}:${n.callFrame.lineNumber + 1}`;
      lines.set(key, (lines.get(key) ?? 0) + n.selfSize);
    }
    for (const c of n.children) walk(c, here);
  };
  walk(profile.head, false);
  return { total, lines };
}

// One pass: a fresh page, the answers parsed, then each board's statistics sampled on its own.
async function pass(browser, code) {
  const page = await browser.context.newPage();
  await page.goto("http://bench.local/");
  await page.addScriptTag({ content: code });
  await page.evaluate(async (n) => {
    window.B = [];
    for (let k = 0; k < n; k++)
      window.B.push((await (await fetch(`/a/${k}`)).json()).value);
    window.R = [];
    window.now = Date.now();
    window.dir = new Map();
  }, BOARDS);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  const boards = [];
  for (let k = 0; k < BOARDS; k++) {
    await cdp.send("HeapProfiler.startSampling", {
      samplingInterval: 64,
      includeObjectsCollectedByMajorGC: true,
      includeObjectsCollectedByMinorGC: true,
    });
    await page.evaluate((k) => {
      window.R.push(
        HomeStats.projectStats(
          window.B[k],
          { mode: "unset" },
          window.now,
          window.dir,
        ),
      );
    }, k);
    boards.push(
      allocated((await cdp.send("HeapProfiler.stopSampling")).profile),
    );
  }
  await page.close();
  return boards;
}

const kb = (b) => (b / 1024).toFixed(0);
const work = mkdtempSync(path.join(tmpdir(), "velora-bench-home-alloc-"));
let browser;
try {
  const texts = await answers(work);
  const codes = [];
  for (const d of webDirs) codes.push(await bundle(d));
  browser = await launchBrowser();
  await browser.context.route("http://bench.local/**", (route) => {
    const p = new URL(route.request().url()).pathname;
    if (p === "/")
      return route.fulfill({
        contentType: "text/html",
        body: "<!doctype html>",
      });
    return route.fulfill({
      contentType: "application/json",
      body: texts[Number(p.slice(3))],
    });
  });
  const warmLines = webDirs.map(() => new Map());
  for (let r = 0; r < ROUNDS; r++) {
    for (const [d, dir] of webDirs.entries()) {
      const boards = await pass(browser, codes[d]);
      const all = boards.reduce((a, b) => a + b.total, 0);
      const warm = boards.slice(WARM_FROM);
      const warmMean = warm.reduce((a, b) => a + b.total, 0) / warm.length;
      for (const b of warm)
        for (const [k, v] of b.lines)
          warmLines[d].set(
            k,
            (warmLines[d].get(k) ?? 0) + v / warm.length / ROUNDS,
          );
      console.log(
        `[${dir}] load ${os.loadavg()[0].toFixed(0)}: all ${BOARDS} boards ${(all / 1048576).toFixed(1)} MB; ` +
          `boards ${WARM_FROM + 1}-${BOARDS} ${kb(warmMean)} KB a board; KB by board: ` +
          boards.map((b) => kb(b.total)).join(" "),
      );
    }
  }
  for (const [d, dir] of webDirs.entries()) {
    console.log(
      `[${dir}] KB a board (boards ${WARM_FROM + 1}-${BOARDS}) by function:line:`,
    );
    for (const [k, v] of [...warmLines[d]]
      .sort((a, b) => b[1] - a[1])
      .slice(0, TOP))
      console.log(`  ${(v / 1024).toFixed(1).padStart(7)}  ${k}`);
  }
} finally {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
}
