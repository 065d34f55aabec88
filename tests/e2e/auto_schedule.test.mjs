// Auto-schedule asks before it rewrites dates and is undone in one step; the toolbar's finish is
// that of the bars shown, with the computed earliest finish beside it; the schedule's own
// critical path is drawn.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/auto_schedule.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

// The backend and the page must agree on the calendar day; both start from this zone.
process.env.TZ = "UTC";

const { invoke, ready, serveAndBrowser, timedItems, toast, withPage } =
  await import("./support.mjs");
const { themedShots } = await import("./shots.mjs");

const DAY = 86_400_000;
const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  needed: ["create_board", "set_dependency", "compute_schedule"],
});

const now = new Date();
const t0 = Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate());
const day = (n) => t0 + n * DAY;
const dmy = (t) => {
  const d = new Date(t);
  const p = (n) => String(n).padStart(2, "0");
  return `${p(d.getUTCDate())}/${p(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
};

test("auto-schedule confirms what moves, is undone in one step, and the finish is the bars'", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "auto-schedule", async (page, errors) => {
    await page.goto(env.serve.url);
    const boardId = await invoke(page, "create_board", {
      name: "Site works",
      scaffold: true,
    });
    let bundle = await invoke(page, "get_board", { boardId });
    const col = (title) => bundle.columns.find((c) => c.title === title);
    const tl = col("Timeline").id;
    const status = col("Status");
    const working = status.settings.labels.find(
      (l) => l.text === "Working on it",
    ).id;
    const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0].id;
    // A started chain whose not-started middle sits weeks ahead of its link, and an
    // unlinked item that ends the computed plan.
    const ids = await timedItems(page, boardId, group, tl, {
      "Site survey": [day(-10), day(-8)],
      "Design review": [day(20), day(21)],
      Groundworks: [day(90), day(92)],
      Handover: [day(60), day(61)],
    });
    for (const name of ["Site survey", "Groundworks"]) {
      await invoke(page, "set_cell", {
        itemId: ids[name],
        columnId: status.id,
        value: { id: working },
      });
    }
    await invoke(page, "set_dependency", {
      predId: ids["Site survey"],
      succId: ids["Design review"],
    });
    await invoke(page, "set_dependency", {
      predId: ids["Design review"],
      succId: ids.Groundworks,
    });
    const stored = async () => {
      bundle = await invoke(page, "get_board", { boardId });
      const v = (id) =>
        bundle.cells.find((c) => c.item_id === id && c.column_id === tl)?.value;
      return Object.fromEntries(
        Object.entries(ids).map(([n, id]) => [n, [v(id).from, v(id).to]]),
      );
    };
    const before = await stored();

    await page.evaluate(
      (id) => localStorage.setItem("velora.lastBoardId", id),
      boardId,
    );
    await page.reload();
    await ready(page);
    await page.evaluate(() => window.__VELORA_SHELL__.setView("timeline"));
    const bar = (id) =>
      page.locator(`g.tl-item[data-item-id="${id}"] rect.tl-bar`);
    await bar(ids.Groundworks).waitFor();

    // The finish is where the last bar ends; the computed one, where the linked chain would end
    // if it ran without gaps, stands beside it.
    const finish = page.locator(".tl-finish");
    await finish.waitFor();
    assert.equal(
      (await finish.textContent()).trim(),
      `Finish ${dmy(day(92))} · earliest ${dmy(day(-3))}`,
    );

    // The schedule's own critical path is drawn, though nothing is marked by hand.
    const plan = await invoke(page, "compute_schedule", {
      boardId,
      timelineColumn: tl,
      writeBack: false,
      cascadeFrom: null,
    });
    const onPath = plan.tasks.filter((x) => x.critical).map((x) => x.id);
    assert.ok(onPath.length > 0);
    for (const [name, id] of Object.entries(ids)) {
      assert.equal(
        await bar(id).evaluate((el) => el.classList.contains("computed")),
        onPath.includes(id),
        `${name} drawn on the computed critical path`,
      );
    }
    await themedShots(page, "auto-schedule-timeline");

    // The question counts the moves, gives the new finish and names the early not-started item.
    const ask = page
      .getByRole("alertdialog", { name: "Reschedule linked items?" })
      .or(page.getByRole("dialog", { name: "Reschedule linked items?" }));
    await page.getByRole("button", { name: "Auto-schedule" }).click();
    await ask.waitFor();
    const body = await ask.locator(".dlg-body").textContent();
    assert.match(body, /^2 items will get new dates\./);
    assert.match(body, new RegExp(`finish on ${dmy(day(61))}`));
    assert.match(body, /Not started but placed before today: Design review\./);
    assert.doesNotMatch(body, /Groundworks\./);
    await themedShots(page, "auto-schedule-confirm");

    // Cancelled: nothing is rewritten.
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.deepEqual(await stored(), before);

    // Confirmed: the chain closes up; one undo puts every date back, one redo moves them again.
    await page.getByRole("button", { name: "Auto-schedule" }).click();
    await ask.getByRole("button", { name: "Reschedule" }).click();
    await toast(page, "Schedule recalculated");
    const after = await stored();
    assert.deepEqual(after["Design review"], [day(-7), day(-6)]);
    assert.deepEqual(after.Groundworks, [day(-5), day(-3)]);
    assert.deepEqual(after.Handover, before.Handover);
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+z");
    await toast(page, "Undid auto-schedule");
    assert.deepEqual(await stored(), before);
    await page.keyboard.press("Control+y");
    await toast(page, "Redid auto-schedule");
    assert.deepEqual(await stored(), after);
    assert.deepEqual(errors, []);
  });
});
