// Two people on one team server in two browsers: a private workspace and a project shared as
// view only, an edit-access request granted from the inbox, the project taken away again, a
// connection asked and accepted, and each other's presence dot.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/people_spaces.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import { launchBrowser, ready, serveAndBrowser } from "./support.mjs";
import { button, signedIn } from "./teamPages.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

const signIn = (page, person) => signedIn(page, env.serve.url, person);

// The team server's answer to a call made with the page's own session.
function asked(page, method, path, body) {
  return page.evaluate(
    async ({ address, method, path, body }) => {
      const res = await fetch(address + path, {
        method,
        headers: {
          "Content-Type": "application/json",
          Authorization:
            "Bearer " + localStorage.getItem("velora.server.token"),
        },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: res.status, body: await res.json().catch(() => null) };
    },
    { address: env.team.address, method, path, body },
  );
}

// Answers the page's next dialog: the prompt's text, a choice's option, or confirm.
async function answer(page, { text, option } = {}) {
  const dialog = page.locator('[role="dialog"], [role="alertdialog"]').last();
  await dialog.waitFor();
  if (text !== undefined) await dialog.locator("input").first().fill(text);
  if (option !== undefined)
    await dialog.getByText(option, { exact: true }).click();
  else await dialog.locator(".btn-primary, .btn-danger").last().click();
}

const hide = (page, hidden) =>
  page.evaluate((h) => {
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => (h ? "hidden" : "visible"),
    });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);

test("a private workspace shared as view only, edit access granted and taken away, and a connection", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { editor: ann } = await env.team.reset("team");
  const [bea] = (
    await env.team.addUsers([
      {
        email: "bea@example.test",
        name: "Bea Lane",
        role: "editor",
        password: "bea's long passphrase",
      },
    ])
  ).users;
  const second = await launchBrowser({
    viewport: { width: 1280, height: 800 },
  });
  const a = await env.browser.context.newPage();
  const b = await second.context.newPage();
  const errors = [];
  for (const p of [a, b]) p.on("pageerror", (e) => errors.push(e.message));
  try {
    await signIn(a, ann);
    await signIn(b, bea);

    // A makes a private workspace and a project in it, and invites B as a viewer.
    await a.locator(".sb-ws-picker").click();
    await a.getByText("New workspace", { exact: true }).click();
    await answer(a, { text: "Studio" });
    await answer(a, { option: "Private" });
    await a.getByRole("heading", { name: "Studio" }).waitFor();
    await a.getByText(/This space is private and only you are in it/).waitFor();
    await themedShots(a, "people-space-owner");
    const ws = await a.evaluate(() =>
      localStorage.getItem("velora.server.workspace"),
    );
    const made = await asked(a, "POST", "/api/boards", {
      name: "Roof plan",
      workspace_id: ws,
      visibility: "workspace",
      seed: true,
    });
    assert.equal(made.status, 200);
    const board = made.body.id;
    await button(a, "+ Invite people").click();
    const dlg = a.getByRole("dialog", { name: "Members & invite" });
    await dlg.getByLabel("Role for new members").selectOption("viewer");
    await dlg.getByPlaceholder("Search people by name").fill("Bea");
    await dlg.getByRole("button", { name: "+ Add" }).click();
    await dlg.getByText("2 members").waitFor();
    await themedShots(a, "people-members-dialog");
    await dlg.getByRole("button", { name: "Close" }).click();

    // B sees both, opens the project read only and asks for edit access.
    await b.reload();
    await ready(b);
    await b.locator(".sb-ws-picker").click();
    await b.getByText("Studio", { exact: true }).click();
    await b.getByRole("heading", { name: "Studio" }).waitFor();
    await b.getByText(/Private · You are viewer/).waitFor();
    await b.getByText("Roof plan", { exact: true }).last().click();
    const chip = b.getByRole("button", { name: /Request edit access/ });
    await chip.waitFor();
    const refused = await asked(b, "POST", `/api/boards/${board}/items`, {
      name: "x",
    });
    assert.equal(refused.status, 403);
    await chip.click();
    await b.getByPlaceholder(/Why you need it/).fill("I own the dates");
    await button(b, "Send request").click();
    await b.getByRole("button", { name: /Request sent/ }).waitFor();
    await themedShots(b, "people-request-sent");

    // A grants it from the inbox; B's edit goes through.
    await a.reload();
    await ready(a);
    await a.getByTitle("People asking for access to your projects").click();
    await a.getByText(/wants/).waitFor();
    await themedShots(a, "people-access-inbox");
    await button(a, "Grant").click();
    await a
      .getByTitle("People asking for access to your projects")
      .waitFor({ state: "detached" });
    const written = await asked(b, "POST", `/api/boards/${board}/items`, {
      name: "Gutters",
    });
    assert.equal(written.status, 200);

    // A makes it private and removes B; B's next refresh goes Home with the access toast.
    const members = await asked(a, "GET", `/api/boards/${board}/members`);
    const beaId = members.body.members.find(
      (m) => m.name === "Bea Lane",
    ).user_id;
    await a.evaluate(
      ({ boardId }) =>
        window.dispatchEvent(
          new CustomEvent("velora:open-project-permissions", {
            detail: {
              boardId,
              boardName: "Roof plan",
              icon: "",
              visibility: "workspace",
            },
          }),
        ),
      { boardId: board },
    );
    const share = a.getByRole("dialog", { name: "Sharing and permissions" });
    await share.getByText("Bea Lane").waitFor();
    await themedShots(a, "people-sharing-dialog");
    await share.getByRole("button", { name: /Private/ }).click();
    await share.getByText(/Now private/).waitFor();
    await share.getByRole("button", { name: "Remove Bea Lane" }).click();
    await answer(a);
    await share.getByText("Bea Lane").waitFor({ state: "detached" });
    await share.getByRole("button", { name: "Close" }).click();
    assert.equal(
      (await asked(b, "GET", `/api/boards/${board}`)).status,
      404,
      "a private board is not there for someone not on it",
    );
    await b.evaluate(() =>
      window.dispatchEvent(new CustomEvent("velora:server-changed")),
    );
    await b.getByText("You no longer have access to that project.").waitFor();
    assert.ok(beaId);

    // B asks A to connect; A accepts; each sees the other's dot go from online to away.
    await b.locator('nav.sidebar [data-nav="friends"]').click();
    await b
      .locator("[data-person]", { hasText: "Editor User" })
      .getByRole("button", { name: "+ Add" })
      .click();
    await b.getByText("Request sent to Editor User").waitFor();
    await a.locator('nav.sidebar [data-nav="friends"]').click();
    await a.getByRole("tab", { name: /Requests/ }).click();
    await themedShots(a, "people-connections-requests");
    await button(a, "Accept").click();
    await a.getByText("You are now connected with Bea Lane").waitFor();
    await a.getByRole("tab", { name: /My connections/ }).click();
    for (const [page, other] of [
      [a, "Bea Lane"],
      [b, "Editor User"],
    ]) {
      // Showing the page again beats and reads the directory at once.
      for (const p of [b, a]) await hide(p, false);
      const dot = page.locator(`[data-person] .ui-avatar[title^="${other}"]`);
      await dot.and(page.locator('[data-presence="online"]')).waitFor();
    }
    await themedShots(b, "people-connections");
    await hide(b, true);
    // The hidden page beats at its next heartbeat; the other page reads the directory.
    await asked(b, "POST", "/api/chat/presence", { status: "away" });
    await a.evaluate(() =>
      document.dispatchEvent(new Event("visibilitychange")),
    );
    await a
      .locator('[data-person] .ui-avatar[title="Bea Lane · Away"]')
      .waitFor();
    await hide(a, true);
    await asked(a, "POST", "/api/chat/presence", { status: "away" });
    await hide(b, false);
    await b
      .locator('[data-person] .ui-avatar[title="Editor User · Away"]')
      .waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await a.close();
    await second.close();
  }
});
