// A date changed on a predecessor in the table moves the items that follow it: the board
// store cascades through the schedule command with write-back, and the toast says how many.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/schedule_cascade.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

// The backend and the page must agree on the calendar day; both start from this zone.
process.env.TZ = "UTC";

const { invoke, ready, serveAndBrowser, timedItems, withPage } =
  await import("./support.mjs");

const env = serveAndBrowser({
  viewport: { width: 1600, height: 900 },
  needed: ["get_board", "set_cell", "set_dependency", "compute_schedule"],
});

const midnight = (y, m, d) => Date.UTC(y, m - 1, d);

test("moving a predecessor's end shifts the followers it reaches, never one earlier, and says how many", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "schedule-cascade",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const boardId = await invoke(page, "create_board", {
        name: "Launch plan",
        scaffold: false,
      });
      const groupId = await invoke(page, "create_group", {
        boardId,
        title: "Build",
      });
      const tl = await invoke(page, "create_column", {
        boardId,
        title: "Timeline",
        kind: "timeline",
      });
      const dates = {
        Design: [midnight(2030, 3, 1), midnight(2030, 3, 3)],
        Build: [midnight(2030, 3, 4), midnight(2030, 3, 5)],
        Ship: [midnight(2030, 3, 6), midnight(2030, 3, 6)],
        Unrelated: [midnight(2030, 3, 2), midnight(2030, 3, 2)],
        // A follower with a gap planned before it: the move does not reach it.
        Review: [midnight(2030, 3, 15), midnight(2030, 3, 16)],
      };
      const ids = await timedItems(page, boardId, groupId, tl, dates);
      await invoke(page, "set_dependency", {
        predId: ids.Design,
        succId: ids.Build,
      });
      await invoke(page, "set_dependency", {
        predId: ids.Build,
        succId: ids.Ship,
        kind: "FS",
      });
      await invoke(page, "set_dependency", {
        predId: ids.Design,
        succId: ids.Review,
      });

      // The table of the (only) board.
      await page.reload();
      await ready(page);
      await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
      const row = (name) =>
        page.locator(".vt-row", {
          has: page.locator(".vt-itemname", { hasText: name }),
        });
      const pill = (name) =>
        row(name).locator(`.vt-cell[data-col="${tl}"] .vx-timeline-pill`);
      await pill("Design").waitFor();

      // Design now ends a week later: 10 March.
      await pill("Design").click();
      await row("Design")
        .getByLabel("End date (cannot be before the start date)")
        .fill("2030-03-10");
      await page
        .locator(".toast", { hasText: "Shifted 2 dependent items" })
        .waitFor();

      // The followers moved in the table and in the database; the rest stayed.
      const shows = (name, dates) =>
        page.waitForFunction(
          ([col, name, dates]) => {
            const r = [...document.querySelectorAll(".vt-row")].find(
              (el) =>
                el.querySelector(".vt-itemname")?.textContent.trim() === name,
            );
            const p = r?.querySelector(
              `.vt-cell[data-col="${col}"] .vx-timeline-pill`,
            );
            return p?.title.startsWith(dates);
          },
          [tl, name, dates],
        );
      await shows("Build", "11-03-2030 → 12-03-2030");
      await shows("Ship", "13-03-2030 → 13-03-2030");
      await shows("Unrelated", "02-03-2030 → 02-03-2030");
      await shows("Review", "15-03-2030 → 16-03-2030");
      const bundle = await invoke(page, "get_board", { boardId });
      const cell = (name) =>
        bundle.cells.find((c) => c.item_id === ids[name] && c.column_id === tl)
          .value;
      assert.deepEqual(cell("Design"), {
        from: midnight(2030, 3, 1),
        to: midnight(2030, 3, 10),
      });
      assert.equal(cell("Build").from, midnight(2030, 3, 11));
      assert.equal(cell("Build").to, midnight(2030, 3, 12));
      assert.equal(cell("Ship").from, midnight(2030, 3, 13));
      assert.deepEqual(cell("Unrelated"), {
        from: midnight(2030, 3, 2),
        to: midnight(2030, 3, 2),
      });
      assert.deepEqual(cell("Review"), {
        from: midnight(2030, 3, 15),
        to: midnight(2030, 3, 16),
      });
      assert.deepEqual(errors, []);
    },
  );
});
