// Browser benchmark of opening the table at several board sizes: from the moment the browser
// records the last byte of get_board's answer to the first frame painted with rows, five
// openings per size, each size on its own generated board and velora-serve.
// Run: node bench/table_open.mjs [ITEMS...]   (default 10 200 467 1000 10000 100000)
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board). Target: under 150 ms at every size.
//   env VELORA_SERVE_BINS=a,b compares builds of the host: each gets a copy of the same board
//   and its own browser, and their openings alternate, so that the machine's load falls on all
//   alike.
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { serveBin, startServe } from "../tests/e2e/support.mjs";
import {
  pageOnView,
  seedBoard,
  stats,
  timeOpenings,
} from "./browser_bench.mjs";

const sizes = process.argv.slice(2).map(Number);
if (sizes.length === 0) sizes.push(10, 200, 467, 1000, 10000, 100000);
const bins = process.env.VELORA_SERVE_BINS?.split(",") ?? [serveBin];
const RUNS = 5;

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
        await pageOnView(serve, boardId, {
          name: "Table",
          kind: "table",
          pos: 0,
        }),
      );
    }
    for (let run = 0; run < RUNS; run++) {
      for (const h of hosts) {
        const t = await timeOpenings(h.page, boardId, ".vt-row", 1);
        h.fromEnd.push(...t.fromEnd);
        h.fromAsk.push(...t.fromAsk);
      }
    }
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
