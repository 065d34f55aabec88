// Browser test of the programme pages against velora-serve, in headless Chromium: a programme
// of two projects made the way a new user would, its roadmap, and its budget card.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/programmes.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  answerOf,
  appScenario,
  invoke,
  screenshot,
  serveAndBrowser,
} from "./support.mjs";
import { themedShots } from "./shots.mjs";

const NEEDED = [
  "create_board",
  "get_board",
  "create_item",
  "set_cell",
  "programmes_list",
  "programme_save",
  "cost_rollup",
  "set_board_budget",
  "upsert_raid",
];

// Local midnights, as the front end stores timeline days.
const day = (y, m, d) => new Date(y, m - 1, d).getTime();

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
});

// A default project with dated items on its timeline, and a status label where one is given;
// its id.
async function makeProject(name, items) {
  const page = await env.browser.context.newPage();
  try {
    await page.goto(env.serve.url);
    const id = await invoke(page, "create_board", { name, scaffold: true });
    const bundle = await invoke(page, "get_board", { boardId: id });
    const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
    const timeline = bundle.columns.find((c) => c.type === "timeline");
    const status = bundle.columns.find((c) => c.type === "status");
    for (const [itemName, from, to, label, marks = {}] of items) {
      const itemId = await invoke(page, "create_item", {
        boardId: id,
        groupId: group.id,
        parentId: null,
        name: itemName,
      });
      await invoke(page, "set_cell", {
        itemId,
        columnId: timeline.id,
        value: { from, to, ...marks },
      });
      if (label) {
        const { id: labelId } = status.settings.labels.find(
          (l) => l.text === label,
        );
        await invoke(page, "set_cell", {
          itemId,
          columnId: status.id,
          value: { id: labelId, text: label },
        });
      }
    }
    return id;
  } finally {
    await page.close();
  }
}

const scenario = (t, name, body, theme) =>
  appScenario(t, env, `programmes-${name}`, body, { theme });

test("a programme of two projects shows its roadmap and adds up its budget", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const north = await makeProject("North depot", [
    ["Survey", day(2026, 1, 12), day(2026, 1, 30), "Done"],
    [
      "Client sign-off",
      day(2026, 3, 2),
      day(2026, 3, 2),
      null,
      { milestone: true },
    ],
  ]);
  const south = await makeProject("South depot", [
    ["Fit-out", day(2026, 2, 2), day(2026, 4, 20)],
  ]);
  await makeProject("Elsewhere", [["Other", day(2026, 1, 5), day(2026, 1, 6)]]);

  let programmeId = "";
  await scenario(t, "new", async (page) => {
    await invoke(page, "upsert_raid", {
      boardId: north,
      kind: "risk",
      title: "Crane hire",
      impact: 3,
      likelihood: 3,
      status: "open",
    });
    await invoke(page, "set_board_budget", {
      boardId: north,
      budget: 600,
      currency: "GBP",
    });
    await page
      .locator(".sidebar")
      .getByText("Programmes", { exact: true })
      .click();
    await page.getByText("No active programmes.", { exact: false }).waitFor();
    await page
      .getByRole("button", { name: "New programme", exact: true })
      .click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Programme name").fill("Depots");
    await dialog.getByRole("button", { name: "Create programme" }).click();

    // The chooser opens on the new programme with nothing selected.
    const chooser = page.getByRole("dialog", { name: "Choose projects" });
    await chooser.getByText("Projects in “Depots”").waitFor();
    await chooser.getByText("0 of 3 selected").waitFor();
    await chooser.getByLabel("North depot").check();
    await chooser.getByLabel("South depot").check();
    await chooser.getByText("2 of 3 selected").waitFor();
    await screenshot(page, "programmes-chooser");
    // The chooser closes at once; the programme is saved behind it.
    const saved = answerOf(page, "programme_save");
    await chooser.getByRole("button", { name: "Save" }).click();
    await chooser.waitFor({ state: "detached" });
    await saved;

    const list = await invoke(page, "programmes_list", {});
    assert.equal(list.length, 1);
    programmeId = list[0].id;
    assert.deepEqual(list[0].board_ids.slice().sort(), [north, south].sort());

    const prog = page.locator(`.pg-page[data-programme="${programmeId}"]`);
    await prog.locator(".pg-title", { hasText: "Depots" }).waitFor();
    const tile = (label) =>
      prog.locator(".pg-tile", { has: page.getByText(label, { exact: true }) });
    await tile("Projects").getByText("2", { exact: true }).waitFor();
    // North is half done, South not started: 25% over the programme.
    await tile("Complete").getByText("25%", { exact: true }).waitFor();

    // Roadmap: one bar per project on a January-to-May axis, the sign-off as a diamond.
    const roadmap = prog.getByTestId("roadmap");
    await roadmap.locator(`.pg-rm-row[data-project="${north}"]`).waitFor();
    await roadmap.locator(`.pg-rm-row[data-project="${south}"]`).waitFor();
    assert.deepEqual(await roadmap.locator(".pg-rm-month").allTextContents(), [
      "Jan 2026",
      "Feb",
      "Mar",
      "Apr",
    ]);
    const diamonds = roadmap.locator(
      `.pg-rm-row[data-project="${north}"] .pg-diamond`,
    );
    assert.equal(await diamonds.count(), 1);
    assert.match(await diamonds.getAttribute("title"), /^Client sign-off/);
    const fill = await roadmap
      .locator(`.pg-rm-row[data-project="${north}"] .pg-rm-bar > span`)
      .evaluate((el) => el.style.width);
    assert.equal(fill, "50%");
    // North runs Jan 12 – Mar 2 on a Jan 1 – May 1 axis.
    const left = await roadmap
      .locator(`.pg-rm-row[data-project="${north}"] .pg-rm-bar`)
      .evaluate((el) => parseFloat(el.style.left));
    const span = day(2026, 5, 1) - day(2026, 1, 1);
    assert.ok(
      Math.abs(left - ((day(2026, 1, 12) - day(2026, 1, 1)) / span) * 100) <
        0.01,
    );

    // Key milestones list the marked sign-off, and no ordinary task, whatever its name.
    const milestones = prog.locator(".pg-panel", {
      has: page.getByRole("heading", { name: "Key milestones" }),
    });
    await milestones.getByText("Client sign-off").waitFor();
    assert.deepEqual(
      await milestones.locator(".pg-list-name").allTextContents(),
      ["Client sign-off"],
    );

    // A risk reads in the RAID log's own bands: 3 by 3 is High, as in the RAID log.
    const risks = prog.locator(".pg-panel", {
      has: page.getByRole("heading", { name: "Programme risks" }),
    });
    await risks.locator("li", { hasText: "Crane hire" }).waitFor();
    assert.equal(
      await risks
        .locator("li", { hasText: "Crane hire" })
        .locator(".pg-chip")
        .textContent(),
      "High",
    );
    await themedShots(page, "programme-page", milestones);

    // The budget card joins the programme's dashboard from the gallery.
    await prog.getByRole("button", { name: "Add widget", exact: true }).click();
    const gallery = page.getByRole("dialog", { name: "Add a widget" });
    await gallery
      .locator('[data-widget="pbudget"]')
      .getByRole("button", { name: "+ Add" })
      .click();
    const card = prog.locator(`.pg-bud[data-programme="${programmeId}"]`);
    // 600 from North's board budget, nothing for South yet.
    await card.getByText("£0.00 of £600.00").waitFor();
    await card
      .getByText("· sum of project budgets", { exact: false })
      .waitFor();

    // South's budget set in place goes to the backend and into the sum.
    await card
      .locator(`.pg-bud-row[data-project="${south}"]`)
      .getByRole("button", { name: "Set budget" })
      .click();
    await card.getByPlaceholder("Budget").fill("£400");
    await card.getByPlaceholder("Budget").press("Enter");
    await card.getByText("£0.00 of £1,000").waitFor();
    const rollup = await invoke(page, "cost_rollup", { boardId: south });
    assert.equal(rollup.budget, 400);

    // A programme budget below the projects' total is flagged as over-allocated.
    await card
      .locator(".pg-bud-row", { hasText: "Programme budget" })
      .getByRole("button", { name: "Set budget" })
      .click();
    await card.getByPlaceholder("Budget").fill("800");
    await card.getByPlaceholder("Budget").press("Enter");
    await card.getByText("£0.00 of £800.00").waitFor();
    await card.getByText("· programme budget", { exact: false }).waitFor();
    await card.getByText("(over allocated)", { exact: false }).waitFor();
    const kept = await page.evaluate(
      (id) => JSON.parse(localStorage.getItem(`velora.progbud.${id}`)),
      programmeId,
    );
    assert.deepEqual(kept, { budget: 800, spent: 0 });
  });

  // After a reload the home page shows the programme's card, which opens the programme with
  // its layout and figures; the Programmes list has its card and table row.
  await scenario(
    t,
    "reload-light",
    async (page) => {
      const home = page.locator('.hg-card[data-widget="programmes"]');
      const card = home.locator(`.pg-card[data-programme="${programmeId}"]`);
      await card.getByText("2 projects").waitFor();
      await card.getByText("£0 of £800").waitFor();
      // The budget and roadmap cards on the home page cover every active programme.
      for (const key of ["pbudget", "roadmap"]) {
        await page
          .getByRole("button", { name: "Add widget", exact: true })
          .first()
          .click();
        await page
          .getByRole("dialog", { name: "Add a widget" })
          .locator(`[data-widget="${key}"]`)
          .getByRole("button", { name: "+ Add" })
          .click();
      }
      await page
        .locator('.hg-card[data-widget="pbudget"]')
        .locator(`.pg-bud[data-programme="${programmeId}"]`)
        .getByText("£0.00 of £800.00")
        .waitFor();
      const rows = page.locator('.hg-card[data-widget="roadmap"] .pg-rm-row');
      await rows.nth(1).waitFor();
      assert.equal(await rows.count(), 2);
      await page.getByRole("button", { name: "Done", exact: true }).click();
      await screenshot(page, "programmes-home-light");
      await card.click();
      const prog = page.locator(`.pg-page[data-programme="${programmeId}"]`);
      await prog
        .locator(`.pg-bud[data-programme="${programmeId}"]`)
        .getByText("£0.00 of £800.00")
        .waitFor();
      assert.equal(
        await page.evaluate(() => sessionStorage.getItem("velora.prog-open")),
        null,
      );
      await prog.getByRole("button", { name: "Programmes ›" }).click();
      const row = page.locator(".pg-table tr", { hasText: "Depots" });
      // Budget used: nothing spent of 800.
      await row.getByText("0%", { exact: true }).first().waitFor();
      await screenshot(page, "programmes-list-light");
    },
    "veloralight",
  );
});

test("a programme is archived from its menu, restored, archived again and deleted", async (t) => {
  await scenario(t, "archive", async (page) => {
    const id = await invoke(page, "programme_save", {
      programme: { name: "Harbour works", board_ids: ["x1", "x2"] },
    });
    await page
      .locator(".sidebar")
      .getByText("Programmes", { exact: true })
      .click();
    await page.locator(`.pg-card[data-programme="${id}"]`).click();
    const prog = page.locator(`.pg-page[data-programme="${id}"]`);
    const archive = async () => {
      await prog.getByRole("button", { name: "Programme menu" }).click();
      await screenshot(page, "programmes-menu");
      await page.getByRole("menuitem", { name: /Archive programme$/ }).click();
      await prog.waitFor({ state: "detached" });
    };
    await archive();
    const shelf = page.getByTestId("archived-programmes");
    const entry = shelf.locator(`li[data-programme="${id}"]`);
    await entry.getByText("2 projects · archived").waitFor();
    assert.equal(
      await page.locator(`.pg-card[data-programme="${id}"]`).count(),
      0,
    );

    await entry.getByRole("button", { name: "Restore" }).click();
    await page.locator(`.pg-card[data-programme="${id}"]`).click();
    await archive();

    await entry.getByRole("button", { name: "Delete" }).click();
    await page
      .getByText(
        "“Harbour works” will be removed from Programmes. The 2 projects inside it are NOT deleted",
        { exact: false },
      )
      .waitFor();
    await page.getByRole("button", { name: "Delete programme" }).click();
    await shelf.getByText("Nothing archived.", { exact: false }).waitFor();
    const left = await invoke(page, "programmes_list", {});
    assert.equal(left.filter((p) => p.id === id).length, 0);
  });
});
