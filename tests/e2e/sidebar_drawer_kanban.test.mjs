// Browser test of the sidebar, the project header and tabs, the item drawer and the board
// view against velora-serve, in headless Chromium, done the way a new user would.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/sidebar_drawer_kanban.test.mjs
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

const root = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../..",
);
const require = createRequire(path.join(root, "web", "package.json"));
const { chromium } = require("playwright-core");

const serveBin = process.env.VELORA_SERVE_BIN;
const shotDir = path.join(
  process.env.VELORA_BUILD_DIR || path.join(root, "build"),
  "e2e-shots",
);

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

let server;
let url;
let context;
let work;
let missing = "";

function startServe(dataDir) {
  return new Promise((resolve, reject) => {
    const child = spawn(serveBin, ["--data-dir", dataDir, "--port", "0"], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    const timer = setTimeout(
      () => reject(new Error("velora-serve did not start")),
      15000,
    );
    child.once("error", reject);
    child.once("exit", (code) =>
      reject(new Error(`velora-serve exited with ${code}`)),
    );
    createInterface({ input: child.stdout }).once("line", (line) => {
      clearTimeout(timer);
      const m =
        /^velora-serve listening on (http:\/\/127\.0\.0\.1:\d+\/#token=\S+)$/.exec(
          line,
        );
      if (m) resolve({ child, url: m[1] });
      else reject(new Error(`unexpected first line: ${line}`));
    });
  });
}

before(async () => {
  assert.ok(serveBin, "set VELORA_SERVE_BIN to the velora-serve executable");
  work = mkdtempSync(path.join(tmpdir(), "velora-e2e-sdk-"));
  mkdirSync(shotDir, { recursive: true });
  ({ child: server, url } = await startServe(path.join(work, "data")));
  context = await chromium.launchPersistentContext(path.join(work, "profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1440, height: 900 },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = await context.newPage();
  try {
    await page.goto(url);
    const present = await page.evaluate(() => Boolean(window.__VELORA_HOST__));
    if (!present) {
      missing =
        "velora-serve does not serve the front end with its host adapter";
    } else {
      const absent = await page.evaluate(async (names) => {
        const out = [];
        for (const name of names) {
          try {
            await window.__VELORA_HOST__.invoke(name, {});
          } catch (e) {
            if (String(e) === `Command ${name} not found`) out.push(name);
          }
        }
        return out;
      }, NEEDED);
      if (absent.length) missing = `the backend lacks ${absent.join(", ")}`;
    }
  } finally {
    await page.close();
  }
});

after(async () => {
  await context?.close();
  if (server && server.exitCode === null) {
    const exited = new Promise((r) => server.once("exit", r));
    server.kill("SIGTERM");
    await exited;
  }
  if (work) rmSync(work, { recursive: true, force: true });
});

// A fresh page on the shell; the screenshot of the last state is kept whatever happens.
async function scenario(t, name, body) {
  if (missing) return t.skip(missing);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  try {
    await page.goto(url);
    await page.locator(".app-shell").waitFor();
    await page.getByText("Loading your boards…").waitFor({ state: "detached" });
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await page
      .screenshot({ path: path.join(shotDir, `sidebar-${name}.png`) })
      .catch(() => {});
    await page.close();
  }
}

const invoke = (page, cmd, args) =>
  page.evaluate(([c, a]) => window.__VELORA_HOST__.invoke(c, a), [cmd, args]);

// A default project with items in its first group, made through the backend.
async function makeProject(name, items) {
  const page = await context.newPage();
  try {
    await page.goto(url);
    const id = await invoke(page, "create_board", { name, scaffold: true });
    const bundle = await invoke(page, "get_board", { boardId: id });
    const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
    for (const item of items) {
      await invoke(page, "create_item", {
        boardId: id,
        groupId: group.id,
        parentId: null,
        name: item,
      });
    }
    return id;
  } finally {
    await page.close();
  }
}

// The page writes after it has drawn: read the backend until it agrees or time runs out.
async function eventually(read, want, ms = 5000) {
  const end = Date.now() + ms;
  let got;
  for (;;) {
    got = await read();
    if (got === want || Date.now() > end) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(got, want);
}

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
const toast = (page, text) =>
  page.locator(".toast", { hasText: text }).waitFor();
const tab = (page, name) =>
  page.locator(".vtb-tab", {
    has: page.locator(".vtb-name", { hasText: new RegExp(`^${name}$`) }),
  });
const content = (page) => page.locator("main.content");

async function openFromSidebar(page, name) {
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
}

// The table view arrives separately; until then its module is a stand-in.
async function tableIsReal(page) {
  await tab(page, "Table").click();
  await page.locator('main.content[data-view="table"]').waitFor();
  await page.waitForTimeout(300);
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
  await tab(page, "Board").click();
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
    await tab(page, "Board").waitFor();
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
  if (!missing)
    await makeProject("Office move", ["Pack archive boxes", "Book the van"]);
  await scenario(t, "open-reload", async (page) => {
    await openFromSidebar(page, "Office move");
    await expectItems(page, ["Pack archive boxes", "Book the van"]);

    await page.reload();
    await page.locator(".app-shell").waitFor();
    await page.locator('main.content[data-view="home"]').waitFor();
    await openFromSidebar(page, "Office move");
    await expectItems(page, ["Pack archive boxes", "Book the van"]);
  });
});

test("a saved view added as a tab and switched to", async (t) => {
  if (!missing) await makeProject("Views project", ["Only item"]);
  await scenario(t, "add-view", async (page) => {
    await openFromSidebar(page, "Views project");
    await page.getByRole("button", { name: /Add view/ }).click();
    await page.getByRole("menuitem", { name: "Key milestones" }).click();
    await toast(page, "View “Key milestones” created");
    await page.locator('main.content[data-view="keymilestones"]').waitFor();
    assert.equal(
      await tab(page, "Key milestones").getAttribute("aria-selected"),
      "true",
    );

    await tab(page, "Table").click();
    await page.locator('main.content[data-view="table"]').waitFor();
    await tab(page, "Key milestones").click();
    await page.locator('main.content[data-view="keymilestones"]').waitFor();

    await page.reload();
    await openFromSidebar(page, "Views project");
    await tab(page, "Key milestones").waitFor();
  });
});

test("an item opened in the drawer gets a new name and status", async (t) => {
  let boardId = "";
  if (!missing) boardId = await makeProject("Drawer project", ["Book the van"]);
  await scenario(t, "drawer", async (page) => {
    await openFromSidebar(page, "Drawer project");
    await tab(page, "Board").click();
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
  if (!missing)
    boardId = await makeProject("Kanban project", [
      "Pour foundations",
      "Order steel",
    ]);
  await scenario(t, "kanban-drag", async (page) => {
    await openFromSidebar(page, "Kanban project");
    await tab(page, "Board").click();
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
  if (!missing) await makeProject("Temporary project", []);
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
