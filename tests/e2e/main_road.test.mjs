// The main road in a real browser against velora-serve: open a project in the table, add an
// item and a sub-item, set a status and a date, rename a group, drag a row to another group,
// undo and redo, reload and find everything as it was.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/main_road.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  ready,
  serveAndBrowser,
  tryInvoke as invoke,
  withPage,
} from "./support.mjs";

// The road needs the board, item and cell commands of the backend.
const env = serveAndBrowser({
  viewport: { width: 1400, height: 900 },
  needed: ["get_board", "create_item", "set_cell", "reorder_items"],
});

async function openTable(page) {
  // The page drops the token from its address (kept for the tab), so load it again in place.
  await page.reload();
  await ready(page);
  await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
  await page.locator(".vt-section").first().waitFor();
}

const section = (page, i) => page.locator(".vt-section").nth(i);
const rowNamed = (scope, name) =>
  scope.locator(".vt-row", {
    has: scope.page().locator(".vt-itemname", { hasText: name }),
  });

test("the main road: edit a board in the table and find it again after a reload", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "main-road", async (page, errors) => {
    // A project made through the backend; the store opens it at start (the only board).
    await page.goto(env.serve.url);
    const made = await invoke(page, "create_board", {
      name: "Main road",
      scaffold: true,
    });
    assert.ok(made.ok, made.error);
    const boardId = made.value;
    const first = await invoke(page, "get_board", { boardId });
    const columns = first.value.columns;
    const statusCol = columns.find((c) => c.type === "status").id;
    const dateCol = columns.find((c) => c.type === "date").id;
    const groups = [...first.value.groups].sort((a, b) => a.pos - b.pos);
    assert.ok(groups.length >= 2);

    await openTable(page);
    assert.equal(await page.locator(".vt-section").count(), groups.length);

    // Add an item by typing its name into the add row.
    await section(page, 0).locator(".vt-addrow button").click();
    const nameInput = section(page, 0).getByLabel("New item name");
    await nameInput.fill("Write brief");
    await nameInput.press("Enter");
    await nameInput.press("Escape");
    const row = rowNamed(section(page, 0), "Write brief");
    await row.waitFor();

    // A sub-item under it.
    await row.hover();
    await row.getByRole("button", { name: "Add subitem" }).click();
    await rowNamed(section(page, 0), "New subitem").waitFor();

    // A status and a date.
    await row
      .locator(`.vt-cell[data-col="${statusCol}"] .vx-label-cell`)
      .click();
    await page.locator(".vx-chip", { hasText: "Working on it" }).last().click();
    await row
      .locator(`.vt-cell[data-col="${statusCol}"] .vx-chip`, {
        hasText: "Working on it",
      })
      .waitFor();
    // The native date field is built when the pointer reaches the cell.
    await row.locator(`.vt-cell[data-col="${dateCol}"] .vx-date`).hover();
    await row
      .locator(`.vt-cell[data-col="${dateCol}"] input[type="date"]`)
      .fill("2030-03-14");
    await row
      .locator(`.vt-cell[data-col="${dateCol}"]`, { hasText: "14-03-2030" })
      .waitFor();

    // Rename the first group in place.
    await section(page, 0).locator(".vt-stitle").click();
    const title = page.getByRole("textbox", { name: "Group name" });
    await title.fill("Discovery done");
    await title.press("Enter");
    await section(page, 0)
      .locator(".vt-stitle", { hasText: "Discovery done" })
      .waitFor();

    // Drag the row onto the second group's add row.
    await row
      .locator(".vt-grip")
      .dragTo(section(page, 1).locator(".vt-addrow"));
    await rowNamed(section(page, 1), "Write brief").waitFor();
    await rowNamed(section(page, 1), "New subitem").waitFor();
    assert.equal(await rowNamed(section(page, 0), "Write brief").count(), 0);

    // Undo the date, then redo it.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press("Control+z");
    await page.locator(".toast", { hasText: "Undid edit Due Date" }).waitFor();
    const moved = rowNamed(section(page, 1), "Write brief");
    await moved
      .locator(`.vt-cell[data-col="${dateCol}"]`, { hasText: "14-03-2030" })
      .waitFor({
        state: "detached",
      });
    await page.keyboard.press("Control+Shift+z");
    await page.locator(".toast", { hasText: "Redid edit Due Date" }).waitFor();
    await moved
      .locator(`.vt-cell[data-col="${dateCol}"]`, { hasText: "14-03-2030" })
      .waitFor();

    // Let the last write land, then start again from the backend's copy.
    await page.waitForFunction(
      async ([b, col]) => {
        const bundle = await window.__VELORA_HOST__.invoke("get_board", {
          boardId: b,
        });
        return bundle.cells.some(
          (c) => c.column_id === col && c.value && c.value.date,
        );
      },
      [boardId, dateCol],
    );
    await openTable(page);
    assert.equal(
      await section(page, 0).locator(".vt-stitle").innerText(),
      "Discovery done",
    );
    const again = rowNamed(section(page, 1), "Write brief");
    await again.waitFor();
    await rowNamed(section(page, 1), "New subitem").waitFor();
    assert.equal(await rowNamed(section(page, 0), "Write brief").count(), 0);
    await again
      .locator(`.vt-cell[data-col="${statusCol}"] .vx-chip`, {
        hasText: "Working on it",
      })
      .waitFor();
    await again
      .locator(`.vt-cell[data-col="${dateCol}"]`, { hasText: "14-03-2030" })
      .waitFor();

    const saved = (await invoke(page, "get_board", { boardId })).value;
    const item = saved.items.find((i) => i.name === "Write brief");
    const sub = saved.items.find((i) => i.name === "New subitem");
    assert.equal(item.group_id, groups[1].id);
    assert.equal(sub.parent_id, item.id);
    assert.equal(
      saved.groups.find((g) => g.id === groups[0].id).title,
      "Discovery done",
    );

    // Scrolled sideways, the names stay at the left edge with the header's.
    await page.setViewportSize({ width: 1024, height: 800 });
    const edges = await page.evaluate(() => {
      const sc = document.querySelector(".grid-scroll");
      sc.scrollLeft = 400;
      const left = (sel) =>
        document.querySelector(sel).getBoundingClientRect().left;
      return {
        scrolled: sc.scrollLeft,
        scroller: sc.getBoundingClientRect().left,
        head: left(".vt-head .vt-name"),
        row: left(".vt-row .vt-name"),
      };
    });
    assert.ok(edges.scrolled > 0, "the table is wider than the window");
    assert.ok(
      Math.abs(edges.head - edges.scroller) <= 1,
      JSON.stringify(edges),
    );
    assert.ok(Math.abs(edges.row - edges.scroller) <= 4, JSON.stringify(edges));
    assert.deepEqual(errors, []);
  });
});
