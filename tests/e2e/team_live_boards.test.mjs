// Two people on one team server, each in a browser of their own, with the same project open: one
// in the board (kanban) view, the other in the table. Cards dragged between lanes, items added
// and statuses set in either view reach the other view live, without a reload.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_live_boards.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { serveAndBrowser, toast, viewTab, withPage } from "./support.mjs";
import {
  moreBrowsers,
  openBoard,
  rowNamed,
  signedInTab,
  teamCall,
  teamLogin,
} from "./teamPages.mjs";

const viewport = { width: 1440, height: 900 };
const env = serveAndBrowser({ viewport, teamServer: true });
// Filled before the tests run: the editor's browser.
const others = moreBrowsers(1, viewport);

// The program's default project made on the team server by the owner, with the items in its
// first group; its id and status column.
async function sharedProject(owner, name, items) {
  const login = await teamLogin(env.team.address, owner.email, owner.password, {
    fingerprint: "dev-seeding-script-000000000",
    name: "Seeding script",
  });
  const token = login.body.token;
  const call = (method, path, body) =>
    teamCall(env.team.address, path, token, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  const made = await call("POST", "/api/boards", {
    name,
    seed: true,
    visibility: "company",
  });
  assert.equal(made.status, 200, JSON.stringify(made.body));
  const board = (await call("GET", `/api/boards/${made.body.id}`)).body;
  const group = board.groups.slice().sort((x, y) => x.pos - y.pos)[0];
  for (const item of items) {
    const r = await call("POST", `/api/boards/${made.body.id}/items`, {
      name: item,
      group_id: group.id,
    });
    assert.equal(r.status, 200, JSON.stringify(r.body));
  }
  return {
    id: made.body.id,
    status: board.columns.find((c) => c.type === "status").id,
  };
}

const lane = (page, key) => page.locator(`[data-lane="${key}"]`);
// A card by its whole name, in the given lane or in any.
const card = (page, name, laneKey) =>
  (laneKey ? lane(page, laneKey) : page).locator(".kb-card", {
    has: page.locator(".kb-card-name", { hasText: new RegExp(`^${name}$`) }),
  });
const statusOf = (page, statusCol, item) =>
  rowNamed(page, item).locator(`.vt-cell[data-col="${statusCol}"]`);

// A marker that only a full reload removes.
const mark = (page) => page.evaluate(() => (window.__notReloaded = true));
const notReloaded = (page) =>
  page.evaluate(() => window.__notReloaded === true);

test("kanban and table edits pass live between two people", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  const project = await sharedProject(owner, "Depot refit", [
    "Pour foundations",
    "Strip the roof",
  ]);

  await withPage(
    env.browser.context,
    "team-live-kanban",
    async (a, errorsA) => {
      await withPage(
        others[0].context,
        "team-live-table",
        async (b, errorsB) => {
          await signedInTab(a, env.serve.url, owner);
          await signedInTab(b, env.serve.url, editor);
          await openBoard(a, "Depot refit");
          await openBoard(b, "Depot refit");
          await viewTab(a, "Board").click();
          await card(a, "Pour foundations", "todo").waitFor();
          await rowNamed(b, "Pour foundations").waitFor();
          await mark(a);
          await mark(b);

          // A card dragged to Done in the kanban: the table shows its status.
          await card(a, "Pour foundations").dragTo(lane(a, "done"));
          await toast(a, "Moved to “Done”");
          await statusOf(b, project.status, "Pour foundations")
            .getByText("Done", { exact: true })
            .waitFor({ timeout: 10000 });

          // An item added in the table appears as a card.
          const first = b.locator(".vt-section").first();
          await first.getByRole("button", { name: "Add item" }).click();
          await first.getByLabel("New item name").fill("Order scaffolding");
          await first.getByLabel("New item name").press("Enter");
          await first.getByLabel("New item name").press("Escape");
          await card(a, "Order scaffolding").waitFor({ timeout: 10000 });

          // A status set in the table moves the card to its lane.
          await statusOf(b, project.status, "Order scaffolding")
            .locator(".vx-label-cell")
            .click();
          await b
            .locator(".vx-chip", { hasText: "Working on it" })
            .last()
            .click();
          await card(a, "Order scaffolding", "work").waitFor({
            timeout: 10000,
          });

          // A card added in a lane of the kanban arrives in the table with that lane's status.
          await lane(a, "work")
            .getByRole("button", { name: /Add card/ })
            .click();
          await a.getByLabel("New card name").fill("Hire a cherry picker");
          await a.getByLabel("New card name").press("Enter");
          await statusOf(b, project.status, "Hire a cherry picker")
            .getByText("Working on it", { exact: true })
            .waitFor({ timeout: 10000 });

          assert.equal(await notReloaded(a), true);
          assert.equal(await notReloaded(b), true);
          // Each side keeps what the other did.
          await card(a, "Pour foundations", "done").waitFor();
          await card(a, "Strip the roof", "todo").waitFor();
          assert.deepEqual(errorsA, []);
          assert.deepEqual(errorsB, []);
        },
      );
    },
  );
});
