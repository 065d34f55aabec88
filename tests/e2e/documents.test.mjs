// Browser test of the files view and the document writer against velora-serve: an uploaded
// file lands in the project's folder on disk, a document written from a built-in template with
// a live items table is saved as a file, reopened and edited, and text that looks like markup
// stays text.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/documents.test.mjs
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  answerDialogs,
  createProject,
  invoke,
  screenshot,
  serveAndBrowser,
  toast,
  viewTab,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "create_board",
  "save_view",
  "attach_files",
  "remove_attachment",
  "save_document",
  "get_files_root",
  "get_project_folder",
];

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
  scratch: "velora-e2e-docs-",
});

// A project with the files and documents views added, and the folder its files go to.
async function project(name, items) {
  const { id } = await createProject(
    env.browser.context,
    env.serve,
    name,
    items,
  );
  const page = await env.browser.context.newPage();
  try {
    await page.goto(env.serve.url);
    await invoke(page, "save_view", {
      boardId: id,
      name: "Files",
      kind: "files",
      config: {},
    });
    await invoke(page, "save_view", {
      boardId: id,
      name: "Docs",
      kind: "docs",
      config: {},
    });
    const folder = await invoke(page, "get_project_folder", { boardId: id });
    return { id, folder: folder.folder };
  } finally {
    await page.close();
  }
}

async function openView(page, projectName, view, theme = "velora") {
  // The page's frames get the script too; the preview frame has no storage to set.
  await page.addInitScript((th) => {
    if (window === window.top) localStorage.setItem("velora.theme", th);
  }, theme);
  await page.goto(env.serve.url);
  await page.locator(".app-shell").waitFor();
  await page
    .locator("nav.sidebar .sb-project-name", {
      hasText: new RegExp(`^${projectName}$`),
    })
    .click();
  await page.locator(".ph-name", { hasText: projectName }).waitFor();
  await viewTab(page, view).click();
}

const writer = (page) => page.getByRole("dialog", { name: "Document writer" });
const fieldBox = (w, label) =>
  w.locator(".dw-field", {
    has: w.page().locator("label", { hasText: new RegExp(`^${label}$`) }),
  });
// Uploads are stored under a unique prefix, then the cleaned name.
const stored = (folder, name) =>
  readdirSync(folder).filter((f) => f.endsWith(`_${name}`));

test("an uploaded file lands in the project folder and is listed", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { id, folder } = await project("Upload project", ["Write the brief"]);
  const source = join(env.home, "brief.txt");
  writeFileSync(source, "the brief");
  const sheet = join(env.home, "costs.csv");
  writeFileSync(sheet, "a,b\n1,2\n");

  // A file attached to a sub-item through the files column appears among item attachments.
  const setup = await env.browser.context.newPage();
  try {
    await setup.goto(env.serve.url);
    const bundle = await invoke(setup, "get_board", { boardId: id });
    const parent = bundle.items.find((i) => i.name === "Write the brief");
    const sub = await invoke(setup, "create_item", {
      boardId: id,
      groupId: parent.group_id,
      parentId: parent.id,
      name: "Costs",
    });
    const filesColumn = bundle.columns.find((c) => c.type === "files");
    // The backend takes only paths the user picked in a dialog.
    await answerDialogs(env.serve, [sheet]);
    const picked = await setup.evaluate(() =>
      window.__VELORA_HOST__.dialog.open({ multiple: true }),
    );
    const refs = await invoke(setup, "attach_files", {
      boardId: id,
      srcs: picked,
    });
    await invoke(setup, "set_cell", {
      itemId: sub,
      columnId: filesColumn.id,
      value: { files: refs },
    });
  } finally {
    await setup.close();
  }

  await withPage(
    env.browser.context,
    "documents-files-dark",
    async (page, errors) => {
      await openView(page, "Upload project", "Files");
      const attachment = page.locator(".fv-row", { hasText: "costs.csv" });
      await attachment
        .getByText("subitem of Write the brief · Costs")
        .waitFor();
      await page.getByText("1 file · 8 B").waitFor();
      await answerDialogs(env.serve, [source]);
      await page.getByRole("button", { name: "Upload" }).click();
      await toast(page, "brief.txt uploaded");
      const row = page.locator(".fv-row", { hasText: "brief.txt" });
      await row.waitFor();
      await row.getByText("This PC").waitFor();
      const [copy] = stored(folder, "brief.txt");
      assert.equal(readFileSync(join(folder, copy), "utf8"), "the brief");
      // The location box names that same folder.
      await page.locator(".fv-path", { hasText: folder }).waitFor();
      assert.deepEqual(errors, []);
    },
  );

  // The list is kept with the view: a fresh page shows it, in the light theme too.
  await withPage(
    env.browser.context,
    "documents-files-light",
    async (page, errors) => {
      await openView(page, "Upload project", "Files", "veloralight");
      const row = page.locator(".fv-row", { hasText: "brief.txt" });
      await row.waitFor();
      await row.getByRole("button", { name: "Delete" }).click();
      await page
        .getByRole("button", { name: "Delete", exact: true })
        .last()
        .click();
      await toast(page, "File deleted");
      await row.waitFor({ state: "detached" });
      assert.deepEqual(stored(folder, "brief.txt"), []);
      assert.deepEqual(errors, []);
    },
  );
});

test("a document with a live items table is saved, reopened and edited", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { folder } = await project("Writer project", [
    "Draft the plan",
    "Book the venue",
  ]);
  // The backend writes the dash of the title as "_".
  const fileName = "Highlight Report _ Writer project v1.0.html";

  await withPage(
    env.browser.context,
    "documents-writer",
    async (page, errors) => {
      await openView(page, "Writer project", "Docs");
      await page.getByText("No documents yet.", { exact: false }).waitFor();
      await page.getByRole("button", { name: "New document" }).click();
      const w = writer(page);
      await w.getByText("Pick a starting point", { exact: false }).waitFor();
      await screenshot(page, "documents-picker");
      await w.getByRole("button", { name: /Highlight Report/ }).click();

      // Pre-filled by label; then a live table of the board's items.
      assert.equal(
        await fieldBox(w, "Project name").locator("input").inputValue(),
        "Writer project",
      );
      await fieldBox(w, "Overall status").locator("input").fill("Green");
      await w.getByRole("button", { name: "Items from the Table" }).click();
      await w.getByText("Live from the Table").waitFor();
      const preview = page.frameLocator("iframe.dw-preview");
      await preview
        .locator("table.items td", { hasText: "Book the venue" })
        .waitFor();
      await screenshot(page, "documents-writer-editing");

      await w.getByRole("button", { name: "Save", exact: true }).click();
      await w.getByText(`Saved ${fileName} to project files`).waitFor();
      const saved = readFileSync(join(folder, fileName), "utf8");
      assert.match(saved, /<td>Draft the plan<\/td>/);
      assert.match(saved, /<td>Green<\/td>/);
      await w.getByRole("button", { name: "Close" }).click();

      // The card, then the same document opened again and changed.
      const card = page.locator(".dv-card", {
        hasText: "Highlight Report — Writer project",
      });
      await card.getByText("Live").waitFor();
      await screenshot(page, "documents-list");
      await card.getByRole("button", { name: "Open" }).click();
      await fieldBox(w, "Overall status").locator("input").fill("Amber");
      await w.getByText("Unsaved changes").waitFor();
      await w.getByRole("button", { name: "Save", exact: true }).click();
      await w.getByText(`Saved ${fileName} to project files`).waitFor();
      assert.match(
        readFileSync(join(folder, fileName), "utf8"),
        /<td>Amber<\/td>/,
      );
      // PDF goes through the print frame, which runs no scripts either.
      await w.getByRole("button", { name: "Export PDF" }).click();
      const print = page.locator("#velora-print-frame");
      assert.equal(
        await print.getAttribute("sandbox"),
        "allow-same-origin allow-modals",
      );
      await page
        .frameLocator("#velora-print-frame")
        .locator("td", { hasText: "Amber" })
        .waitFor({ state: "attached" });
      await w.getByRole("button", { name: "Close" }).click();
      await writer(page).waitFor({ state: "detached" });

      // The files view lists it among the project's documents.
      await page
        .locator(".vtb-tab", {
          has: page.locator(".vtb-name", { hasText: /^Files$/ }),
        })
        .click();
      await page
        .locator(".fv-card", { hasText: "Highlight Report — Writer project" })
        .getByText("v1.0")
        .waitFor();
      assert.deepEqual(errors, []);
    },
  );
});

test("text that looks like markup is shown and saved as text", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { folder } = await project("Markup project");
  const typed = '<img src=x onerror="document.title=1"><b>bold</b>';

  await withPage(
    env.browser.context,
    "documents-markup",
    async (page, errors) => {
      await openView(page, "Markup project", "Docs", "veloralight");
      await page.getByRole("button", { name: "New document" }).click();
      const w = writer(page);
      await w.getByRole("button", { name: /Custom document/ }).click();
      await fieldBox(w, "Content").locator("textarea").fill(typed);
      await fieldBox(w, "Author").locator("input").fill("<i>Ann</i>");

      // The preview frame runs nothing and shows the characters as typed.
      assert.equal(
        await w.locator("iframe.dw-preview").getAttribute("sandbox"),
        "",
      );
      const preview = page.frameLocator("iframe.dw-preview");
      await preview.getByText(typed).waitFor();
      await preview.getByText("<i>Ann</i>").waitFor();
      assert.equal(await preview.locator("img, b, i").count(), 0);

      await w.getByRole("button", { name: "Save", exact: true }).click();
      const name = "Custom document _ Markup project v1.0.html";
      await w.getByText(`Saved ${name} to project files`).waitFor();
      const saved = readFileSync(join(folder, name), "utf8");
      assert.ok(
        saved.includes(
          "&lt;img src=x onerror=&quot;document.title=1&quot;&gt;",
        ),
      );
      assert.ok(!saved.includes("<img src=x"));
      assert.deepEqual(errors, []);
    },
  );
});
