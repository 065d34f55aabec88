// Figures are right or absent: the workload's hours are those of the week shown from open items
// dated in it, a capacity below zero is refused, the hours card never reads a money column and
// says when there is no hours column, and an empty status or priority cell shows empty.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/figures.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

process.env.TZ = "UTC";

const { invoke, serveAndBrowser, tryInvoke, withPage } =
  await import("./support.mjs");
const { themedShots } = await import("./shots.mjs");
const { openOn } = await import("./projects.mjs");

const DAY = 86_400_000;
const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  needed: ["create_board", "upsert_person", "create_column", "delete_column"],
});

// The Monday of this week, and days from it.
const now = new Date();
const today = Date.UTC(
  now.getUTCFullYear(),
  now.getUTCMonth(),
  now.getUTCDate(),
);
const monday = today - ((now.getUTCDay() + 6) % 7) * DAY;
const day = (n) => monday + n * DAY;

// A default project with Ann (20 h a week) and items: name -> [from, to, hours, status].
async function project(page, name, plan) {
  const boardId = await invoke(page, "create_board", { name, scaffold: true });
  const bundle = await invoke(page, "get_board", { boardId });
  const col = (title) => bundle.columns.find((c) => c.title === title);
  const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0].id;
  const ann = await invoke(page, "upsert_person", {
    name: "Ann Lee",
    capacityHours: 20,
    boardId,
  });
  const ids = {};
  for (const [item, [from, to, hours, status]] of Object.entries(plan)) {
    const itemId = await invoke(page, "create_item", {
      boardId,
      groupId: group,
      parentId: null,
      name: item,
    });
    ids[item] = itemId;
    const set = (c, value) =>
      invoke(page, "set_cell", { itemId, columnId: col(c).id, value });
    await set("Owner", { ids: [ann] });
    if (from !== null) await set("Timeline", { from, to });
    if (hours !== null) await set("Est. Hours", hours);
    if (status) {
      const label = col("Status").settings.labels.find(
        (l) => l.text === status,
      );
      await set("Status", { id: label.id, text: status });
    }
  }
  return { boardId, bundle, col, ann, ids };
}

const open = openOn;

test("workload counts the week shown from open items and refuses a negative capacity", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "figures-workload",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const { boardId, ann } = await project(page, "Depot fit-out", {
        "Pour slab": [day(0), day(2), 6, "Working on it"],
        "Fit windows": [day(7), day(9), 40, null],
        "Old survey": [day(1), day(1), 10, "Done"],
        "Order steel": [null, null, 12, null],
      });
      await open(page, boardId, "workload");
      const card = page.locator(`.wl-card[data-person-id="${ann}"]`);
      await card.waitFor();
      assert.equal(
        (await card.locator(".wl-load span").textContent()).trim(),
        "6.0 h of 20 h this week",
      );
      assert.equal(await card.locator(".wl-pct").textContent(), "30%");
      // Open items are listed; the done one is not.
      assert.deepEqual(
        (await card.locator(".wl-item").allTextContents()).sort(),
        ["Fit windows", "Order steel", "Pour slab"],
      );
      await themedShots(page, "figures-workload");

      // A negative capacity is refused by the dialog and by the backend.
      await card.getByRole("button", { name: /Edit/ }).click();
      const dialog = page.getByRole("dialog", { name: "Edit person" });
      await dialog.locator('input[type="number"]').fill("-5");
      await dialog
        .getByRole("alert")
        .getByText("Weekly capacity cannot be below zero.")
        .waitFor();
      assert.equal(
        await dialog.getByRole("button", { name: "Save changes" }).isDisabled(),
        true,
      );
      await themedShots(page, "figures-capacity");
      await dialog.getByRole("button", { name: "Cancel" }).click();
      const r = await tryInvoke(page, "upsert_person", {
        id: ann,
        name: "Ann Lee",
        capacityHours: -5,
      });
      assert.deepEqual(r, {
        ok: false,
        error: "Weekly capacity cannot be below zero.",
      });
      assert.deepEqual(errors, []);
    },
  );
});

test("the hours card never reads money, and empty labels show empty", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "figures-chart", async (page, errors) => {
    await page.goto(env.serve.url);
    const { boardId, col, ids } = await project(page, "Office refit", {
      "Strip out": [day(0), day(1), null, null],
    });
    // The hours go; a budget in pounds stays.
    await invoke(page, "delete_column", { columnId: col("Est. Hours").id });
    const budget = await invoke(page, "create_column", {
      boardId,
      title: "Budget",
      kind: "number",
      settings: { unit: "£" },
    });
    await invoke(page, "set_cell", {
      itemId: ids["Strip out"],
      columnId: budget,
      value: 25000,
    });

    await open(page, boardId, "chart");
    const hours = page.locator('.ch-card[data-card="hours"]');
    await hours
      .getByText("This project has no hours column.", { exact: false })
      .waitFor();
    assert.doesNotMatch(await hours.textContent(), /25[,.]?000/);
    await themedShots(page, "figures-chart", hours);

    // The table: the item's status and priority were never set, so both cells are empty.
    await open(page, boardId, "table");
    const row = page.locator(".vt-row", {
      has: page.locator(".vt-itemname", { hasText: "Strip out" }),
    });
    await row.waitFor();
    for (const [title, first] of [
      ["Status", "Not Started"],
      ["Priority", "Low"],
    ]) {
      const cell = row.locator(`.vt-cell[data-col="${col(title).id}"]`);
      assert.equal((await cell.textContent()).trim(), "", `${title} is empty`);
      assert.doesNotMatch(await cell.textContent(), new RegExp(first));
    }
    await themedShots(page, "figures-table", row);
    assert.deepEqual(errors, []);
  });
});
