// The offline copy as a signed-in person steers it: Settings → Offline switches one project to
// online only, after which it no longer opens without the server while the kept one does; and a
// file kept offline in the files view opens while the team server refuses every connection.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_offline_settings.test.mjs
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  ready,
  serveAndBrowser,
  sidebarRow,
  toast,
  viewTab,
  withPage,
  until,
} from "./support.mjs";
import {
  moreBrowsers,
  openBoard,
  rowNamed,
  sharedProject,
  signedInTab,
} from "./teamPages.mjs";

const viewport = { width: 1280, height: 800 };
const env = serveAndBrowser({ viewport, teamServer: true });
// A browser of its own for the second scenario, so that it starts without the first one's copy.
const second = moreBrowsers(1, viewport);

// The page's own check of the link, as the browser makes when the network comes back.
const checkLink = (page) =>
  page.evaluate(() => window.dispatchEvent(new Event("online")));

async function loseServer(page) {
  await env.team.faults({ refuse: true });
  await checkLink(page);
  await page.getByText("Server unreachable", { exact: true }).waitFor();
}

async function regainServer(page) {
  await env.team.faults({ refuse: false });
  await checkLink(page);
}

async function setStatus(page, statusCol, item, label) {
  const cell = rowNamed(page, item).locator(
    `.vt-cell[data-col="${statusCol}"]`,
  );
  await cell.locator(".vx-label-cell").click();
  await page.locator(".vx-chip", { hasText: label }).last().click();
  await cell.getByText(label, { exact: true }).waitFor();
}

const openOfflineTab = (page) =>
  page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent("velora:open-settings", { detail: { tab: "offline" } }),
    ),
  );

const projectRow = (page, name) =>
  page.locator(".off-table tr", { has: page.getByText(name, { exact: true }) });

// The tab's figure above its label, e.g. "1 of 2" for "projects kept offline".
const figure = (page, label) =>
  page
    .locator(".off-figure", { has: page.getByText(label, { exact: true }) })
    .locator("b");

test("Settings → Offline switches a project to online only, and its copy is no longer kept", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner } = await env.team.reset("team");
  await sharedProject(env.team.address, owner, "Depot refit", [
    "Pour foundations",
  ]);
  const survey = await sharedProject(env.team.address, owner, "Site survey", [
    "Walk the boundary",
  ]);

  await withPage(
    env.browser.context,
    "team-offline-settings",
    async (page, errors) => {
      await signedInTab(page, env.serve.url, owner);
      // The offline copy's sync loop starts with a page load that finds the user signed in.
      await page.reload();
      await ready(page);
      await openOfflineTab(page);
      for (const name of ["Depot refit", "Site survey"])
        await projectRow(page, name)
          .getByText("Saved", { exact: true })
          .waitFor();
      assert.equal(
        await figure(page, "projects kept offline").innerText(),
        "2 of 2",
      );

      const keep = page.getByLabel("Keep Depot refit offline");
      await keep.uncheck();
      const row = projectRow(page, "Depot refit");
      await row.getByText("Online only", { exact: true }).waitFor();
      assert.deepEqual(await row.locator("td").allInnerTexts(), [
        "Depot refit",
        "—",
        "Online only",
        "",
      ]);
      assert.equal(
        await figure(page, "projects kept offline").innerText(),
        "1 of 2",
      );

      // The choice outlasts the page, and a later pass does not download the project again.
      await page.reload();
      await ready(page);
      await openOfflineTab(page);
      await page.getByRole("button", { name: "Sync now", exact: true }).click();
      await page
        .getByText(/^Last check: 2 projects checked, 0 downloaded again/)
        .waitFor();
      assert.equal(await keep.isChecked(), false);
      await projectRow(page, "Depot refit").getByText("Online only").waitFor();

      // Opened while connected, the online-only project is still not kept for later.
      await openBoard(page, "Depot refit");
      await rowNamed(page, "Pour foundations").waitFor();
      await openBoard(page, "Site survey");
      await rowNamed(page, "Walk the boundary").waitFor();

      await loseServer(page);
      await page.reload();
      await ready(page);
      await openBoard(page, "Site survey");
      await rowNamed(page, "Walk the boundary").waitFor();
      await themedShots(page, "offline-banner");
      await sidebarRow(page, "Depot refit").click();
      await page
        .getByText(
          "This was not saved on this device before the connection dropped, so it cannot be opened offline.",
        )
        .first()
        .waitFor();
      assert.equal(await rowNamed(page, "Pour foundations").count(), 0);
      // Opening it queued nothing (its views are not known here, not missing on the server).
      assert.equal(await page.locator(".offline-chip").count(), 0);

      // A kept project with a change waiting cannot be switched off until it is sent.
      await openBoard(page, "Site survey");
      await setStatus(page, survey.status, "Walk the boundary", "Done");
      await page
        .locator(".offline-chip", { hasText: "⟳ 1 offline change waiting" })
        .waitFor();
      await openOfflineTab(page);
      await page.getByLabel("Keep Site survey offline").click();
      await page
        .getByText(
          "This project has 1 offline change waiting to be sent. Reconnect and send them first.",
          { exact: true },
        )
        .waitFor();
      assert.equal(
        await page.getByLabel("Keep Site survey offline").isChecked(),
        true,
      );
      await projectRow(page, "Site survey")
        .getByText("1 waiting", { exact: true })
        .waitFor();
      await themedShots(page, "offline-tab");
      await regainServer(page);
      assert.deepEqual(errors, []);
    },
  );
});

// The program's default project with two files on its first item's files cell, uploaded to the
// team server, and a files view to show them.
async function projectWithFiles(owner, files) {
  const project = await sharedProject(env.team.address, owner, "Harbour wall", [
    "Survey the quay",
  ]);
  const board = await project.call("GET", `/api/boards/${project.id}`);
  const refs = [];
  for (const [name, text] of Object.entries(files)) {
    refs.push(
      await project.call("POST", `/api/boards/${project.id}/files`, {
        name,
        data: Buffer.from(text).toString("base64"),
      }),
    );
  }
  await project.call("POST", `/api/boards/${project.id}/cells`, {
    edits: [
      {
        item_id: board.items[0].id,
        column_id: board.columns.find((c) => c.type === "files").id,
        value: { files: refs },
      },
    ],
  });
  await project.call("POST", `/api/boards/${project.id}/views`, {
    name: "Files",
    kind: "files",
    config: {},
  });
  return project;
}

// The file velora-serve handed to the desktop to open after `mark` characters of its log.
const openedFile = (mark) =>
  until(
    "a file opened",
    () =>
      /velora-serve: open file (.*)\n/.exec(env.serve.stderr().slice(mark))?.[1],
  );

test("a file kept offline in the files view opens while the team server refuses connections", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner } = await env.team.reset("team");
  await projectWithFiles(owner, {
    "quay-survey.txt": "Quay wall: 42 m, two cracks at bay 3.",
    "tide-table.txt": "High water 06:12, 18:40.",
  });

  await withPage(
    second[0].context,
    "team-offline-files",
    async (page, errors) => {
      await signedInTab(page, env.serve.url, owner);
      await page.reload();
      await ready(page);
      await openBoard(page, "Harbour wall");
      await viewTab(page, "Files").click();
      const fileRow = (name) => page.locator(".fv-row", { hasText: name });
      await fileRow("quay-survey.txt").waitFor();
      await fileRow("quay-survey.txt")
        .getByRole("button", { name: "Keep offline", exact: true })
        .click();
      await toast(
        page,
        "quay-survey.txt is kept on this computer — it opens offline",
      );
      await fileRow("quay-survey.txt")
        .getByRole("button", { name: "✓ Kept offline", exact: true })
        .waitFor();
      // The first sync pass has stored the project and its views.
      await openOfflineTab(page);
      await projectRow(page, "Harbour wall")
        .getByText("Saved", { exact: true })
        .waitFor();
      assert.equal(await figure(page, "kept offline").innerText(), "1");

      // The app starts again with the server refusing every connection.
      await loseServer(page);
      await page.reload();
      await ready(page);
      await openBoard(page, "Harbour wall");
      await viewTab(page, "Files").click();
      const mark = env.serve.stderr().length;
      await fileRow("quay-survey.txt").click();
      const opened = await openedFile(mark);
      assert.equal(
        readFileSync(opened, "utf8"),
        "Quay wall: 42 m, two cracks at bay 3.",
      );

      // The one not kept cannot open, and says why.
      const tide = fileRow("tide-table.txt");
      assert.equal(
        await tide
          .getByRole("button", { name: "Keep offline", exact: true })
          .isDisabled(),
        true,
      );
      await tide.click();
      await toast(
        page,
        "Could not open tide-table.txt: This file isn't saved on this computer, so it can't be opened offline.",
      );
      await regainServer(page);
      assert.deepEqual(errors, []);
    },
  );
});
