// Browser test of the scrum view against velora-serve in headless Chromium: the Scrum sample made
// from its template, a backlog story pulled into the running sprint as a logged scope change,
// stories finished on the sprint board, the sprint completed into velocity, a second sprint
// planned from the backlog and started, and all of it found again after a reload.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/scrum.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  ready,
  screenshot,
  serveAndBrowser,
  viewTab,
  withPage,
} from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1360, height: 900 },
  needed: ["create_board", "get_board"],
});

const shot = (page, name) => screenshot(page, `scrum-${name}`);
const tab = (page, name) => page.getByRole("tab", { name });
const figure = (page, name) => page.locator(`[data-figure="${name}"]`);
const dialog = (page) => page.locator(".scrum-dlg");
const card = (page, key) =>
  page.locator(".scrum-card", {
    has: page.locator(".scrum-key", { hasText: new RegExp(`^${key}$`) }),
  });
const backlogCard = (page, key) =>
  page.locator(".scrum-bl-card", {
    has: page.locator(".scrum-key", { hasText: new RegExp(`^${key}$`) }),
  });

async function openScrum(page) {
  await viewTab(page, "Scrum board").click();
  await page.locator(".scrum-tabs").waitFor();
}

// Drags a story onto a lane of the sprint board; the drop target is the lane of the given
// swimlane.
async function dragToLane(page, key, lane, swimlane = "No sprint goal") {
  const target = page.locator(
    `[data-swimlane="${swimlane}"] [data-lane="${lane}"]`,
  );
  await card(page, key).dragTo(target);
  await target
    .locator(".scrum-key", { hasText: new RegExp(`^${key}$`) })
    .waitFor();
}

test("a sprint runs from the Scrum sample through the backlog, the board, burndown and velocity", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "scrum-road", async (page, errors) => {
    await page.goto(env.serve.url);
    await ready(page);

    // The sample: an active sprint with a goal lane, backlog stories and the sample's team.
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent("velora:new-project")),
    );
    const np = page.locator(".dlg-newproj");
    await np.waitFor();
    await np
      .locator(".np-template", { hasText: "Scrum programme" })
      .first()
      .click();
    await np.getByLabel("Project name").fill("Online shop redesign");
    await np.getByRole("button", { name: "Create project" }).click();
    await page
      .locator(".ph-name", { hasText: "Online shop redesign" })
      .waitFor();
    await openScrum(page);

    await page
      .locator(".scrum-chip", { hasText: /^Sprint 1 · \d+ days left$/ })
      .waitFor();
    await page
      .locator(".scrum-board-head", {
        hasText: "Goal: A visitor can understand pricing",
      })
      .waitFor();
    await page
      .locator(".scrum-side", { hasText: "10 of 11 points left" })
      .waitFor();
    assert.equal(await page.locator(".scrum-card").count(), 4);

    // Help titles are text.
    await page.getByRole("button", { name: "How this works" }).click();
    await page
      .getByRole("dialog", { name: "Running the sprint board" })
      .waitFor();
    await page.keyboard.press("Escape");
    await tab(page, "Backlog & Story Map").click();
    await page.getByRole("button", { name: "How this works" }).click();
    await page
      .locator(".scrum-help .dlg-title", { hasText: /^Backlog & story map$/ })
      .waitFor();
    await page.getByRole("button", { name: "Got it" }).click();

    // Pull OSR-1 (5 points, ready) into the running sprint: a logged scope change.
    await page
      .locator(".scrum-sub", { hasText: "4 stories · drag to reorder" })
      .waitFor();
    await page
      .locator(".scrum-dor", { hasText: "4 ready · 0 need refinement" })
      .waitFor();
    await backlogCard(page, "OSR-1")
      .getByRole("button", { name: "→ Sprint" })
      .click();
    const add = dialog(page);
    await add
      .getByRole("heading", { name: "Add to the running sprint" })
      .waitFor();
    const confirm = add.getByRole("button", {
      name: "Add and log scope change",
    });
    assert.equal(await confirm.isDisabled(), true);
    assert.equal(
      await confirm.getAttribute("title"),
      "Still needed: Why is this being added?",
    );
    await add
      .getByLabel("Why is this being added?")
      .fill("Blocking a customer release");
    await add.getByLabel("Who is adding it?").fill("Priya");
    await confirm.click();
    await page
      .locator(".scrum-sub", { hasText: "3 stories · drag to reorder" })
      .waitFor();
    await shot(page, "backlog");

    await tab(page, "Burndown").click();
    assert.equal(await figure(page, "committed").textContent(), "11");
    assert.equal(await figure(page, "remaining").textContent(), "15");
    assert.equal(await figure(page, "added").textContent(), "+5");
    const row = page.locator(".scrum-table tbody tr");
    await row.first().waitFor();
    assert.deepEqual(
      (await row.first().locator("td").allTextContents()).slice(1),
      [
        "As a customer I want to reset my password so that I can get back in without contacting support",
        "+5 pts",
        "Priya",
        "Blocking a customer release",
      ],
    );
    const before = await page.locator(".scrum-actual").getAttribute("d");

    // Finish two stories on the board: remaining falls from 15 to 8.
    await tab(page, "Sprint Board").click();
    await dragToLane(page, "OSR-1", "done");
    await dragToLane(page, "OSR-7", "done", "Pricing & checkout");
    await page
      .locator(".scrum-side", { hasText: "8 of 11 points left" })
      .waitFor();
    await shot(page, "board");

    await tab(page, "Burndown").click();
    assert.equal(await figure(page, "remaining").textContent(), "8");
    assert.notEqual(
      await page.locator(".scrum-actual").getAttribute("d"),
      before,
    );
    await shot(page, "burndown");

    // Complete the sprint: 8 points delivered of 11 committed.
    await tab(page, "Velocity & Forecast").click();
    await page
      .getByText("No completed sprints yet.", { exact: false })
      .waitFor();
    await tab(page, "Sprints").click();
    await page.getByRole("button", { name: "Complete sprint" }).click();
    await dialog(page)
      .getByRole("heading", { name: "Complete Sprint 1?" })
      .waitFor();
    await dialog(page)
      .getByText("3 stories finished, totalling 8 points.", { exact: false })
      .waitFor();
    await dialog(page)
      .getByText("2 unfinished stories return to the backlog", { exact: false })
      .waitFor();
    await dialog(page).getByRole("button", { name: "Complete sprint" }).click();
    await page.getByText("Delivered 8 of 11 committed points.").waitFor();
    await page
      .locator(".scrum-chip", { hasText: /^No active sprint$/ })
      .waitFor();

    await tab(page, "Velocity & Forecast").click();
    assert.equal(await figure(page, "average").textContent(), "8.0");
    assert.equal(await figure(page, "best").textContent(), "8");
    assert.equal(await figure(page, "reliability").textContent(), "73%");
    await page
      .locator('[data-sprint="Sprint 1"] title', { hasText: "Delivered 8" })
      .waitFor({ state: "attached" });
    await page
      .getByText("points outstanding at 8.0 per sprint", { exact: false })
      .waitFor();
    await shot(page, "velocity");

    // Plan Sprint 2 from the backlog and start it.
    await tab(page, "Sprints").click();
    await page.getByRole("button", { name: "+ New sprint" }).click();
    const ns = dialog(page);
    assert.equal(await ns.getByLabel("Sprint name").inputValue(), "Sprint 2");
    await ns.getByLabel("Sprint goal").fill("Let customers help themselves");
    await ns.getByRole("button", { name: "Create sprint" }).click();
    await page
      .locator('[data-sprint="Sprint 2"]', { hasText: "planning" })
      .waitFor();
    await page
      .locator('[data-sprint="Sprint 2"]')
      .getByRole("button", { name: "Start sprint" })
      .click();
    await dialog(page)
      .getByRole("heading", { name: "Nothing committed yet" })
      .waitFor();
    await dialog(page).getByRole("button", { name: "OK" }).click();

    await tab(page, "Backlog & Story Map").click();
    await page
      .locator(".scrum-sub", { hasText: "5 stories · drag to reorder" })
      .waitFor();
    for (const key of ["OSR-2", "OSR-4"]) {
      await backlogCard(page, key)
        .getByRole("button", { name: "→ Sprint" })
        .click();
      await backlogCard(page, key).waitFor({ state: "detached" });
    }
    await tab(page, "Sprints").click();
    await page
      .locator('[data-sprint="Sprint 2"]', { hasText: "2 stories · 5 pts" })
      .waitFor();
    await page
      .locator('[data-sprint="Sprint 2"]')
      .getByRole("button", { name: "Start sprint" })
      .click();
    await page
      .locator(".scrum-chip", { hasText: /^Sprint 2 · 14 days left$/ })
      .waitFor();
    await shot(page, "sprints");

    await tab(page, "Sprint Board").click();
    await page
      .locator(".scrum-side", { hasText: "5 of 5 points left" })
      .waitFor();
    assert.equal(await card(page, "OSR-2").count(), 1);
    assert.equal(await card(page, "OSR-4").count(), 1);

    // Everything is still there after a reload.
    await page.reload();
    await ready(page);
    const heading = page.locator(".ph-name", {
      hasText: "Online shop redesign",
    });
    if (!(await heading.isVisible())) {
      await page
        .locator("nav.sidebar .sb-project", {
          has: page.locator(".sb-project-name", {
            hasText: /^Online shop redesign$/,
          }),
        })
        .click();
    }
    await heading.waitFor();
    await openScrum(page);
    await page
      .locator(".scrum-chip", { hasText: /^Sprint 2 · 14 days left$/ })
      .waitFor();
    await page
      .locator(".scrum-board-head", {
        hasText: "Goal: Let customers help themselves",
      })
      .waitFor();
    assert.equal(await page.locator(".scrum-card").count(), 2);
    await tab(page, "Velocity & Forecast").click();
    assert.equal(await figure(page, "average").textContent(), "8.0");
    await tab(page, "Burndown").click();
    assert.equal(await figure(page, "committed").textContent(), "5");
    await tab(page, "Sprints").click();
    await page.getByText("Delivered 8 of 11 committed points.").waitFor();
    await shot(page, "reloaded");
    assert.deepEqual(errors, []);
  });
});
