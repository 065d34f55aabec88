// Browser test of files through the browser itself: with no dialog answer queued, velora-serve
// lets the page pick files with the browser's own file picker (the bytes are uploaded and kept
// as a picked file) and turns a save into a download. The files view lists every file of the
// project, the files of updates too, and none whose stored copy is gone.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/browser_files.test.mjs
import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  createProject,
  invoke,
  projectMenu,
  screenshot,
  serveAndBrowser,
  sidebarRow,
  toastOf,
  viewTab,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "attach_files",
  "add_update",
  "list_board_files",
  "export_project",
  "import_project",
  "bulk_backup_all",
  "inspect_backup",
  "restore_backup",
];

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
  scratch: "velora-e2e-browser-files-",
});

const toast = (page, text) => toastOf(page, text).first().waitFor();

// Clicks and answers the browser's file picker that the click opens with `files`.
async function pickWith(page, click, files) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), click()]);
  await chooser.setFiles(files);
}

// Clicks and keeps the download the click starts at `dest`; its suggested name.
async function downloadTo(page, click, dest) {
  const [download] = await Promise.all([page.waitForEvent("download"), click()]);
  await download.saveAs(dest);
  return download.suggestedFilename();
}

async function openProject(page, name) {
  await page.goto(env.serve.url);
  await page.locator(".app-shell").waitFor();
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
}

test("a file attached from the drawer reaches the files view, and a file gone from disk leaves it", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { id, bundle } = await createProject(env.browser.context, env.serve, "Quay works", [
    "Survey the quay",
  ]);
  const minutes = join(env.home, "site minutes.txt");
  writeFileSync(minutes, "minutes of the site meeting");
  const photo = join(env.home, "quay.png");
  writeFileSync(photo, "png bytes");
  const lost = join(env.home, "lost.pdf");
  writeFileSync(lost, "pdf bytes");

  await withPage(env.browser.context, "browser-files-drawer", async (page, errors) => {
    await page.goto(env.serve.url);
    await invoke(page, "save_view", { boardId: id, name: "Files", kind: "files", config: {} });
    await openProject(page, "Quay works");
    await viewTab(page, "Table").click();
    await page.locator(".vt-itemname", { hasText: /^Survey the quay$/ }).click();
    await pickWith(
      page,
      () => page.getByRole("button", { name: /Attach file/ }).click(),
      [minutes],
    );
    await page.locator(".drw-chip", { hasText: "site minutes.txt" }).waitFor();
    await page.getByPlaceholder(/Write an update/).fill("Minutes attached");
    await page.getByRole("button", { name: "Post update" }).click();
    await toast(page, "Update posted");
    await page.keyboard.press("Escape");

    // Two more files on the item's files cell, picked through the same browser picker; one of
    // them is then deleted from the project folder by hand.
    const item = bundle.items.find((i) => i.name === "Survey the quay");
    const filesColumn = bundle.columns.find((c) => c.type === "files");
    const picked = await new Promise((resolve, reject) => {
      page.once("filechooser", (c) => c.setFiles([photo, lost]).catch(reject));
      page
        .evaluate(() => window.__VELORA_HOST__.dialog.open({ multiple: true }))
        .then(resolve, reject);
    });
    assert.equal(picked.length, 2);
    const refs = await invoke(page, "attach_files", { boardId: id, srcs: picked });
    await invoke(page, "set_cell", {
      itemId: item.id,
      columnId: filesColumn.id,
      value: { files: refs },
    });
    const { folder } = await invoke(page, "get_project_folder", { boardId: id });
    const lostCopy = readdirSync(folder).find((f) => f.endsWith("_lost.pdf"));
    rmSync(join(folder, lostCopy));

    await openProject(page, "Quay works");
    await viewTab(page, "Files").click();
    const attachments = page.getByLabel("Item attachments");
    await attachments.locator(".fv-row", { hasText: "site minutes.txt" }).waitFor();
    await attachments.locator(".fv-row", { hasText: "quay.png" }).waitFor();
    assert.equal(await attachments.locator(".fv-row", { hasText: "lost.pdf" }).count(), 0);
    await page.getByText("2 files · 36 B").waitFor();
    await screenshot(page, "browser-files-view-dark");
    assert.deepEqual(errors, []);
  });
});

test("a project goes out as a download and comes back in through the browser's picker", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await createProject(env.browser.context, env.serve, "Garden design", ["Plant the hedge"]);
  const exported = join(env.home, "exported.velora");
  const backup = join(env.home, "backup.zip");

  await withPage(env.browser.context, "browser-files-project", async (page, errors) => {
    await openProject(page, "Garden design");
    const name = await downloadTo(
      page,
      () => projectMenu(page, "Garden design", /Export project file/),
      exported,
    );
    assert.equal(name, "Garden design.velora");
    await toast(page, "Exported → Garden design.velora");
    assert.equal(readFileSync(exported).subarray(0, 2).toString(), "PK");

    await pickWith(
      page,
      async () => {
        await page.getByRole("button", { name: "Add to workspace" }).click();
        await page.getByRole("menuitem", { name: /Import project/ }).click();
      },
      [exported],
    );
    await toast(page, "Project imported");
    await page.locator(".ph-name", { hasText: "Garden design (imported)" }).waitFor();
    await page.getByText("Plant the hedge").first().waitFor();

    // A backup downloads, and the same file is read back for a restore.
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent("velora:open-settings", { detail: { tab: "backup" } })),
    );
    const tab = page.locator(".bk-tab");
    const backupName = await downloadTo(
      page,
      () => tab.getByRole("button", { name: "Back up now..." }).click(),
      backup,
    );
    assert.match(backupName, /^Velora-Backup-.*\.zip$/);
    await tab.getByText(new RegExp(`^Backed up \\d+ of \\d+ project\\(s\\).* to ${backupName}$`)).waitFor();
    await pickWith(
      page,
      () => tab.getByRole("button", { name: "Choose a backup file..." }).click(),
      [backup],
    );
    const preview = tab.getByLabel("Backup preview");
    await preview.getByText("backup.zip").waitFor();
    await preview.getByText("Garden design", { exact: true }).waitFor();
    await preview.getByRole("button", { name: "Restore this backup" }).click();
    await page
      .getByRole("dialog", { name: "Restore this backup?" })
      .getByRole("button", { name: "Restore" })
      .click();
    await tab.getByText(/^Restored \d+ project\(s\)\./).waitFor();
    assert.deepEqual(errors, []);
  });
});

test("what a browser uploads and downloads stays within its own folder, once", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const post = (path, body, type = "application/json") =>
    fetch(env.serve.base + path, {
      method: "POST",
      headers: { "Content-Type": type, "X-Velora-Token": env.serve.token },
      body,
    }).then((r) => r.json());
  const begun = await post("__velora/upload", JSON.stringify({ name: "../../x.txt", size: 3 }));
  assert.equal(begun.ok, true);
  const more = await post(`__velora/upload/${begun.value}`, "abcd", "application/octet-stream");
  assert.deepEqual(more, {
    ok: false,
    error: "The file did not arrive whole. Try picking it again.",
  });
  assert.equal((await post(`__velora/upload/${begun.value}/done`, "")).ok, false);
  // Without the token nothing is taken.
  const refused = await fetch(env.serve.base + "__velora/upload", {
    method: "POST",
    body: JSON.stringify({ name: "a.txt", size: 1 }),
  });
  assert.equal(refused.status, 403);

  // A save reserved by the page is fetched once.
  const saved = await post("__velora/native/save", JSON.stringify({ defaultPath: "/etc/plan.xml" }));
  assert.equal(saved.ok, true);
  assert.match(saved.value.path, /\/velora-transfers-[^/]+\/down-[0-9a-f]+\/plan\.xml$/);
  writeFileSync(saved.value.path, "<plan/>");
  const url = `${env.serve.base}__velora/download/${saved.value.download}`;
  const first = await fetch(url);
  assert.equal(first.status, 200);
  assert.equal(first.headers.get("content-disposition"), `attachment; filename="plan.xml"; filename*=UTF-8''plan.xml`);
  assert.equal(await first.text(), "<plan/>");
  assert.equal((await fetch(url)).status, 404);
});
