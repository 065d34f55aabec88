// The schedule views on a new default project: dragging a predecessor's bar on the timeline
// moves its successor, Auto-schedule closes a gap, a shift+right-click marks a key milestone,
// and an item dropped on another day of the calendar gets that date in the table; all of it
// is still there after a reload.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/timeline.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

// The backend and the page must agree on the calendar day; both start from this zone.
process.env.TZ = "UTC";

const { invoke, ready, serveAndBrowser, timedItems, withPage } =
  await import("./support.mjs");

const DAY = 86_400_000;
const PX_DAY = 34; // day zoom

const env = serveAndBrowser({
  viewport: { width: 1280, height: 860 },
  needed: [
    "create_board",
    "get_board",
    "set_cell",
    "set_dependency",
    "compute_schedule",
  ],
});

// Days of the current month, so that the calendar's first page shows them.
const now = new Date();
const day = (d) => Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), d);
const dmy = (t) => {
  const d = new Date(t);
  const p = (n) => String(n).padStart(2, "0");
  return `${p(d.getUTCDate())}-${p(d.getUTCMonth() + 1)}-${d.getUTCFullYear()}`;
};
const dayKey = (t) => {
  const d = new Date(t);
  return `${d.getUTCFullYear()}-${d.getUTCMonth() + 1}-${d.getUTCDate()}`;
};

test("timeline drag, auto-schedule, milestone and calendar move survive a reload", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "timeline", async (page, errors) => {
    await page.goto(env.serve.url);
    const boardId = await invoke(page, "create_board", {
      name: "Office move",
      scaffold: true,
    });
    let bundle = await invoke(page, "get_board", { boardId });
    const col = (title) => bundle.columns.find((c) => c.title === title).id;
    const tl = col("Timeline");
    const due = col("Due Date");
    const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0].id;
    const plan = {
      "Kick-off": [day(1), day(1)],
      Pack: [day(3), day(5)],
      Move: [day(6), day(7)],
    };
    const ids = await timedItems(page, boardId, group, tl, plan);
    ids.Handover = await invoke(page, "create_item", {
      boardId,
      groupId: group,
      parentId: null,
      name: "Handover <b>keys</b>",
    });
    await invoke(page, "set_cell", {
      itemId: ids.Handover,
      columnId: due,
      value: { date: day(10) },
    });
    await invoke(page, "set_dependency", {
      predId: ids.Pack,
      succId: ids.Move,
    });

    const stored = async () => {
      bundle = await invoke(page, "get_board", { boardId });
      const v = (id, c) =>
        bundle.cells.find((x) => x.item_id === id && x.column_id === c)?.value;
      return {
        pack: v(ids.Pack, tl),
        move: v(ids.Move, tl),
        kickoff: v(ids["Kick-off"], tl),
        handover: v(ids.Handover, due),
      };
    };

    await page.reload();
    await ready(page);
    // The application opens on Home; the project's own views are its tabs.
    const openTab = async (name) => {
      if ((await page.locator(".vtb-tab").count()) === 0) {
        await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
      }
      await page.locator(".vtb-tab", { hasText: name }).first().click();
    };
    const bar = (id) =>
      page.locator(`g.tl-item[data-item-id="${id}"] rect.tl-bar`);
    const barX = async (id) => Number(await bar(id).getAttribute("x"));
    const toast = (text) => page.locator(".toast", { hasText: text }).waitFor();

    // Timeline, day zoom: every name is drawn as text, never as markup.
    await openTab("Timeline");
    await page.getByRole("button", { name: "Day", exact: true }).click();
    await bar(ids.Move).waitFor();
    assert.equal(
      await page.locator(`.tl-name[data-item-id="${ids.Handover}"]`).count(),
      0,
      "an item without timeline dates has no row",
    );
    assert.equal((await barX(ids.Move)) - (await barX(ids.Pack)), 3 * PX_DAY);

    // Drag the predecessor three days later: its follower moves with it.
    const box = await bar(ids.Pack).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 3 * PX_DAY, box.y + 12, {
      steps: 6,
    });
    await page.mouse.up();
    await toast("Shifted 1 dependent item");
    let s = await stored();
    assert.deepEqual([s.pack.from, s.pack.to], [day(6), day(8)]);
    assert.deepEqual([s.move.from, s.move.to], [day(9), day(10)]);
    await page.waitForFunction(
      ([id, x]) =>
        Number(
          document
            .querySelector(`g.tl-item[data-item-id="${id}"] rect.tl-bar`)
            ?.getAttribute("x"),
        ) === x,
      [ids.Move, 8 * PX_DAY + 2 * PX_DAY],
    );

    // Push the follower two days later by hand, then let Auto-schedule close the gap: the
    // unpinned first link starts at the board's earliest start, its follower right after it.
    const mbox = await bar(ids.Move).boundingBox();
    await page.mouse.move(mbox.x + 8, mbox.y + 12);
    await page.mouse.down();
    await page.mouse.move(mbox.x + 8 + 2 * PX_DAY, mbox.y + 12, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(
      ([id, x]) =>
        Number(
          document
            .querySelector(`g.tl-item[data-item-id="${id}"] rect.tl-bar`)
            ?.getAttribute("x"),
        ) === x,
      [ids.Move, 12 * PX_DAY],
    );
    assert.equal((await stored()).move.from, day(11));
    await page.getByRole("button", { name: "Auto-schedule" }).click();
    await page.getByRole("button", { name: "Reschedule" }).click();
    await toast("Schedule recalculated");
    s = await stored();
    assert.deepEqual([s.pack.from, s.pack.to], [day(1), day(3)]);
    assert.deepEqual([s.move.from, s.move.to], [day(4), day(5)]);
    assert.deepEqual([s.kickoff.from, s.kickoff.to], [day(1), day(1)]);
    await page.waitForFunction(
      ([a, b]) => {
        const x = (id) =>
          Number(
            document
              .querySelector(`g.tl-item[data-item-id="${id}"] rect.tl-bar`)
              ?.getAttribute("x"),
          );
        return x(b) - x(a) === 3 * 34;
      },
      [ids.Pack, ids.Move],
    );

    // Shift+right-click marks a key milestone, which the milestones view lists.
    await bar(ids.Move).click({ button: "right", modifiers: ["Shift"] });
    await toast("Marked as key milestone");
    await page
      .locator(`g.tl-item[data-item-id="${ids.Move}"] .tl-milestone`)
      .waitFor();
    await page.evaluate(() => window.__VELORA_SHELL__.setView("keymilestones"));
    await page.locator(".km-row", { hasText: "Move" }).waitFor();

    // The calendar shows the handover on its due day; dropping it on the 20th moves it.
    await openTab("Calendar");
    const cell = (t) => page.locator(`.cal-cell[data-day="${dayKey(t)}"]`);
    const pill = page.locator(`.cal-pill[data-item-id="${ids.Handover}"]`);
    await cell(day(10)).locator(pill).waitFor();
    assert.equal(
      await pill.locator(".cal-pill-name").textContent(),
      "Handover <b>keys</b>",
    );
    await pill.dragTo(cell(day(20)));
    await cell(day(20)).locator(pill).waitFor();
    assert.equal((await stored()).handover.date, day(20));

    // The table shows the new date.
    await openTab("Table");
    const dateCell = page
      .locator(".vt-row", {
        has: page.locator(".vt-itemname", { hasText: "Handover" }),
      })
      .locator(`.vt-cell[data-col="${due}"]`);
    await dateCell.waitFor();
    await page.waitForFunction(
      ([sel, text]) =>
        [...document.querySelectorAll(sel)].some((el) =>
          el.textContent.includes(text),
        ),
      [`.vt-row .vt-cell[data-col="${due}"]`, dmy(day(20))],
    );
    assert.match(await dateCell.textContent(), new RegExp(dmy(day(20))));

    // After a reload: the moved bars, the milestone, and the calendar's new day.
    await page.reload();
    await ready(page);
    await openTab("Timeline");
    await page.getByRole("button", { name: "Day", exact: true }).click();
    await bar(ids.Move).waitFor();
    assert.equal((await barX(ids.Move)) - (await barX(ids.Pack)), 3 * PX_DAY);
    assert.equal((await barX(ids.Pack)) - (await barX(ids["Kick-off"])), 0);
    await page
      .locator(`g.tl-item[data-item-id="${ids.Move}"] .tl-milestone`)
      .waitFor();
    await openTab("Calendar");
    await cell(day(20)).locator(pill).waitFor();
    assert.equal(await cell(day(10)).locator(pill).count(), 0);
    await openTab("Table");
    await page.waitForFunction(
      ([sel, text]) =>
        [...document.querySelectorAll(sel)].some((el) =>
          el.textContent.includes(text),
        ),
      [`.vt-row .vt-cell[data-col="${due}"]`, dmy(day(20))],
    );
    assert.deepEqual(errors, []);
  });
});
