// Controls do what they say: the dependency picker links by a task's name and moves a follower
// that overlaps, Settings gives way to the project clicked in the sidebar, a reload comes back to
// its page, the share dialog says why it waits, the sidebar's delete speaks of the recycling bin,
// the rule builder carries the quick choices on, and the appearance dialog counts its themes.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/controls.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

// The backend and the page must agree on the calendar day; both start from this zone.
process.env.TZ = "UTC";

const {
  invoke,
  projectMenu,
  ready,
  serveAndBrowser,
  settled,
  sidebarRow,
  timedItems,
  toast,
  withPage,
} = await import("./support.mjs");
const { themedShots } = await import("./shots.mjs");

const DAY = 86_400_000;
const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  needed: ["create_board", "set_dependency", "compute_schedule"],
});

const now = new Date();
const t0 = Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate());
const day = (n) => t0 + n * DAY;

// A default project with timed items in its first group; its id, bundle and item ids.
async function project(page, name, plan = {}) {
  const boardId = await invoke(page, "create_board", { name, scaffold: true });
  let bundle = await invoke(page, "get_board", { boardId });
  const col = (title) => bundle.columns.find((c) => c.title === title);
  const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0].id;
  const ids = await timedItems(page, boardId, group, col("Timeline").id, plan);
  bundle = await invoke(page, "get_board", { boardId });
  return { boardId, bundle, col, ids };
}

async function openProject(page, name) {
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
  await page
    .locator('main.content[data-view="table"] .vt-section')
    .first()
    .waitFor();
}

// Holds the answers of a board's reading (its bundle, then its views) until `release`, as a
// busy machine may; then waits for the page to have them.
async function holdBoardRead(page) {
  let open;
  const gate = new Promise((ok) => (open = ok));
  const read = (url) => /\/ipc\/(get_board|list_views)$/.test(url.pathname);
  const hold = async (route) => {
    await gate;
    await route.continue();
  };
  await page.route(read, hold);
  return async () => {
    open();
    await settled(page);
    await page.unroute(read, hold);
  };
}

const scenario = (t, shot, body) => {
  if (env.missing) return t.skip(env.missing);
  return withPage(env.browser.context, shot, async (page, errors) => {
    await page.goto(env.serve.url);
    await ready(page);
    await body(page);
    assert.deepEqual(errors, []);
  });
};

test("the dependency picker links by name and moves a follower that overlaps", async (t) => {
  await scenario(t, "controls-deps", async (page) => {
    const { boardId, col, ids } = await project(page, "Groundworks", {
      Survey: [day(0), day(5)],
      Drawings: [day(2), day(4)],
      Permits: [day(10), day(12)],
    });
    await page.reload();
    await ready(page);
    await openProject(page, "Groundworks");
    const cell = page.locator(
      `[data-item="${ids.Drawings}"] [data-col="${col("Depends On").id}"]`,
    );
    await cell.click();
    const picker = page.locator(".vx-popup", { hasText: "Blocked by…" });
    await picker.waitFor();
    await themedShots(page, "controls-dep-picker", picker);
    // The name, not the box: the link is made all the same.
    await picker.getByText("Survey", { exact: true }).click();
    await toast(page, "Linked (FS) · shifted 1 dependent item");
    const bundle = await invoke(page, "get_board", { boardId });
    const tl = (id) =>
      bundle.cells.find(
        (c) => c.item_id === id && c.column_id === col("Timeline").id,
      ).value;
    assert.deepEqual(
      bundle.deps.map((d) => [d.pred_id, d.succ_id]),
      [[ids.Survey, ids.Drawings]],
    );
    assert.ok(
      tl(ids.Drawings).from > tl(ids.Survey).to,
      "the follower starts after its predecessor ends",
    );
    // Clicking the name again unlinks it.
    if (!(await picker.isVisible())) await cell.click();
    await picker.getByText("Survey", { exact: true }).click();
    await toast(page, "Dependency removed");
  });
});

test("Settings gives way to the project clicked, and a reload comes back to its page", async (t) => {
  await scenario(t, "controls-places", async (page) => {
    await project(page, "Harbour");
    await project(page, "Orchard");
    await page.reload();
    await ready(page);
    await openProject(page, "Harbour");
    const content = page.locator("main.content");

    // The highlighted project, clicked from Settings, shows again.
    await page.evaluate(() =>
      window.dispatchEvent(
        new CustomEvent("velora:open-settings", { detail: {} }),
      ),
    );
    await page.locator("body.set-open10").waitFor();
    await themedShots(
      page,
      "controls-settings",
      page.locator(".st-panel").first(),
    );
    await sidebarRow(page, "Harbour").click();
    await page.locator("body.set-open10").waitFor({ state: "detached" });
    assert.equal(await content.getAttribute("data-view"), "table");

    // Each page the window was on comes back after a reload. Harbour, open already, is read
    // again after its click: it is answered only once another page shows, which stays.
    for (const [view, name] of [
      ["timeline", "Harbour"],
      ["kanban", "Orchard"],
      ["notes", null],
    ]) {
      const release = name === "Harbour" ? await holdBoardRead(page) : null;
      if (name) await openProject(page, name);
      await page.evaluate((v) => window.__VELORA_SHELL__.setView(v), view);
      await page.locator(`main.content[data-view="${view}"]`).waitFor();
      await release?.();
      await page.reload();
      await ready(page);
      await page.locator(`main.content[data-view="${view}"]`).waitFor();
      if (name)
        await page
          .locator("nav.sidebar .sb-project.active", { hasText: name })
          .waitFor();
    }
  });
});

test("the share dialog says why it waits, and the delete confirmation names the recycling bin", async (t) => {
  await scenario(t, "controls-share", async (page) => {
    await project(page, "Depot");
    await page.reload();
    await ready(page);
    await openProject(page, "Depot");
    await page.evaluate(() => window.__VELORA_SHELL__.setView("shareable"));
    await page
      .getByRole("button", { name: "Create share link" })
      .first()
      .click();
    const dialog = page.getByRole("dialog", { name: /Share “Depot”/ });
    const create = dialog.getByRole("button", { name: "Create share link" });
    for (const [typed, reason] of [
      [
        "",
        "Type a password of at least 8 characters, or untick the box above.",
      ],
      ["abc", "The password needs at least 8 characters: 5 more to go."],
    ]) {
      await dialog.getByLabel("Password", { exact: true }).fill(typed);
      await dialog.getByText(reason).waitFor();
      assert.equal(await create.isDisabled(), true);
    }
    await themedShots(page, "controls-share-dialog", dialog);
    await dialog.getByLabel("Password", { exact: true }).fill("abcdefgh");
    assert.equal(await dialog.locator("#sh-need").count(), 0);
    assert.equal(await create.isDisabled(), false);
    await dialog.getByRole("button", { name: "Close" }).click();

    // The row's tooltip promises only what its menu holds.
    assert.equal(
      await sidebarRow(page, "Depot").getAttribute("title"),
      "Depot — right-click to rename, export and more",
    );
    await projectMenu(page, "Depot", /Delete/);
    const confirm = page.getByRole("alertdialog");
    await confirm
      .getByText(
        "It moves to the recycling bin in Settings, where you can restore it for 30 days. After that it is destroyed for good.",
      )
      .waitFor();
    await themedShots(page, "controls-delete", confirm);
    await confirm.getByRole("button", { name: "Cancel" }).click();
  });
});

test("the rule builder carries the quick choices on; the appearance dialog counts its themes", async (t) => {
  await scenario(t, "controls-rules", async (page) => {
    await project(page, "Fit-out");
    await page.reload();
    await ready(page);
    await openProject(page, "Fit-out");
    await page.evaluate(() => window.__VELORA_SHELL__.setView("automations"));
    await page
      .getByRole("button", { name: "New automation", exact: true })
      .click();
    const quick = page.getByRole("dialog", { name: "New automation" });
    await quick.getByLabel("When").selectOption("Status changes to Done");
    await quick.getByLabel("Then").selectOption("set priority to High");
    await quick.getByRole("button", { name: "More options…" }).click();
    const editor = page.getByRole("dialog", { name: "Build an automation" });
    await editor
      .getByText('When Status becomes "Done", set Priority to "High".')
      .waitFor();
    await themedShots(page, "controls-rule-editor", editor);
    await editor.getByRole("button", { name: "Cancel" }).click();

    await page.keyboard.press("Control+j");
    const appearance = page.getByRole("dialog", { name: "Appearance" });
    await appearance.waitFor();
    const themes = await appearance.getByRole("radio").count();
    await appearance.getByText(`${themes} themes.`, { exact: false }).waitFor();
    await themedShots(page, "controls-appearance", appearance);
  });
});
