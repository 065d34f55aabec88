// Two people on one team server with the same project open in the table. One loses the link to
// the server and changes two statuses on this computer, while the other goes on editing: the
// same two statuses, and a new item. Back online, the review shows both clashes; one is kept as
// mine and one as theirs, and afterwards both people see the chosen values and the other's
// new item.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_offline_both.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  checkLink,
  offlineProject,
  setStatus,
  shows,
  startOfflineCopy,
} from "./offlineEdits.mjs";
import { themedShots } from "./shots.mjs";
import { ready, screenshot, serveAndBrowser } from "./support.mjs";
import {
  moreBrowsers,
  openBoard,
  rowNamed,
  twoSignedIn,
} from "./teamPages.mjs";

const viewport = { width: 1440, height: 900 };
const env = serveAndBrowser({ viewport, teamServer: true });
// Filled before the tests run: the browser of the person who stays online.
const others = moreBrowsers(1, viewport);

test("an offline edit meets the other person's edits: one clash kept as mine, one as theirs", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { person, project, col, server } = await offlineProject(env.team, [
    "Pour foundations",
    "Strip the roof",
  ]);
  const { owner, editor } = person;

  await twoSignedIn(
    env,
    others[0],
    ["team-offline-a", "team-offline-b"],
    [owner, editor],
    async (a, b, errorsA, errorsB) => {
      await startOfflineCopy(a);
      await openBoard(a, "Depot refit");
      await openBoard(b, "Depot refit");
      await rowNamed(a, "Pour foundations").waitFor();
      await rowNamed(b, "Pour foundations").waitFor();
      await b.evaluate(() => (window.__notReloaded = true));

      // The first person loses the server.
      await a.route(server, (route) => route.abort());
      await checkLink(a);
      await a.getByText("Server unreachable", { exact: true }).waitFor();
      await setStatus(a, col, "Pour foundations", "Done");
      await setStatus(a, col, "Strip the roof", "Stuck");
      await a
        .locator(".offline-chip", { hasText: "⟳ 2 offline changes waiting" })
        .waitFor();

      // Meanwhile the second person edits the same two items and adds one.
      await setStatus(b, col, "Pour foundations", "Working on it");
      await setStatus(b, col, "Strip the roof", "Done");
      const first = b.locator(".vt-section").first();
      await first.getByRole("button", { name: "Add item" }).click();
      await first.getByLabel("New item name").fill("Order scaffolding");
      await first.getByLabel("New item name").press("Enter");
      await first.getByLabel("New item name").press("Escape");
      await rowNamed(b, "Order scaffolding").waitFor();

      // Back online: both changes clash with the server's copy.
      await a.unroute(server);
      await checkLink(a);
      const review = a.getByRole("dialog", { name: "You're back online" });
      await review.waitFor();
      const clash = (item) =>
        review.locator(".offline-row-conflict", { hasText: item });
      await clash("Pour foundations").waitFor();
      await clash("Strip the roof").waitFor();
      assert.equal(await review.locator(".offline-row-conflict").count(), 2);
      // Each clash offers this computer's value and the server's.
      for (const [item, mine, theirs] of [
        ["Pour foundations", "Done", "Working on it"],
        ["Strip the roof", "Stuck", "Done"],
      ]) {
        const text = await clash(item)
          .locator(".offline-row-values")
          .innerText();
        assert.match(
          text,
          new RegExp(`Keep mine: ${mine}\\s+Keep theirs: ${theirs}$`),
          item,
        );
      }
      await clash("Strip the roof")
        .getByRole("radio", { name: /Keep theirs/ })
        .check();
      assert.equal(
        await clash("Pour foundations")
          .getByRole("radio", { name: /Keep mine/ })
          .isChecked(),
        true,
      );
      await screenshot(a, "team-offline-review");
      await themedShots(a, "offline-review-conflict", review);
      // The page reloads after the sync; both see the chosen values and the new item.
      const reloaded = a.waitForEvent("load");
      await review.getByRole("button", { name: "Sync 2 changes" }).click();
      await reloaded;
      await ready(a);
      for (const page of [a, b]) {
        await shows(page, col, "Pour foundations", "Done");
        await shows(page, col, "Strip the roof", "Done");
        await rowNamed(page, "Order scaffolding").waitFor();
      }
      const board = await project.call("GET", `/api/boards/${project.id}`);
      const names = board.items.map((i) => i.name).sort();
      assert.deepEqual(names, [
        "Order scaffolding",
        "Pour foundations",
        "Strip the roof",
      ]);
      assert.equal(
        await a.locator(".offline-chip").count(),
        0,
        "nothing left waiting",
      );
      // The second person saw the outcome live.
      assert.equal(await b.evaluate(() => window.__notReloaded), true);
      assert.deepEqual([...errorsA, ...errorsB], []);
    },
  );
});
