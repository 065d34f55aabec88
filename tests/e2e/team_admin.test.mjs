// The team administration page in a real browser, against velora-serve and a
// velora-team-server: the owner adds a person with a temporary password, who must choose a new
// one; the owner makes them an administrator, who sees the page without the owner role; the
// owner switches sign-up to approval and a new sign-up waits until approved.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_admin.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  button,
  field,
  heading,
  openAdmin,
  signedInTab,
  teamCall,
} from "./teamPages.mjs";
import { serveAndBrowser, withPage } from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

const TEMPORARY = "temporary passphrase 1";

const asked = (path, init) => teamCall(env.team.address, path, null, init);
const post = (path, body) =>
  asked(path, { method: "POST", body: JSON.stringify(body) });

const tab = (page, name) =>
  page.getByRole("tab", { name, exact: true }).click();
const row = (page, email) => page.locator(`tr[data-person="${email}"]`);

test("the owner adds an administrator and lets a sign-up in", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner } = await env.team.reset("team");
  await withPage(env.browser.context, "team-admin", async (page) => {
    await signedInTab(page, env.serve.url, owner);
    await openAdmin(page);
    await heading(page, "People").waitFor();

    await button(page, "Add person").click();
    await field(page, "Full name").fill("Nia New");
    await field(page, "Email").fill("nia@example.test");
    await field(page, "Temporary password").fill(TEMPORARY);
    await page
      .locator("form")
      .getByRole("button", { name: "Add person" })
      .click();
    await row(page, "nia@example.test").waitFor();

    const first = await post("/api/auth/login", {
      email: "nia@example.test",
      password: TEMPORARY,
      device_fingerprint: "dev-nia-00000000",
    });
    assert.equal(first.body.password_change_required, true);

    await row(page, "nia@example.test")
      .getByRole("combobox")
      .selectOption("admin");
    await page.waitForFunction(() =>
      [
        ...document.querySelectorAll(
          'tr[data-person="nia@example.test"] select',
        ),
      ].some((s) => s.value === "admin"),
    );
    await themedShots(page, "team-admin-people", heading(page, "People"));

    await tab(page, "Access & sign-up");
    await page.getByLabel("Anyone can apply, admin approves").click();
    await page.getByText("Sign-up mode saved").waitFor();
    await themedShots(
      page,
      "team-admin-signup",
      heading(page, "How people join this server"),
    );
    const joined = await post("/api/join/signup", {
      name: "Pat Pending",
      email: "pat@example.test",
      password: "pat's long passphrase",
    });
    assert.equal(joined.body.status, "pending");

    await tab(page, "People");
    await heading(page, "Waiting for approval").waitFor();
    await button(page, "Approve").click();
    await page
      .locator('tr[data-person="pat@example.test"]')
      .getByText("Active")
      .waitFor();

    await tab(page, "Computers");
    await heading(page, "Computers signed in to this server").waitFor();
    await themedShots(
      page,
      "team-admin-computers",
      heading(page, "Computers signed in to this server"),
    );
    await tab(page, "Activity");
    await page
      .getByRole("cell", { name: /^Approved pat@example\.test’s sign-up as/ })
      .waitFor();
    await themedShots(page, "team-admin-activity", heading(page, "Activity"));
  });
});

test("an administrator sees the page without the owner role", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { admin, editor } = await env.team.reset("team");
  await withPage(env.browser.context, "team-admin-admin", async (page) => {
    await signedInTab(page, env.serve.url, admin);
    await openAdmin(page);
    const roles = await row(page, editor.email)
      .getByRole("combobox")
      .locator("option")
      .allTextContents();
    assert.deepEqual(roles, ["Viewer", "Commenter", "Editor", "Admin"]);
  });
  await withPage(env.browser.context, "team-admin-editor", async (page) => {
    await signedInTab(page, env.serve.url, editor);
    await page.evaluate(() => window.__VELORA_SHELL__.setView("teamadmin"));
    await heading(page, "Administrator access required").waitFor();
    assert.equal(await page.getByRole("tab").count(), 0);
  });
});
