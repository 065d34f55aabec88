// Two people on one team server, each in a browser of their own, with the same project open: one
// in the board (kanban) view, the other in the table. Cards dragged between lanes, items added
// and statuses set in either view reach the other view live, without a reload. In the scrum view,
// whose document is polled, an epic added and a backlog card moved by one reach the other, and
// points set by both at once are both kept.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_live_boards.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { serveAndBrowser, toast, viewTab } from "./support.mjs";
import {
  moreBrowsers,
  openBoard,
  rowNamed,
  sharedProject,
  twoSignedIn,
} from "./teamPages.mjs";

const viewport = { width: 1440, height: 900 };
const env = serveAndBrowser({ viewport, teamServer: true });
// Filled before the tests run: the editor's browser.
const others = moreBrowsers(1, viewport);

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
  const project = await sharedProject(env.team.address, owner, "Depot refit", [
    "Pour foundations",
    "Strip the roof",
  ]);

  await twoSignedIn(
    env,
    others[0],
    ["team-live-kanban", "team-live-table"],
    [owner, editor],
    async (a, b, errorsA, errorsB) => {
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
        .waitFor();

      // An item added in the table appears as a card.
      const first = b.locator(".vt-section").first();
      await first.getByRole("button", { name: "Add item" }).click();
      await first.getByLabel("New item name").fill("Order scaffolding");
      await first.getByLabel("New item name").press("Enter");
      await first.getByLabel("New item name").press("Escape");
      await card(a, "Order scaffolding").waitFor();

      // A status set in the table moves the card to its lane.
      await statusOf(b, project.status, "Order scaffolding")
        .locator(".vx-label-cell")
        .click();
      await b.locator(".vx-chip", { hasText: "Working on it" }).last().click();
      await card(a, "Order scaffolding", "work").waitFor();

      // A card added in a lane of the kanban arrives in the table with that lane's status.
      await lane(a, "work")
        .getByRole("button", { name: /Add card/ })
        .click();
      await a.getByLabel("New card name").fill("Hire a cherry picker");
      await a.getByLabel("New card name").press("Enter");
      await statusOf(b, project.status, "Hire a cherry picker")
        .getByText("Working on it", { exact: true })
        .waitFor();

      assert.equal(await notReloaded(a), true);
      assert.equal(await notReloaded(b), true);
      // Each side keeps what the other did.
      await card(a, "Pour foundations", "done").waitFor();
      await card(a, "Strip the roof", "todo").waitFor();
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    },
  );
});

const backlogCard = (page, name) =>
  page.locator(".scrum-bl-card", {
    has: page.locator(".scrum-bl-name", { hasText: new RegExp(`^${name}$`) }),
  });
const pointsOf = (page, name) =>
  backlogCard(page, name).getByRole("button", { name: "Story points" });

async function setPoints(page, name, points) {
  await pointsOf(page, name).click();
  await backlogCard(page, name)
    .locator(".scrum-points-menu")
    .getByRole("button", { name: String(points), exact: true })
    .click();
  await pointsOf(page, name).getByText(String(points)).waitFor();
}

async function openBacklog(page, board) {
  await openBoard(page, board);
  await viewTab(page, "Scrum board").click();
  await page.getByRole("tab", { name: "Backlog & Story Map" }).click();
  await page.locator(".scrum-bl-card").first().waitFor();
}

// The scrum view pulls its document every 20 s: a change on one page reaches the other with
// the next pull.

test("scrum edits pass between two people, and points set by both at once are both kept", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  const project = await sharedProject(env.team.address, owner, "Quay deck", [
    "Lay the decking",
    "Fit the railings",
  ]);
  await project.call("POST", `/api/boards/${project.id}/views`, {
    name: "Scrum board",
    kind: "scrum",
    config: {},
  });
  const scrumPath = `/api/scrum/${project.id}`;
  const held = () => project.call("GET", scrumPath);

  await twoSignedIn(
    env,
    others[0],
    ["team-scrum-a", "team-scrum-b"],
    [owner, editor],
    async (a, b, errorsA, errorsB) => {
      await openBacklog(a, "Quay deck");
      await openBacklog(b, "Quay deck");
      await mark(a);
      await mark(b);

      // An epic added by one appears in the other's story map with the next poll.
      await a.getByRole("button", { name: "+ Epic" }).click();
      await a.locator(".scrum-dlg").getByLabel("Epic name").fill("Deck works");
      await a.getByRole("button", { name: "Create epic" }).click();
      await b.locator('[data-epic="Deck works"]').waitFor();

      // Both set points before either has heard of the other's change: the second person's
      // pulls are held back meanwhile, so their push carries a stale revision.
      const pulls = [];
      await b.route(`${env.team.address}${scrumPath}`, (route) =>
        route.request().method() === "GET"
          ? pulls.push(route)
          : route.continue(),
      );
      await setPoints(a, "Lay the decking", 3);
      for (;;) {
        const now = await held();
        if (
          now.doc &&
          Object.values(now.doc.stories).some((s) => s.points === 3)
        )
          break;
        await a.waitForTimeout(100);
      }
      await setPoints(b, "Fit the railings", 5);
      await pointsOf(b, "Lay the decking").getByText("3").waitFor();
      await b.unroute(`${env.team.address}${scrumPath}`);
      for (const route of pulls) await route.continue().catch(() => {});

      await pointsOf(a, "Fit the railings").getByText("5").waitFor();
      for (const page of [a, b]) {
        await pointsOf(page, "Lay the decking").getByText("3").waitFor();
        await pointsOf(page, "Fit the railings").getByText("5").waitFor();
        await page.locator('[data-epic="Deck works"]').waitFor();
      }
      // A card dragged to the top of the backlog moves there on the other screen too.
      const order = (page) =>
        page.locator(".scrum-bl-card .scrum-bl-name").allTextContents();
      await backlogCard(a, "Fit the railings").dragTo(
        backlogCard(a, "Lay the decking"),
      );
      await a.waitForFunction(
        () =>
          document.querySelector(".scrum-bl-card .scrum-bl-name")
            ?.textContent === "Fit the railings",
      );
      await b.waitForFunction(
        () =>
          document.querySelector(".scrum-bl-card .scrum-bl-name")
            ?.textContent === "Fit the railings",
      );
      assert.deepEqual(await order(b), ["Fit the railings", "Lay the decking"]);

      const doc = (await held()).doc;
      assert.deepEqual(
        Object.values(doc.stories)
          .map((s) => s.points)
          .sort(),
        [3, 5],
      );
      assert.deepEqual(
        doc.epics.map((e) => e.name),
        ["Deck works"],
      );
      // The stale push was refused, laid over the newer copy and sent again.
      const log = await env.team.control("GET", "/__test/log");
      const puts = log.requests
        .filter((r) => r.method === "PUT" && r.path === scrumPath)
        .map((r) => r.status);
      assert.match(puts.join(" "), /409 200/);

      assert.equal(await notReloaded(a), true);
      assert.equal(await notReloaded(b), true);
      assert.deepEqual([...errorsA, ...errorsB], []);
    },
  );
});
