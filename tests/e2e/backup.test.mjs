// Browser test of full backups and project files against velora-serve: the reminder leads to
// a backup, a deleted project comes back from it, and a project file goes out and comes back.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/backup.test.mjs
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  answerDialogs,
  createProject,
  invoke,
  projectMenu,
  screenshot,
  serveAndBrowser,
  settled,
  sidebarRow,
  toastOf,
  tryInvoke,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "bulk_backup_all",
  "inspect_backup",
  "restore_backup",
  "last_backup_check",
  "export_project",
  "import_project",
];

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
  scratch: "velora-e2e-backup-",
});

const toast = (page, text) => toastOf(page, text).first().waitFor();

async function openBackupTab(page) {
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent("velora:open-settings", { detail: { tab: "backup" } }),
    ),
  );
  return page.locator(".bk-tab");
}

async function setTheme(page, theme) {
  await page.evaluate((t) => {
    localStorage.setItem("velora.theme", t);
    document.documentElement.setAttribute("data-theme", t);
  }, theme);
}

// The user picks `path` in the open dialog, as the page's own controls would have them do.
async function pickThroughDialog(page, path) {
  await answerDialogs(env.serve, path);
  await page.evaluate(() => window.__VELORA_HOST__.dialog.open({}));
}

test("a deleted project comes back from the backup that the reminder asked for", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await createProject(env.browser.context, env.serve, "Harbour plan", [
    "Survey the quay",
  ]);
  await createProject(env.browser.context, env.serve, "Office move", ["Pack"]);
  const backup = join(env.home, "Velora-Backup-test.zip");

  // Projects that were never backed up: the reminder says so at once and leads to the tab.
  await withPage(env.browser.context, "backup-reminder", async (page) => {
    await page.goto(env.serve.url);
    const banner = page.locator(".bk-reminder");
    await banner
      .getByText("You haven't backed up your projects yet.")
      .waitFor();
    await banner.getByText("Go to Settings → Backup / Restore").waitFor();
    await screenshot(page, "backup-reminder-dark");
    await setTheme(page, "veloralight");
    await screenshot(page, "backup-reminder-light");
    await setTheme(page, "velora");
    await banner.getByRole("button", { name: "Backup Now" }).click();
    assert.equal(await banner.count(), 0);
    await page.locator(".bk-tab").waitFor();
  });

  await withPage(
    env.browser.context,
    "backup-restore",
    async (page, errors) => {
      await page.goto(env.serve.url);
      await page.locator(".app-shell").waitFor();
      const tab = await openBackupTab(page);
      await tab.getByText("No backup has run yet on this device.").waitFor();

      // A cancelled save dialog writes nothing; then a backup where the dialog says.
      await answerDialogs(env.serve, null);
      await tab.getByRole("button", { name: "Back up now..." }).click();
      await answerDialogs(env.serve, backup);
      await tab.getByRole("button", { name: "Back up now..." }).click();
      await tab
        .getByText(
          `Backed up 2 of 2 project(s), 0 note(s) and 0 programme(s) to ${backup}`,
        )
        .waitFor();
      await tab
        .getByText(/^✓ Last successful backup: .* \(0 day\(s\) ago\)$/)
        .waitFor();
      assert.equal(readFileSync(backup).subarray(0, 2).toString(), "PK");
      const check = await invoke(page, "last_backup_check", {});
      assert.equal(check.never, false);

      // The automatic schedule: on, every 3 days.
      await tab
        .getByRole("button", { name: "Automatic backup is OFF" })
        .click();
      await tab.getByRole("button", { name: "3 days" }).click();
      await tab.getByText("Saved.").waitFor();
      assert.equal(
        await invoke(page, "load_setting", { key: "auto_backup_days" }),
        "3",
      );
      assert.equal(
        await invoke(page, "load_setting", { key: "auto_backup_enabled" }),
        "true",
      );

      // Delete the project, then bring it back from the backup.
      await projectMenu(page, "Harbour plan", /Delete/);
      await page.getByRole("button", { name: "Delete board" }).click();
      await toast(page, "Board deleted");
      assert.equal(await sidebarRow(page, "Harbour plan").count(), 0);

      await openBackupTab(page);
      await answerDialogs(env.serve, backup);
      await tab
        .getByRole("button", { name: "Choose a backup file..." })
        .click();
      const preview = tab.getByLabel("Backup preview");
      await preview.getByText("Velora-Backup-test.zip").waitFor();
      await preview
        .getByText(
          /^Contains 2 project\(s\) · 0 note\(s\) · 0 programme\(s\) · taken /,
        )
        .waitFor();
      assert.deepEqual(await preview.locator("li").allTextContents(), [
        "Harbour plan",
        "Office move",
      ]);
      await screenshot(page, "backup-tab-dark");
      await setTheme(page, "veloralight");
      await screenshot(page, "backup-tab-light");
      await setTheme(page, "velora");

      await preview
        .getByRole("button", { name: "Restore this backup" })
        .click();
      const ask = page.getByRole("dialog", { name: "Restore this backup?" });
      await ask
        .getByText(
          "2 project(s) will be added alongside your existing projects. Nothing currently in the application will be deleted or overwritten.",
        )
        .waitFor();
      await ask.getByRole("button", { name: "Restore" }).click();
      await tab
        .getByText(
          "Restored 2 project(s). Your project list has been refreshed.",
        )
        .waitFor();
      assert.equal(await preview.count(), 0);

      await sidebarRow(page, "Harbour plan (Restored)").click();
      await page
        .locator(".ph-name", { hasText: "Harbour plan (Restored)" })
        .waitFor();
      const boards = await invoke(page, "list_boards", {});
      const restored = boards.find((b) => b.name === "Harbour plan (Restored)");
      assert.ok(restored, "the restored board is listed");
      const bundle = await invoke(page, "get_board", { boardId: restored.id });
      assert.deepEqual(
        bundle.items.filter((i) => !i.deleted_at).map((i) => i.name),
        ["Survey the quay"],
      );
      await page.getByText("Survey the quay").first().waitFor();

      // A file that is no backup is refused in the backend's own words.
      const junk = join(env.home, "junk.zip");
      writeFileSync(junk, "not a zip");
      // Only a file picked in a dialog is read.
      await pickThroughDialog(page, junk);
      const refused = await tryInvoke(page, "inspect_backup", {
        srcPath: junk,
      });
      assert.equal(refused.ok, false);
      await openBackupTab(page);
      await answerDialogs(env.serve, junk);
      await tab
        .getByRole("button", { name: "Choose a backup file..." })
        .click();
      await tab
        .getByText(`Could not read that file: ${refused.error}`)
        .waitFor();
      assert.deepEqual(errors, []);
    },
  );
});

test("a project file goes out with progress and comes back as a new project", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await createProject(env.browser.context, env.serve, "Garden design", [
    "Plant the hedge",
  ]);
  const file = join(env.home, "Garden design.velora");

  await withPage(
    env.browser.context,
    "backup-project-file",
    async (page, errors) => {
      await page.goto(env.serve.url);
      await page.locator(".app-shell").waitFor();
      const reminder = page.locator(".bk-reminder");
      // The first test made a backup today: no reminder now, once its check is answered.
      await settled(page);
      assert.equal(await reminder.count(), 0);

      // Cancelled, nothing written.
      await answerDialogs(env.serve, null);
      await projectMenu(page, "Garden design", /Export project file/);
      await toast(page, "Export cancelled — nothing was saved");
      assert.equal(existsSync(file), false);
      await page.locator(".ph-name", { hasText: "Garden design" }).waitFor();

      // Exported with its progress bar, to the path the dialog gave.
      await answerDialogs(env.serve, file);
      const bar = page.getByRole("progressbar", { name: "Exporting project" });
      const sawBar = bar.waitFor();
      await projectMenu(page, "Garden design", /Export project file/);
      await sawBar;
      await toast(page, `Exported → ${file}`);
      assert.equal(readFileSync(file).subarray(0, 2).toString(), "PK");

      // Imported from the add menu: the copy opens.
      await answerDialogs(env.serve, file);
      await page.getByRole("button", { name: "Add to workspace" }).click();
      await page.getByRole("menuitem", { name: /Import project/ }).click();
      await toast(page, "Project imported");
      await page
        .locator(".ph-name", { hasText: "Garden design (imported)" })
        .waitFor();
      await page.getByText("Plant the hedge").first().waitFor();

      // A file that is no project is refused in the backend's own words.
      const junk = join(env.home, "junk.velora");
      writeFileSync(junk, "not a zip");
      await pickThroughDialog(page, junk);
      const refused = await tryInvoke(page, "import_project", { src: junk });
      assert.equal(refused.ok, false);
      await answerDialogs(env.serve, junk);
      await page.getByRole("button", { name: "Add to workspace" }).click();
      await page.getByRole("menuitem", { name: /Import project/ }).click();
      await toast(page, refused.error);
      assert.deepEqual(errors, []);
    },
  );
});
