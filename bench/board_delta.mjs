// Browser benchmark of live board reads over the team server: merge_board_delta of 100 changed
// cells and 5 changed items into the raw 10,000-item board (10 groups, 6 columns, every cell
// filled, as the team server's seed), and shape_board_bundle of the result into the desktop's
// bundle. The two modules are bundled on their own (no server needed).
// Run: node bench/board_delta.mjs [ITEMS]  (default 10000)
//   Targets: merge under 20 ms, reshaping under 40 ms.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../tests/e2e/support.mjs";
import { stats } from "./browser_bench.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { rolldown } = await import(
  path.join(root, "web/node_modules/rolldown/dist/index.mjs")
);
const items = Number(process.argv[2] ?? 10000);

async function bundle(file, name) {
  const b = await rolldown({ input: path.join(root, file) });
  const { output } = await b.generate({ format: "iife", name });
  await b.close();
  return output[0].code;
}

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setContent("<body></body>");
  await page.addScriptTag({
    content: await bundle(
      "web/team-server/routing/boardDelta.ts",
      "VeloraDelta",
    ),
  });
  await page.addScriptTag({
    content: await bundle(
      "web/team-server/routing/boardShape.ts",
      "VeloraShape",
    ),
  });
  const result = await page.evaluate((n) => {
    const { merge_board_delta } = window.VeloraDelta;
    const { shape_board_bundle } = window.VeloraShape;
    const types = ["status", "text", "date", "number", "text", "checkbox"];
    const groups = Array.from({ length: 10 }, (_, g) => ({
      id: `g${g}`,
      board_id: "b",
      title: `Group ${g}`,
      color: "#579bfc",
      pos: g,
      collapsed: 0,
    }));
    const columns = types.map((type, c) => ({
      id: `c${c}`,
      board_id: "b",
      title: `Column ${c}`,
      type,
      settings:
        type === "status" ? { labels: [{ id: "done", label: "Done" }] } : null,
      pos: c,
      width: 160,
      hidden: 0,
    }));
    const cellValue = (type, i) =>
      type === "status"
        ? { label: "done" }
        : type === "date"
          ? "2026-03-01"
          : type === "number"
            ? i
            : type === "checkbox"
              ? i % 2 === 0
              : `Text ${i}`;
    const rawItems = [];
    const cells = [];
    for (let i = 0; i < n; i++) {
      rawItems.push({
        id: `i${i}`,
        board_id: "b",
        group_id: `g${i % 10}`,
        parent_id: null,
        name: `Item ${i}`,
        pos: i,
        created_at: 1_700_000_000_000,
        updated_at: 1_700_000_000_000,
        deleted_at: null,
      });
      for (let c = 0; c < types.length; c++) {
        cells.push({
          item_id: `i${i}`,
          column_id: `c${c}`,
          value: cellValue(types[c], i),
        });
      }
    }
    const raw = {
      board: {
        id: "b",
        name: "Seeded",
        seq: 1000,
        version: 1000,
        your_role: "editor",
      },
      groups,
      columns,
      items: rawItems,
      cells,
      deps: [],
      people: Array.from({ length: 20 }, (_, p) => ({
        id: `u${p}`,
        name: `Person ${p}`,
      })),
      __full_at: Date.now(),
    };
    const delta = (k) => ({
      seq: 1001 + k,
      version: 1001 + k,
      full: false,
      items: Array.from({ length: 5 }, (_, j) => ({
        ...rawItems[(k * 37 + j * 1999) % n],
        name: `Renamed ${k}/${j}`,
      })),
      cells: Array.from({ length: 100 }, (_, j) => ({
        item_id: `i${(k * 101 + j * 97) % n}`,
        column_id: `c${j % 6}`,
        value: `Changed ${k}/${j}`,
      })),
      deleted_groups: [],
      deleted_columns: [],
      deleted_items: [],
      other: [],
    });
    const merge = [];
    const shape = [];
    let board = raw;
    for (let k = 0; k < 60; k++) {
      const d = delta(k);
      const s0 = performance.now();
      const merged = merge_board_delta(board, d);
      const s1 = performance.now();
      const bundle = shape_board_bundle(merged).bundle;
      const s2 = performance.now();
      if (bundle.cells.length !== n * 6 || bundle.items.length !== n)
        throw new Error("lost rows");
      board = merged;
      if (k >= 10) {
        merge.push(s1 - s0);
        shape.push(s2 - s1);
      }
    }
    return { merge, shape };
  }, items);
  console.log(
    `merge_board_delta, 100 cells and 5 items into ${items} items (50 runs):`,
    stats(result.merge),
  );
  console.log(
    `shape_board_bundle of the merged board (50 runs):`,
    stats(result.shape),
  );
} finally {
  await browser.close();
}
