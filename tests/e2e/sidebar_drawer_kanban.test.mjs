// Browser test of the sidebar, the project header and tabs, the item drawer and the board
// view against velora-serve, in headless Chromium, done the way a new user would.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/sidebar_drawer_kanban.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  appScenario,
  createProject,
  eventually,
  invoke,
  serveAndBrowser,
  toast,
  viewTab,
} from "./support.mjs";

// Commands these scenarios drive through the page; the branch that adds them may not be in.
const NEEDED = [
  "list_boards",
  "create_board",
  "rename_board",
  "delete_board",
  "get_board",
  "create_item",
  "update_item",
  "set_cell",
  "list_views",
  "save_view",
  "create_group",
];

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
});

// A fresh page on the shell.
const scenario = (t, name, body) =>
  appScenario(t, env, `sidebar-${name}`, body);

// A default project with items in its first group, made through the backend; its id.
const makeProject = async (name, items) =>
  (await createProject(env.browser.context, env.serve, name, items)).id;

async function statusText(page, boardId, itemName) {
  const bundle = await invoke(page, "get_board", { boardId });
  const item = bundle.items.find((i) => i.name === itemName);
  if (!item) return undefined;
  const col = bundle.columns.find((c) => c.type === "status");
  const cell = bundle.cells.find(
    (c) => c.item_id === item.id && c.column_id === col.id,
  );
  return col.settings.labels.find((l) => l.id === cell?.value?.id)?.text;
}

const sidebarRow = (page, name) =>
  page.locator("nav.sidebar .sb-project", {
    has: page.locator(".sb-project-name", { hasText: name }),
  });
const content = (page) => page.locator("main.content");

async function openFromSidebar(page, name) {
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
}

// The table view arrives separately; until then its module is a stand-in.
async function tableIsReal(page) {
  await viewTab(page, "Table").click();
  await page.locator('main.content[data-view="table"]').waitFor();
  // The real table and its stand-in both name the module.
  await page.locator('[data-view-module="TableView"]').first().waitFor();
  return (
    (await page
      .locator('[data-view-module="TableView"].view-placeholder')
      .count()) === 0
  );
}

// The items as the user finds them: in the table, else as cards of the board view.
async function expectItems(page, names) {
  if (await tableIsReal(page)) {
    for (const n of names)
      await content(page).getByText(n, { exact: true }).first().waitFor();
    return;
  }
  await viewTab(page, "Board").click();
  for (const n of names) {
    await page
      .locator(".kb-card .kb-card-name", { hasText: new RegExp(`^${n}$`) })
      .waitFor();
  }
}

test("a new project from the sidebar", async (t) => {
  await scenario(t, "new-project", async (page) => {
    await page.getByRole("button", { name: "Add to workspace" }).click();
    await page.getByRole("menuitem", { name: /New project/ }).click();
    const dialog = page.getByRole("dialog", { name: "New project" });
    await dialog.getByRole("button", { name: /Default project/ }).click();
    await dialog.getByLabel("Project name").fill("Launch plan");
    await dialog.getByRole("button", { name: "Create project" }).click();
    await toast(page, "Created from Default project");
    await page.locator(".ph-name", { hasText: "Launch plan" }).waitFor();
    await sidebarRow(page, "Launch plan").waitFor();
    await viewTab(page, "Board").waitFor();
    assert.equal(
      await page.locator(".crumb-title").textContent(),
      "Launch plan",
    );

    // The same name again, in other case, is refused and the dialog comes back with it.
    await page.getByRole("button", { name: "Add to workspace" }).click();
    await page.getByRole("menuitem", { name: /New project/ }).click();
    await dialog.getByLabel("Project name").fill("launch PLAN ");
    await dialog.getByRole("button", { name: "Create project" }).click();
    await toast(
      page,
      "This workspace already has a project named “launch PLAN”",
    );
    assert.equal(
      await dialog.getByLabel("Project name").inputValue(),
      "launch PLAN",
    );
    await dialog.getByRole("button", { name: "Cancel" }).click();
  });
});

test("an existing project opens from the sidebar and keeps its items across a reload", async (t) => {
  if (!env.missing)
    await makeProject("Office move", ["Pack archive boxes", "Book the van"]);
  await scenario(t, "open-reload", async (page) => {
    await openFromSidebar(page, "Office move");
    await expectItems(page, ["Pack archive boxes", "Book the van"]);

    // A reload comes back to the project's table.
    await page.reload();
    await page.locator(".app-shell").waitFor();
    await page.locator('main.content[data-view="table"]').waitFor();
    await expectItems(page, ["Pack archive boxes", "Book the van"]);
  });
});

test("a saved view added as a tab and switched to", async (t) => {
  if (!env.missing) await makeProject("Views project", ["Only item"]);
  await scenario(t, "add-view", async (page) => {
    await openFromSidebar(page, "Views project");
    await page.getByRole("button", { name: /Add view/ }).click();
    await page.getByRole("menuitem", { name: "Key milestones" }).click();
    await toast(page, "View “Key milestones” created");
    await page.locator('main.content[data-view="keymilestones"]').waitFor();
    assert.equal(
      await viewTab(page, "Key milestones").getAttribute("aria-selected"),
      "true",
    );

    await viewTab(page, "Table").click();
    await page.locator('main.content[data-view="table"]').waitFor();
    await viewTab(page, "Key milestones").click();
    await page.locator('main.content[data-view="keymilestones"]').waitFor();

    await page.reload();
    await openFromSidebar(page, "Views project");
    await viewTab(page, "Key milestones").waitFor();
  });
});

test("an item opened in the drawer gets a new name and status", async (t) => {
  let boardId = "";
  if (!env.missing)
    boardId = await makeProject("Drawer project", ["Book the van"]);
  await scenario(t, "drawer", async (page) => {
    await openFromSidebar(page, "Drawer project");
    await viewTab(page, "Board").click();
    await page.locator(".kb-card", { hasText: "Book the van" }).click();
    const drawer = page.locator("aside.drawer");
    await drawer.locator(".drw-title", { hasText: "Book the van" }).click();
    await drawer.getByLabel("Item name").fill("Book the large van");
    await drawer.getByLabel("Item name").press("Enter");
    await drawer
      .locator(".drw-title", { hasText: "Book the large van" })
      .waitFor();

    const status = drawer.locator(".drw-quick-field", { hasText: "Status" });
    await status.locator(".vx-label-cell").click();
    await page.locator(".vx-popup .vx-chip", { hasText: "Stuck" }).click();
    await status.locator(".vx-chip", { hasText: "Stuck" }).waitFor();
    await page
      .locator(".kb-card", { hasText: "Book the large van" })
      .locator(".kb-stuck")
      .waitFor();

    await eventually(
      () => statusText(page, boardId, "Book the large van"),
      "Stuck",
    );

    await drawer.getByRole("button", { name: "Close" }).click();
    await drawer.waitFor({ state: "detached" });
  });
});

test("a card dragged to another lane changes its status in the table", async (t) => {
  let boardId = "";
  if (!env.missing)
    boardId = await makeProject("Kanban project", [
      "Pour foundations",
      "Order steel",
    ]);
  await scenario(t, "kanban-drag", async (page) => {
    await openFromSidebar(page, "Kanban project");
    await viewTab(page, "Board").click();
    const card = page.locator(".kb-card", { hasText: "Pour foundations" });
    await page
      .locator('[data-lane="todo"]')
      .locator(".kb-card", { hasText: "Pour foundations" })
      .waitFor();
    await card.dragTo(page.locator('[data-lane="done"]'));
    await toast(page, "Moved to “Done”");
    await page
      .locator('[data-lane="done"]')
      .locator(".kb-card", { hasText: "Pour foundations" })
      .waitFor();

    await eventually(
      () => statusText(page, boardId, "Pour foundations"),
      "Done",
    );

    if (await tableIsReal(page)) {
      const row = content(page)
        .locator('.vt-row, [role="row"], tr')
        .filter({ hasText: "Pour foundations" })
        .first();
      await row.getByText("Done", { exact: true }).first().waitFor();
    } else {
      t.diagnostic(
        "the table view is a stand-in here: the status was checked in the backend",
      );
    }
  });
});

test("a project renamed and deleted from the sidebar", async (t) => {
  if (!env.missing) await makeProject("Temporary project", []);
  await scenario(t, "rename-delete", async (page) => {
    await sidebarRow(page, "Temporary project").click({ button: "right" });
    await page.getByRole("menuitem", { name: /Rename/ }).click();
    const rename = page.getByRole("dialog", { name: "Rename board" });
    await rename.getByLabel("Board name").fill("Scratch project");
    await rename.getByRole("button", { name: "Save" }).click();
    await sidebarRow(page, "Scratch project").waitFor();
    assert.equal(await sidebarRow(page, "Temporary project").count(), 0);

    await sidebarRow(page, "Scratch project").hover();
    await sidebarRow(page, "Scratch project")
      .getByRole("button", { name: /More actions/ })
      .click();
    await page.getByRole("menuitem", { name: /Delete/ }).click();
    const ask = page.getByRole("alertdialog", {
      name: "Delete board “Scratch project”?",
    });
    await ask.getByRole("button", { name: "Delete board" }).click();
    await toast(page, "Board deleted");
    await sidebarRow(page, "Scratch project").waitFor({ state: "detached" });
    const names = (await invoke(page, "list_boards", {})).map((b) => b.name);
    assert.ok(!names.includes("Scratch project"));
  });
});
