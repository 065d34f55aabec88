// Two people on one team server edit the same board document, the project's list of written
// documents: one renames a document while the other, whose copy is already out of date,
// renames another. The late write is refused as stale, laid over the newer copy and sent
// again, so both renames are kept, on the server and on both screens.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/board_docs_team.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { HANG, serveAndBrowser, viewTab, withPage } from "./support.mjs";
import {
  asPageUser,
  moreBrowsers,
  openBoard,
  signedInTab,
} from "./teamPages.mjs";

const viewport = { width: 1360, height: 860 };
const env = serveAndBrowser({ viewport, teamServer: true });
// Filled before the tests run: the second person's browser.
const others = moreBrowsers(1, viewport);

const asUser = (page, method, path, body) =>
  asPageUser(env.team.address, page, method, path, body);

async function openDocs(page, board) {
  await openBoard(page, board);
  await viewTab(page, "Docs").click();
  await page.locator(".docs-view").waitFor();
}

// The server's revision of the documents once it reaches `rev`: the card shows a rename
// before its write has been answered.
async function revisionReaches(page, path, rev) {
  const deadline = Date.now() + HANG;
  for (;;) {
    const held = await asUser(page, "GET", path);
    if (held.rev >= rev || Date.now() > deadline) return held;
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

const card = (page, title) =>
  page.getByRole("article", { name: title, exact: true });

async function rename(page, title, next) {
  await card(page, title)
    .getByRole("button", { name: `More actions for ${title}` })
    .click();
  await page.getByRole("menuitem", { name: "Rename" }).click();
  const dialog = page.getByRole("dialog", { name: "Rename document" });
  await dialog.getByLabel("Document name").fill(next);
  await dialog.getByRole("button", { name: "Save" }).click();
}

test("two people renaming documents of one project at once both keep their change", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  const board = await env.team.control("POST", "/__test/seed-board", {
    items: 3,
    name: "Harbour wall",
    owner: users.owner.email,
  });
  const docsPath = `/api/boards/${board.id}/docs/docs`;
  const written = (id, title) => ({
    id,
    title,
    body: "<p>Draft</p>",
    updated: 1_767_600_000_000,
    by: "Olive Owner",
  });

  await withPage(env.browser.context, "board-docs-a", async (a, errorsA) => {
    await withPage(others[0].context, "board-docs-b", async (b, errorsB) => {
      await signedInTab(a, env.serve.url, users.owner);
      await asUser(a, "POST", `/api/boards/${board.id}/views`, {
        name: "Docs",
        kind: "docs",
        config: {},
      });
      await asUser(a, "PUT", docsPath, {
        doc: JSON.stringify({
          docs: [written("rt_brief", "Brief"), written("rt_plan", "Plan")],
        }),
        base_rev: 0,
      });
      // The second person hears nothing live, so their copy stays at the first revision.
      await b.route(/\/api\/boards\/[^/]+\/events\?/, (route) => route.abort());
      await signedInTab(b, env.serve.url, users.editor);

      await openDocs(a, "Harbour wall");
      await openDocs(b, "Harbour wall");
      for (const page of [a, b]) {
        await card(page, "Brief").waitFor();
        await card(page, "Plan").waitFor();
      }

      await rename(a, "Brief", "Brief, signed off");
      await card(a, "Brief, signed off").waitFor();
      assert.equal((await revisionReaches(a, docsPath, 2)).rev, 2);

      // Still showing the first revision, the second person renames the other document.
      await card(b, "Brief").waitFor();
      await rename(b, "Plan", "Plan, second draft");
      for (const page of [a, b]) {
        await card(page, "Brief, signed off").waitFor();
        await card(page, "Plan, second draft").waitFor();
      }

      const held = await revisionReaches(b, docsPath, 3);
      assert.equal(held.rev, 3);
      assert.deepEqual(
        held.doc.docs.map((d) => d.title),
        ["Brief, signed off", "Plan, second draft"],
      );
      // The seed, the first rename, the second refused as stale, then sent again.
      const log = await env.team.control("GET", "/__test/log");
      assert.deepEqual(
        log.requests
          .filter((r) => r.method === "PUT" && r.path === docsPath)
          .map((r) => r.status),
        [200, 200, 409, 200],
      );
      assert.deepEqual([...errorsA, ...errorsB], []);
    });
  });
});
