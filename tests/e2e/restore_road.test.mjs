// Browser road of a full backup: a project with a RAID risk, a baseline, a written document,
// owners, an uploaded file and a programme is backed up; the data folder and the browser
// profile are thrown away; a fresh velora-serve and a fresh browser restore the backup and
// find every one of them again.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/restore_road.test.mjs
import assert from "node:assert/strict";
import {
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import {
  answerDialogs,
  createProject,
  invoke,
  launchBrowser,
  missingBackend,
  ready,
  sidebarRow,
  startServe,
  viewTab,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "upsert_raid",
  "save_baseline",
  "upsert_person",
  "programme_save",
  "attach_files",
  "bulk_backup_all",
  "restore_backup",
  "load_settings",
];
const VIEWPORT = { width: 1440, height: 900 };
// A 2 × 1 picture.
const PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGM4EaDxXyPgxH8AEoMEf3MuiEUAAAAASUVORK5CYII=";

const home = mkdtempSync(join(tmpdir(), "velora-e2e-road-"));
const running = [];
after(async () => {
  for (const stop of running.reverse()) await stop();
  rmSync(home, { recursive: true, force: true });
});

// A velora-serve on its own data folder and a browser with a fresh profile.
async function startComputer() {
  const dataDir = mkdtempSync(join(tmpdir(), "velora-e2e-road-data-"));
  const serve = await startServe({ dataDir });
  const browser = await launchBrowser({ viewport: VIEWPORT });
  let stopped = false;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    await browser.close();
    await serve.stop();
    rmSync(dataDir, { recursive: true, force: true });
  };
  running.push(stop);
  return { serve, browser, dataDir, stop };
}

async function openBackupTab(page) {
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent("velora:open-settings", { detail: { tab: "backup" } }),
    ),
  );
  return page.locator(".bk-tab");
}

async function openProject(page, name, view) {
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
  if (view) await viewTab(page, view).click();
}

// Everything made on the first computer, made as a person would meet it afterwards.
async function makeProject(computer) {
  const { serve, browser } = computer;
  const { id, bundle } = await createProject(
    browser.context,
    serve,
    "Depot build",
    ["Bolt uprights", "Order racking"],
  );
  const column = (type) => bundle.columns.find((c) => c.type === type);
  const item = (name) => bundle.items.find((i) => i.name === name);
  const source = join(home, "racking-drawing.txt");
  writeFileSync(source, "bay 1 to bay 12");

  const page = await browser.context.newPage();
  try {
    await page.goto(serve.url);
    await invoke(page, "upsert_raid", {
      boardId: id,
      kind: "risk",
      title: "Late steel delivery",
      impact: 4,
      likelihood: 3,
      status: "open",
    });
    const ann = await invoke(page, "upsert_person", { name: "Ann Archer" });
    const bo = await invoke(page, "upsert_person", {
      name: "Bo Brandt",
      boardId: id,
    });
    const owner = column("people");
    await invoke(page, "set_cell", {
      itemId: item("Bolt uprights").id,
      columnId: owner.id,
      value: { ids: [ann] },
    });
    await invoke(page, "set_cell", {
      itemId: item("Order racking").id,
      columnId: owner.id,
      value: { ids: [bo] },
    });
    await invoke(page, "save_baseline", { boardId: id, name: "Signed off" });
    // The backend takes only files picked in a dialog.
    await answerDialogs(serve, [source]);
    const picked = await page.evaluate(() =>
      window.__VELORA_HOST__.dialog.open({ multiple: true }),
    );
    const refs = await invoke(page, "attach_files", {
      boardId: id,
      srcs: picked,
    });
    await invoke(page, "set_cell", {
      itemId: item("Bolt uprights").id,
      columnId: column("files").id,
      value: { files: refs },
    });
    await invoke(page, "programme_save", {
      programme: { name: "Depots", board_ids: [id] },
    });
    const views = await invoke(page, "list_views", { boardId: id });
    if (!views.some((v) => v.kind === "docs")) {
      await invoke(page, "save_view", {
        boardId: id,
        name: "Docs",
        kind: "docs",
        config: {},
      });
    }
  } finally {
    await page.close();
  }
}

test("a restored backup brings back the whole project in a fresh data folder and browser", async (t) => {
  const first = await startComputer();
  const missing = await missingBackend(
    first.browser.context,
    first.serve,
    NEEDED,
  );
  if (missing) return t.skip(missing);
  await makeProject(first);
  const backup = join(home, "Velora-Backup-road.zip");

  await withPage(
    first.browser.context,
    "restore-road-before",
    async (page, errors) => {
      await page.goto(first.serve.url);
      await ready(page);
      // A document written in the project's documents view.
      await openProject(page, "Depot build", "Docs");
      await page.getByRole("button", { name: "New document" }).click();
      const writer = page.getByRole("dialog", { name: "Document writer" });
      await writer.getByRole("button", { name: /Highlight Report/ }).click();
      await writer.getByRole("button", { name: "Save", exact: true }).click();
      await writer.getByText(/^Saved .* to project files$/).waitFor();
      await writer.getByRole("button", { name: "Close" }).click();
      await page
        .locator(".dv-card", { hasText: "Highlight Report — Depot build" })
        .waitFor();

      // A cover picture uploaded from this computer, kept in the browser's own database.
      const picture = join(home, "cover.png");
      writeFileSync(picture, Buffer.from(PNG, "base64"));
      await page.locator(".cv-band-btn").click();
      await page.locator("input[data-cover-upload]").setInputFiles(picture);
      await page.locator(".cv-band[data-cover^='u:']").waitFor();

      const tab = await openBackupTab(page);
      await answerDialogs(first.serve, backup);
      await tab.getByRole("button", { name: "Back up now..." }).click();
      await tab
        .getByText(
          `Backed up 1 of 1 project(s), 0 note(s) and 1 programme(s) to ${backup}`,
        )
        .waitFor();
      assert.deepEqual(errors, []);
    },
  );

  // The computer is gone: its data folder and its browser profile with it.
  await first.stop();
  assert.equal(existsSync(first.dataDir), false);

  const second = await startComputer();
  await withPage(
    second.browser.context,
    "restore-road-after",
    async (page, errors) => {
      await page.goto(second.serve.url);
      await ready(page);
      const tab = await openBackupTab(page);
      await answerDialogs(second.serve, backup);
      await tab
        .getByRole("button", { name: "Choose a backup file..." })
        .click();
      const preview = tab.getByLabel("Backup preview");
      await preview
        .getByRole("button", { name: "Restore this backup" })
        .click();
      await page
        .getByRole("dialog", { name: "Restore this backup?" })
        .getByRole("button", { name: "Restore" })
        .click();
      await tab
        .getByText(
          "Restored 1 project(s), 1 programme(s). Your project list has been refreshed.",
        )
        .waitFor();
      await page.keyboard.press("Escape");

      const name = "Depot build (Restored)";
      const boards = await invoke(page, "list_boards", {});
      const restored = boards.find((b) => b.name === name);
      assert.ok(restored, "the restored project is listed");
      const id = restored.id;

      await openProject(page, name, "Table");
      // The uploaded cover, read back into this browser's database.
      const band = page.locator(`.cv-band[data-cover="u:${id}"]`);
      await band.waitFor();
      assert.match(
        await band.evaluate((el) => el.style.backgroundImage),
        /^url\("data:image\/jpeg;base64,/,
      );

      // The owners show on their items, not as "+ Assign".
      const owner = (item, person) =>
        page
          .locator(".vt-row", { hasText: item })
          .locator(`.vx-people-cell [title="${person}"]`);
      await owner("Bolt uprights", "Ann Archer").waitFor();
      await owner("Order racking", "Bo Brandt").waitFor();
      assert.equal(
        await page.locator(".vx-people-cell", { hasText: "+ Assign" }).count(),
        0,
      );

      // The document, the RAID risk and the baseline, each in its view.
      await viewTab(page, "Docs").click();
      await page
        .locator(".dv-card", { hasText: "Highlight Report — Depot build" })
        .waitFor();
      await viewTab(page, "RAID log").click();
      await page.getByText("Late steel delivery").first().waitFor();
      await viewTab(page, "Baselines").click();
      await page.getByText("Signed off").first().waitFor();

      // The programme holds the restored project.
      const programmes = await invoke(page, "programmes_list", {});
      assert.deepEqual(
        programmes.map((p) => [p.name, p.board_ids]),
        [["Depots", [id]]],
      );

      // The file its files cell names, copied into the new data folder's store.
      const bundle = await invoke(page, "get_board", { boardId: id });
      const filesColumn = bundle.columns.find((c) => c.type === "files");
      const bolt = bundle.items.find((i) => i.name === "Bolt uprights");
      const cell = bundle.cells.find(
        (c) => c.item_id === bolt.id && c.column_id === filesColumn.id,
      );
      const files = (
        typeof cell?.value === "string" ? JSON.parse(cell.value) : cell?.value
      )?.files;
      assert.equal(files?.length, 1);
      assert.equal(files[0].name, "racking-drawing.txt");
      const root = (await invoke(page, "get_files_root", {})).folder;
      assert.equal(
        readFileSync(join(root, files[0].rel), "utf8"),
        "bay 1 to bay 12",
      );
      // The document's saved copy came back beside it, under the restored project.
      const docs = await page.evaluate(() =>
        JSON.parse(localStorage.getItem("velora.docs.v1") ?? "[]"),
      );
      assert.deepEqual(
        docs.map((d) => [d.boardId, d.file?.rel.startsWith(`${id}/`)]),
        [[id, true]],
      );
      assert.match(
        readFileSync(join(root, docs[0].file.rel), "utf8"),
        /Depot build/,
      );
      assert.deepEqual(errors, []);
    },
  );
});
