// The administration page across two computers, in a real browser against velora-serve and a
// velora-team-server: a person the owner adds signs in on their own computer and must choose a
// new password; made an administrator, they see the page without the owner role; the owner
// wipes their computer, whose next start clears its data and shows the sign-in screen. Also
// the content and settings tabs, photographed dark and light.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_admin_roles.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  button,
  field,
  heading,
  openAdmin,
  pageToken,
  signIn,
  signedInTab,
  teamCall,
} from "./teamPages.mjs";
import { launchBrowser, ready, serveAndBrowser, withPage } from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

const TEMPORARY = "temporary passphrase 1";
const CHOSEN = "nia's own passphrase";

const tab = (page, name) =>
  page.getByRole("tab", { name, exact: true }).click();
const person = (page, email) => page.locator(`tr[data-person="${email}"]`);

test("an added person chooses a password, administers, and their wiped computer starts afresh", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  // Nia's own computer: a browser profile of its own, so its own device id and storage.
  const laptop = await launchBrowser({
    viewport: { width: 1280, height: 800 },
  });
  try {
    await withPage(
      env.browser.context,
      "team-admin-roles-owner",
      async (page) => {
        await signedInTab(page, env.serve.url, owner);
        await openAdmin(page);
        await button(page, "Add person").click();
        await field(page, "Full name").fill("Nia New");
        await field(page, "Email").fill("nia@example.test");
        await field(page, "Temporary password").fill(TEMPORARY);
        await page
          .locator("form")
          .getByRole("button", { name: "Add person" })
          .click();
        await person(page, "nia@example.test").waitFor();
      },
    );

    const nia = await laptop.context.newPage();
    try {
      await nia.addInitScript(() =>
        localStorage.setItem("velora.device.name", "Nia laptop"),
      );
      await nia.goto(env.serve.url);
      await signIn(nia, "nia@example.test", TEMPORARY);
      await heading(nia, "Choose your own password").waitFor();
      await field(nia, "New password").fill(CHOSEN);
      await field(nia, "Repeat it").fill(CHOSEN);
      await button(nia, "Set password").click();
      await ready(nia);

      await withPage(
        env.browser.context,
        "team-admin-roles-raise",
        async (page) => {
          await signedInTab(page, env.serve.url, owner);
          await openAdmin(page);
          await person(page, "nia@example.test")
            .getByRole("combobox")
            .selectOption("admin");
          await page.waitForFunction(() =>
            [
              ...document.querySelectorAll(
                'tr[data-person="nia@example.test"] select',
              ),
            ].some((s) => s.value === "admin"),
          );
        },
      );

      // Her stored role is read again at the next start.
      await nia.reload();
      await ready(nia);
      await nia.waitForFunction(
        () =>
          JSON.parse(localStorage.getItem("velora.server.user")).role ===
          "admin",
      );
      await openAdmin(nia);
      await person(nia, editor.email).getByRole("combobox").waitFor();
      const roles = await person(nia, editor.email)
        .getByRole("combobox")
        .locator("option")
        .allTextContents();
      assert.deepEqual(roles, ["Viewer", "Commenter", "Editor", "Admin"]);

      // Set before the wipe: the open page may notice the wipe on its own before the reload.
      const before = await nia.evaluate(() =>
        localStorage.getItem("velora.device.fallback"),
      );
      await nia.evaluate(() =>
        localStorage.setItem("velora.theme", "veloralight"),
      );
      await withPage(
        env.browser.context,
        "team-admin-roles-wipe",
        async (page) => {
          await signedInTab(page, env.serve.url, owner);
          await openAdmin(page);
          await tab(page, "Computers");
          const row = page.locator("tr", { hasText: "Nia laptop" });
          await row.getByRole("button", { name: "Wipe", exact: true }).click();
          await page
            .getByRole("alertdialog")
            .getByRole("button", { name: "Wipe computer" })
            .click();
          await page
            .locator("tr", { hasText: "Nia laptop" })
            .getByText("wipe pending")
            .waitFor();
        },
      );

      await nia.reload();
      await nia.getByText("Sign in to continue.").waitFor();
      const left = await nia.evaluate(() => ({
        token: localStorage.getItem("velora.server.token"),
        user: localStorage.getItem("velora.server.user"),
        theme: localStorage.getItem("velora.theme"),
        device: localStorage.getItem("velora.device.fallback"),
      }));
      assert.deepEqual(left, {
        token: null,
        user: null,
        theme: null,
        device: before,
      });
    } finally {
      await nia.close();
    }
  } finally {
    await laptop.close();
  }
});

test("the content and settings tabs", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  await withPage(
    env.browser.context,
    "team-admin-content",
    async (page, errors) => {
      await signedInTab(page, env.serve.url, owner);
      const token = await pageToken(page);
      const as = (method, path, body) =>
        teamCall(env.team.address, path, token, {
          method,
          body: body === undefined ? undefined : JSON.stringify(body),
        });
      const ws = await as("POST", "/api/workspaces", { name: "Field work" });
      assert.equal(ws.status, 200);
      const board = await as("POST", "/api/boards", {
        name: "Site survey",
        workspace_id: ws.body.id,
      });
      assert.equal(board.status, 200, JSON.stringify(board.body));
      await as("POST", `/api/boards/${board.body.id}/checkout`, {
        purpose: "Survey on site",
        device: "Tablet",
      });

      await openAdmin(page);
      await tab(page, "Workspaces & permissions");
      const row = page.locator('tr[data-workspace="Field work"]');
      await row.getByRole("button", { name: "Manage access" }).click();
      await heading(page, "Who can use this workspace").waitFor();
      await themedShots(
        page,
        "team-admin-workspaces",
        heading(page, "All workspaces"),
      );
      await row.getByRole("button", { name: "Change owner" }).click();
      await page
        .getByLabel("Workspace owner")
        .getByRole("combobox")
        .selectOption({ label: `${editor.name} (${editor.email})` });
      await button(page, "Make owner").click();
      await page
        .getByText(`Field work is now owned by ${editor.name}.`)
        .waitFor();

      await tab(page, "Projects & ownership");
      await page.locator('tr[data-project="Site survey"]').waitFor();
      await page.getByPlaceholder("Project, workspace or owner").fill("survey");
      await page
        .locator('tr[data-project="Site survey"]')
        .getByRole("button", { name: "Check-outs" })
        .click();
      await page.getByRole("cell", { name: "Survey on site" }).waitFor();
      await themedShots(
        page,
        "team-admin-projects",
        heading(page, "Projects & ownership"),
      );

      await tab(page, "Chat");
      await heading(page, "Team chat").waitFor();
      await themedShots(page, "team-admin-chat", heading(page, "Team chat"));
      await tab(page, "Forum");
      await heading(page, "Community moderators").waitFor();
      await page.getByRole("checkbox", { name: editor.name }).click();
      await page
        .getByText(`${editor.name} can now moderate the forum.`)
        .waitFor();
      await themedShots(page, "team-admin-forum", heading(page, "Team forum"));
      await tab(page, "Template manager");
      await heading(page, "Template manager").first().waitFor();
      await themedShots(
        page,
        "team-admin-templates",
        heading(page, "Template manager").first(),
      );
      assert.deepEqual(errors, []);
    },
  );
});
