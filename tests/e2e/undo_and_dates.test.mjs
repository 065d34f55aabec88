// Undo in the activity log takes back what the change caused (the sample rule's move to the
// Launch group), every line shows its values, and a timeline cell takes both of its dates typed
// the same way.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/undo_and_dates.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

process.env.TZ = "UTC";

const { invoke, ready, serveAndBrowser, withPage } =
  await import("./support.mjs");
const { themedShots } = await import("./shots.mjs");

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  needed: ["create_board", "set_cell", "audit_log", "undo_audit"],
});

// A default project (with its sample rules) holding one item in its first group; the project
// is the one the store opens.
async function project(page, name, itemName) {
  const boardId = await invoke(page, "create_board", { name, scaffold: true });
  const bundle = await invoke(page, "get_board", { boardId });
  const groups = bundle.groups.slice().sort((a, b) => a.pos - b.pos);
  const itemId = await invoke(page, "create_item", {
    boardId,
    groupId: groups[0].id,
    parentId: null,
    name: itemName,
  });
  const col = (title) => bundle.columns.find((c) => c.title === title);
  await page.evaluate(
    (id) => localStorage.setItem("velora.lastBoardId", id),
    boardId,
  );
  return { boardId, itemId, groups, col };
}

const itemOf = async (page, boardId, itemId) => {
  const b = await invoke(page, "get_board", { boardId });
  const cells = b.cells.filter((c) => c.item_id === itemId);
  return { item: b.items.find((i) => i.id === itemId), cells };
};

test("undo takes back the rule's move with the status, and the lines show values", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "undo-answers", async (page, errors) => {
    await page.goto(env.serve.url);
    const { boardId, itemId, groups, col } = await project(
      page,
      "Harbour wall",
      "Pour slab",
    );
    const status = col("Status");
    const label = (text) => status.settings.labels.find((l) => l.text === text);
    for (const text of ["Not Started", "Done"])
      await invoke(page, "set_cell", {
        itemId,
        columnId: status.id,
        value: { id: label(text).id, text },
      });
    assert.equal(
      (await itemOf(page, boardId, itemId)).item.group_id,
      groups[2].id,
    );

    await page.reload();
    await ready(page);
    await page.evaluate(() => window.__VELORA_SHELL__.setView("audit"));
    const done = page.locator(".au-entry", {
      hasText: /changed Status on Pour slab · Not Started → Done/,
    });
    await done.waitFor();
    const move = page.locator(".au-entry", { hasText: "moved Pour slab" });
    assert.match(
      await move.locator(".au-line").textContent(),
      /^Automation moved Pour slab · Phase 1 · Discovery → Phase 3 · Launchrule$/,
    );
    await themedShots(page, "undo-answers-log", page.locator(".au-list"));

    await done.getByRole("button", { name: "Undo" }).click();
    const notice = page.getByRole("dialog", { name: "Value reverted." });
    await notice
      .getByText("The change a rule made in answer to it was undone too.")
      .waitFor();
    await themedShots(page, "undo-answers-notice");
    await notice.getByRole("button", { name: "OK" }).click();

    const after = await itemOf(page, boardId, itemId);
    assert.equal(after.item.group_id, groups[0].id);
    assert.deepEqual(
      after.cells.find((c) => c.column_id === status.id).value.id,
      label("Not Started").id,
    );
    await move.locator(".au-tag", { hasText: "undone" }).waitFor();
    const undoLines = await page
      .locator(".au-entry", { hasText: "undid a change on" })
      .locator(".au-line")
      .allTextContents();
    assert.deepEqual(undoLines.sort(), [
      "Me undid a change on Pour slab · Done → Not Started",
      "Me undid a change on Pour slab · Phase 3 · Launch → Phase 1 · Discovery",
    ]);
    for (const line of await page.locator(".au-line").allTextContents())
      assert.doesNotMatch(line, /— → —/);
    await themedShots(page, "undo-answers-after", page.locator(".au-list"));
    assert.deepEqual(errors, []);
  });
});

test("a timeline cell takes a typed start and a typed end", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "timeline-typed",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const { boardId, itemId, col } = await project(page, "Depot", "Survey");
      const timeline = col("Timeline").id;
      await page.reload();
      await ready(page);
      await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
      const cell = page
        .locator(".vt-row", {
          has: page.locator(".vt-itemname", { hasText: "Survey" }),
        })
        .locator(`.vt-cell[data-col="${timeline}"]`);
      await cell.waitFor();

      const type = async (field, text) => {
        await field.focus();
        await page.keyboard.type(text);
      };
      // An empty timeline shows empty until it is clicked.
      await cell.getByRole("button", { name: "Set dates" }).click();
      await type(cell.getByLabel(/^Start date/), "01-04-2027");
      await page.keyboard.press("Enter");
      // The end field has the keyboard now, with no picker open over it.
      await page.waitForFunction(() =>
        /^End date/.test(
          document.activeElement?.getAttribute("aria-label") ?? "",
        ),
      );
      await page.keyboard.type("31-03-2027");
      await page.keyboard.press("Enter");
      await page
        .getByRole("alert")
        .getByText(/is before the start date, 01-04-2027/)
        .waitFor();
      await themedShots(page, "timeline-typed-refused", cell);
      await page.keyboard.press("Control+A");
      await page.keyboard.type("20-04-2027");
      await page.keyboard.press("Enter");
      await cell
        .locator(".vx-timeline-pill", { hasText: "1 Apr – 20 Apr 2027" })
        .waitFor();
      await themedShots(page, "timeline-typed", cell);

      const { cells } = await itemOf(page, boardId, itemId);
      const v = cells.find((c) => c.column_id === timeline).value;
      assert.deepEqual(
        [v.from, v.to],
        [Date.UTC(2027, 3, 1), Date.UTC(2027, 3, 20)],
      );
      assert.deepEqual(errors, []);
    },
  );
});
