// Two people on one team server in a real browser: a template the owner publishes appears in
// an editor's new-project choices, a built-in the owner removes for the company disappears for
// both of them, and the editor's open template manager follows the owner's changes live.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/company_templates.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import { openSettings, serveAndBrowser, withPage } from "./support.mjs";
import {
  moreBrowsers,
  signedInTab,
  teamCall,
  teamLogin,
} from "./teamPages.mjs";

const viewport = { width: 1360, height: 860 };
const env = serveAndBrowser({ viewport, teamServer: true });
// Filled before the tests run: the second person's browser.
const others = moreBrowsers(1, viewport);

const openManager = async (page) => {
  await openSettings(page, "templates");
  await page.locator(".tm").waitFor();
};

const managerRow = (page, name) =>
  page.locator(".tm-row", {
    has: page.locator("b", { hasText: new RegExp(`^${name}$`) }),
  });

// The names the new-project dialog offers; the dialog is closed again.
async function newProjectChoices(page) {
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Add to workspace" }).click();
  await page.getByRole("menuitem", { name: /New project/ }).click();
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.waitFor();
  const names = await dialog.locator("button").allInnerTexts();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  return names.join("\n");
}

test("a published template and a built-in removed for the company reach the other person", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  const board = await env.team.control("POST", "/__test/seed-board", {
    items: 3,
    name: "Site handover",
    owner: users.owner.email,
  });
  const ownerLogin = await teamLogin(
    env.team.address,
    users.owner.email,
    users.owner.password,
    { fingerprint: "dev-templates-e2e", name: "Test PC" },
  );
  // The owner's own draft, kept to themselves for now.
  const draft = await teamCall(
    env.team.address,
    `/api/boards/${board.id}/templates`,
    ownerLogin.body.token,
    {
      method: "POST",
      body: JSON.stringify({ name: "Handover kit", visibility: "personal" }),
    },
  );
  assert.equal(draft.status, 200, JSON.stringify(draft.body));

  const [second] = others;
  await withPage(env.browser.context, "templates-owner", async (a, errorsA) => {
    await withPage(second.context, "templates-editor", async (b, errorsB) => {
      await signedInTab(a, env.serve.url, users.owner);
      await signedInTab(b, env.serve.url, users.editor);

      assert.doesNotMatch(await newProjectChoices(b), /Handover kit/);
      await openManager(b);
      await managerRow(b, "Client pipeline").waitFor();
      assert.equal(
        await b.getByRole("button", { name: "Remove", exact: true }).count(),
        0,
      );

      // The owner publishes their draft.
      await openManager(a);
      await a.getByText("You are a company admin.", { exact: false }).waitFor();
      const kit = managerRow(a, "Handover kit");
      await kit.getByRole("button", { name: "Publish to company" }).click();
      await kit.getByRole("button", { name: "Make personal" }).waitFor();
      await themedShots(a, "template-manager-admin", a.locator(".tm"));

      // The editor's open manager lists it without a reload, and so do their choices.
      await managerRow(b, "Handover kit").waitFor();
      await themedShots(b, "template-manager-member", b.locator(".tm"));
      assert.match(await newProjectChoices(b), /Handover kit/);

      // The owner removes a built-in for everyone: gone from both people's choices, and from
      // the editor's manager.
      await managerRow(a, "Client pipeline")
        .getByRole("button", { name: "Remove", exact: true })
        .click();
      const ask = a.getByRole("alertdialog");
      await ask
        .getByText(
          "Remove the built-in “Client pipeline” template for everyone in the company?",
        )
        .waitFor();
      await ask.getByRole("button", { name: "Remove", exact: true }).click();
      await managerRow(a, "Client pipeline")
        .getByText("Removed for everyone in the company")
        .waitFor();
      await managerRow(b, "Client pipeline").waitFor({ state: "detached" });
      assert.doesNotMatch(await newProjectChoices(a), /Client pipeline/);
      assert.doesNotMatch(await newProjectChoices(b), /Client pipeline/);
      assert.match(await newProjectChoices(b), /Project tracker/);

      // Restored, it comes back for the editor too.
      await openManager(a);
      await managerRow(a, "Client pipeline")
        .getByRole("button", { name: "Restore" })
        .click();
      await openManager(b);
      await managerRow(b, "Client pipeline").waitFor();
      assert.match(await newProjectChoices(b), /Client pipeline/);

      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    });
  });
});
