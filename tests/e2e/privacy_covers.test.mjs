// Signed in to a team server in a real browser: an administrator's Privacy & data tools, which
// an editor is not offered; and a board cover shared with the team, which a viewer cannot change.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/privacy_covers.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import { button, heading, signedInTab, teamSession } from "./teamPages.mjs";
import {
  openSettings,
  ready,
  serveAndBrowser,
  sidebarRow,
  withPage,
  until,
} from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

// The owner's session over HTTP, for setting the scene.
const ownerCalls = async (owner) =>
  (
    await teamSession(env.team.address, owner, {
      fingerprint: "dev-script-000000",
      name: "Script",
    })
  ).call;

test("an administrator erases deleted data for good; an editor is not offered it", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  const call = await ownerCalls(owner);
  const { id: board } = await call("POST", "/api/boards", { name: "Launch" });
  const { id: item } = await call("POST", `/api/boards/${board}/items`, {
    name: "Old task",
  });
  await call("DELETE", `/api/items/${item}`);

  await withPage(env.browser.context, "privacy-admin", async (page, errors) => {
    await signedInTab(page, env.serve.url, owner);
    await openSettings(page, "privacy");
    await heading(page, "Privacy & data").waitFor();
    await themedShots(
      page,
      "settings-privacy",
      heading(page, "Privacy & data"),
    );
    await button(page, "🗑 Erase deleted data for good").click();
    await page.getByText("Permanently destroy deleted data?").waitFor();
    await button(page, "Erase for good").click();
    await page.getByText(/^Erased 1 item\(s\), 0 project\(s\), /).waitFor();
    const bin = await call("GET", `/api/boards/${board}/recycle-bin`);
    assert.deepEqual(bin.items, []);
    assert.deepEqual(errors, []);
  });

  await withPage(env.browser.context, "privacy-editor", async (page) => {
    await signedInTab(page, env.serve.url, editor);
    await openSettings(page, "privacy");
    await page.locator('main[data-view="settings"]').waitFor();
    assert.equal(
      await page
        .getByRole("tab", { name: "Appearance" })
        .getAttribute("aria-selected"),
      "true",
    );
    assert.equal(
      await page.getByRole("tab", { name: "Privacy & data" }).count(),
      0,
    );
  });
});

test("a cover chosen in the window reaches the team; a viewer is not offered a change", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, viewer } = await env.team.reset("team");
  const call = await ownerCalls(owner);
  const { id: board } = await call("POST", "/api/boards", { name: "Harbour" });
  const band = (page) => page.locator(".cv-band");
  const choose = async (page, name) => {
    await band(page)
      .getByRole("button", { name: /Change cover/ })
      .click();
    const picker = page.getByRole("dialog", { name: "Cover picker" });
    await picker.getByRole("button", { name, exact: true }).click();
    await picker.waitFor({ state: "detached" });
  };

  await withPage(env.browser.context, "covers-owner", async (page, errors) => {
    await signedInTab(page, env.serve.url, owner);
    await sidebarRow(page, "Harbour").click();
    await choose(page, "Ocean");
    await until("the cover on the server", async () => {
      const { covers } = await call("GET", "/api/covers");
      return covers.some((c) => c.id === board && c.value === "c:Ocean");
    });
    assert.deepEqual(errors, []);
  });

  await withPage(env.browser.context, "covers-viewer", async (page) => {
    await signedInTab(page, env.serve.url, viewer);
    // The team's cover arrives with the sync that runs before every preference pull, the first
    // of which runs at start.
    await page.reload();
    await ready(page);
    await sidebarRow(page, "Harbour").click();
    await page.waitForFunction(
      () => document.querySelector(".cv-band")?.dataset.cover === "c:Ocean",
    );
    // A board the viewer may only read offers no cover picker.
    assert.equal(
      await band(page)
        .getByRole("button", { name: /Change cover/ })
        .count(),
      0,
    );
  });
});
