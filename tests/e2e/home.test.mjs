// Browser test of the home page against velora-serve in headless Chromium: the figures of three
// projects, and editing the card grid (move, resize, remove, add) so that it survives a reload.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/home.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  appScenario,
  createProject,
  invoke,
  screenshot,
  serveAndBrowser,
} from "./support.mjs";

const NEEDED = [
  "list_boards",
  "get_board",
  "set_cell",
  "list_raid",
  "list_baselines",
  "programmes_list",
  "notes_list",
];

const projects = [];

const env = serveAndBrowser({
  viewport: { width: 1360, height: 900 },
  needed: NEEDED,
  prepare: seed,
});

// Three projects, one item done and one overdue.
async function seed() {
  for (const [name, items] of [
    ["Harbour Bridge", ["Survey", "Permits", "Foundations"]],
    ["Mill Lane", ["Design", "Tender"]],
    ["Orchard Park", ["Kick-off", "Plans", "Budget review", "Handover"]],
  ]) {
    projects.push({
      name,
      ...(await createProject(env.browser.context, env.serve, name, items)),
    });
  }
  // One item done, one overdue: the key numbers must follow.
  const page = await env.browser.context.newPage();
  await page.goto(env.serve.url);
  const [first, second] = projects;
  const status = first.bundle.columns.find((c) => c.type === "status");
  const done = status.settings.labels.find((l) => /^done/i.test(l.text));
  await invoke(page, "set_cell", {
    boardId: first.id,
    itemId: first.bundle.items.find((i) => i.name === "Survey").id,
    columnId: status.id,
    value: { id: done.id },
  });
  const date = second.bundle.columns.find((c) => c.type === "date");
  const lastWeek = new Date();
  lastWeek.setHours(0, 0, 0, 0);
  lastWeek.setDate(lastWeek.getDate() - 7);
  await invoke(page, "set_cell", {
    boardId: second.id,
    itemId: second.bundle.items.find((i) => i.name === "Design").id,
    columnId: date.id,
    value: { date: lastWeek.getTime() },
  });
  await page.close();
}

// The home page, once its grid is drawn.
const home = (t, name, body, { theme = "velora" } = {}) =>
  appScenario(
    t,
    env,
    `home-${name}`,
    async (page) => {
      await page.locator(".hg-grid").waitFor();
      await body(page);
    },
    { theme },
  );

const kpi = (page, title) =>
  page.locator(`.hc-kpi[data-kpi="${title}"] .hc-kpi-value`).innerText();
const cards = (page) =>
  page
    .locator(".hg-card")
    .evaluateAll((list) => list.map((c) => c.dataset.widget));
const card = (page, key) => page.locator(`.hg-card[data-widget="${key}"]`);

test("home over three projects shows their counts", async (t) => {
  await home(t, "counts", async (page) => {
    const live = projects.flatMap((p) =>
      p.bundle.items.filter((i) => !i.deleted_at),
    );
    // All items open but the one set to done.
    await page.waitForFunction(
      (n) =>
        document.querySelector('.hc-kpi[data-kpi="Open items"] .hc-kpi-value')
          ?.textContent === n,
      String(live.length - 1),
    );
    assert.equal(await kpi(page, "Done this month"), "1");
    assert.equal(await kpi(page, "Overdue"), "1");
    const tiles = page.locator(".hc-project");
    assert.deepEqual(
      (await tiles.locator(".hc-project-name").allInnerTexts()).sort(),
      projects.map((p) => p.name).sort(),
    );
    const harbour = tiles.filter({ hasText: "Harbour Bridge" });
    const harbourItems = projects[0].bundle.items.filter(
      (i) => !i.parent_id && !i.deleted_at,
    );
    assert.match(
      await harbour.innerText(),
      new RegExp(`${Math.round(100 / harbourItems.length)}% done`),
    );
    await page.getByText(/You have \d+ items? due this week across/).waitFor();

    // The overdue tile lists its item; Escape closes the list.
    await page.locator('.hc-kpi[data-kpi="Overdue"]').click();
    const dialog = page.getByRole("dialog", { name: "Overdue" });
    await dialog.getByText("Design").waitFor();
    await screenshot(page, "home-counts-dialog");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });
});

test("the grid keeps a moved, resized, removed and added card across a reload", async (t) => {
  await home(t, "grid-edit", async (page) => {
    const before = await cards(page);
    assert.ok(before.indexOf("cal") < before.indexOf("notes"));

    await page.getByRole("button", { name: "Customise home" }).click();
    // Near the window's bottom edge a drag scrolls the page under the pointer: start mid-screen.
    await card(page, "cal").evaluate((el) =>
      el.scrollIntoView({ block: "center" }),
    );
    // Move: the notes card dragged onto the calendar takes its place.
    await card(page, "notes").locator(".hg-grip").dragTo(card(page, "cal"));
    let now = await cards(page);
    assert.ok(now.indexOf("notes") < now.indexOf("cal"), now.join());

    // Resize: drag the calendar's right edge a quarter of the grid wider.
    const grid = await page.locator(".hg-grid").boundingBox();
    const edge = await card(page, "cal").locator(".hg-handle-r").boundingBox();
    const x = edge.x + edge.width / 2;
    const y = edge.y + edge.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + grid.width / 4, y, { steps: 8 });
    await page.getByText(/^Width 3\/4 · Height auto$/).waitFor();
    await page.mouse.up();
    await page
      .locator(".toast", { hasText: "Card resized · 3/4 wide, auto tall" })
      .waitFor();
    // Height: pick one from the menu.
    await card(page, "cal").getByLabel("Height").selectOption("360");

    // Remove and add from the gallery.
    await card(page, "dueSoon")
      .getByRole("button", { name: "Remove from home" })
      .click();
    await page.getByRole("button", { name: "Add widget", exact: true }).click();
    const gallery = page.getByRole("dialog", { name: "Add a widget" });
    await gallery
      .locator('[data-widget="greet"]')
      .getByText("On your home")
      .waitFor();
    await screenshot(page, "home-grid-gallery");
    await gallery
      .locator('[data-widget="health"]')
      .getByRole("button", { name: "+ Add" })
      .click();
    await page.locator(".toast", { hasText: "Project health added" }).waitFor();
    await screenshot(page, "home-grid-editing");
    await page.getByRole("button", { name: "Done", exact: true }).click();
    await page.locator(".toast", { hasText: "Home layout saved" }).waitFor();
    const edited = await cards(page);

    await page.reload();
    await page.locator(".hg-grid").waitFor();
    await card(page, "health").waitFor();
    assert.deepEqual(await cards(page), edited);
    assert.ok(!edited.includes("dueSoon"));
    assert.equal(edited.at(-1), "health");
    const cal = card(page, "cal");
    assert.equal(await cal.getAttribute("data-w"), "9");
    assert.equal(await cal.getAttribute("data-h"), "360");
    assert.equal(Math.round((await cal.boundingBox()).height), 360);
    await card(page, "health").getByText("Harbour Bridge").waitFor();
  });
});

for (const theme of ["velora", "veloralight"]) {
  test(`home with every card in the ${theme} theme`, async (t) => {
    await home(
      t,
      `all-cards-${theme}`,
      async (page) => {
        await page.evaluate(() => {
          const all = Object.fromEntries(
            [...document.querySelectorAll(".hg-card")].map((c) => [
              c.dataset.widget,
              true,
            ]),
          );
          for (const k of [
            "status",
            "progress",
            "overdue",
            "workload",
            "health",
            "evm",
            "dates",
            "raid",
            "baseline",
            "ms",
            "qnote",
            "rem",
            "priority",
            "blocked",
            "velocity",
            "nextDue",
            "budget",
            "groups",
            "recent",
            "stale",
            "unassigned",
          ])
            all[k] = true;
          localStorage.setItem("velora.home-widgets.v10b", JSON.stringify(all));
        });
        // Tall enough for the screenshot to hold every card.
        await page.setViewportSize({ width: 1360, height: 3600 });
        await page.reload();
        await card(page, "evm").waitFor();
        await card(page, "health").getByText("Orchard Park").waitFor();
      },
      { theme },
    );
  });
}
