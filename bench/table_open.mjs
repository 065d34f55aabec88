// Browser benchmark of opening the table at several board sizes: from the moment the browser
// records the last byte of get_board's answer to the first frame painted with rows, five
// openings per size, each size on its own generated board and velora-serve.
// Run: node bench/table_open.mjs [ITEMS...]   (default 10 200 467 1000 10000 100000)
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_SEED_BIN (default
//   build/bench/velora_seed_board). Target: under 150 ms at every size.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startServe } from "../tests/e2e/support.mjs";
import {
  pageOnView,
  seedBoard,
  stats,
  timeOpenings,
} from "./browser_bench.mjs";

const sizes = process.argv.slice(2).map(Number);
if (sizes.length === 0) sizes.push(10, 200, 467, 1000, 10000, 100000);
const RUNS = 5;

console.log(`table_open: ${RUNS} opens per size (target < 150 ms)`);
for (const items of sizes) {
  const work = mkdtempSync(path.join(tmpdir(), "velora-bench-open-"));
  let serve;
  let browser;
  try {
    const boardId = seedBoard(path.join(work, "data"), items);
    serve = await startServe({ dataDir: path.join(work, "data") });
    let page;
    ({ browser, page } = await pageOnView(serve, boardId, {
      name: "Table",
      kind: "table",
      pos: 0,
    }));
    const { fromEnd } = await timeOpenings(page, boardId, ".vt-row", RUNS);
    const rows = await page.locator(".vt-row").count();
    const cells = await page.locator(".vt-row .vt-cell").count();
    const r = stats(fromEnd);
    console.log(
      `${String(items).padStart(6)} items: median ${r.median.toFixed(0)} ms, ` +
        `p95 ${r.p95.toFixed(0)} ms, max ${r.max.toFixed(0)} ms; ` +
        `${rows} rows and ${cells} cells in the document`,
    );
  } finally {
    await browser?.close();
    await serve?.stop();
    rmSync(work, { recursive: true, force: true });
  }
}
