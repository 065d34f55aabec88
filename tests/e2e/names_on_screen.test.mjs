// No raw ids or values on screen: Home's team workload and project cards name people (an id
// with no person behind it is "Unknown person", never the id), the activity log names views,
// and time travel shows values as the table does and goes to a time of day.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/names_on_screen.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

process.env.TZ = "UTC";

const { invoke, ready, serveAndBrowser, withPage } =
  await import("./support.mjs");
const { themedShots } = await import("./shots.mjs");
const { scaffoldProject } = await import("./projects.mjs");

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  needed: ["create_board", "upsert_person", "save_view", "board_at"],
});

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-|[0-9a-f]{8}…/i;
const GONE = "d5a1c0de-0000-4000-8000-000000000001";

const project = scaffoldProject;

test("home names the people of its cards, never their ids", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "names-home", async (page, errors) => {
    await page.goto(env.serve.url);
    const { boardId, item } = await project(page, "Riverside");
    const dana = await invoke(page, "upsert_person", {
      name: "Dana Day",
      boardId,
    });
    await item("Survey", { Owner: { ids: [dana] } });
    await item("Drawings", { Owner: { ids: [dana] } });
    await item("Permits", { Owner: { ids: [GONE] } });
    await page.evaluate(() =>
      localStorage.setItem(
        "velora.home-widgets.v10b",
        JSON.stringify({ projects: true, workload: true }),
      ),
    );
    await page.reload();
    await ready(page);
    await page.evaluate(() => window.__VELORA_SHELL__.setView("home"));
    const workload = page.locator('.hg-card[data-widget="workload"]');
    await workload.getByText("Dana Day").waitFor();
    assert.deepEqual(
      await workload.locator(".hc-bar-label").allTextContents(),
      ["Dana Day", "Unknown person"],
    );
    const tile = page.locator(`.hc-project[data-project="${boardId}"]`);
    assert.deepEqual(await tile.locator(".hc-initials").allTextContents(), [
      "DD",
      "?",
    ]);
    for (const text of [await workload.textContent(), await tile.textContent()])
      assert.doesNotMatch(text, UUID);
    await themedShots(page, "names-home", workload);
    assert.deepEqual(errors, []);
  });
});

test("the activity log names views; time travel shows table values at a time of day", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "names-activity",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const { boardId, bundle, col, item } = await project(
        page,
        "Harbour wall",
      );
      const working = col("Status").settings.labels.find(
        (l) => l.text === "Working on it",
      );
      await item("Piling", {
        Status: { id: working.id, text: working.text },
        "Est. Hours": 12,
      });
      await invoke(page, "save_view", {
        boardId,
        name: "Site plan",
        kind: "timeline",
        config: {},
      });
      void bundle;

      await page.evaluate(
        (id) => localStorage.setItem("velora.lastBoardId", id),
        boardId,
      );
      await page.reload();
      await ready(page);
      await page.evaluate(() => window.__VELORA_SHELL__.setView("audit"));
      const log = page.locator(".au-entry").first();
      await log.waitFor();
      await page.locator(".au-entry", { hasText: "Site plan" }).waitFor();
      for (const text of await page
        .locator(".au-entry .au-line")
        .allTextContents())
        assert.doesNotMatch(text, UUID);
      await themedShots(page, "names-activity");

      // Time travel to this very minute: the status reads as its label, the hours as a number.
      await page.getByRole("tab", { name: /Time travel/ }).click();
      const at = new Date(Date.now() + 60_000);
      const hhmm = `${String(at.getHours()).padStart(2, "0")}:${String(at.getMinutes()).padStart(2, "0")}`;
      await page.getByLabel("Time of day").fill(hhmm);
      await page.getByRole("button", { name: /Rewind/ }).click();
      const row = page.locator(".au-table tr", { hasText: "Piling" });
      await row.waitFor();
      const text = await row.textContent();
      assert.match(text, /Status: Working on it/);
      assert.match(text, /Est\. Hours: 12/);
      assert.doesNotMatch(text, /\{"id"|\d{12,}/);
      await page.getByText(`at ${hhmm}`, { exact: false }).waitFor();
      await themedShots(page, "names-time-travel");
      assert.deepEqual(errors, []);
    },
  );
});
