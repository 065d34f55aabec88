// Browser test of the insight views against velora-serve, in headless Chromium: baselines,
// charts, the dashboard, workload and forecast, done the way a new user would.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/insights.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  invoke,
  launchBrowser,
  missingBackend,
  screenshot,
  startServe,
  tryInvoke,
  viewTab,
  withPage,
} from "./support.mjs";
import { themedShots } from "./shots.mjs";

const NEEDED = [
  "create_board",
  "get_board",
  "create_item",
  "set_cell",
  "list_views",
  "save_view",
  "save_baseline",
  "list_baselines",
  "baseline_variance",
];

const DAY = 86_400_000;
// Local midnights, as the front end stores timeline days.
const day = (y, m, d) => new Date(y, m - 1, d).getTime();

let serve;
let browser;
let missing = "";
const dataDir = mkdtempSync(join(tmpdir(), "velora-insights-"));

before(async () => {
  serve = await startServe({ dataDir });
  browser = await launchBrowser({ viewport: { width: 1440, height: 900 } });
  await browser.context.grantPermissions(
    ["clipboard-read", "clipboard-write"],
    {
      origin: serve.base.replace(/\/$/, ""),
    },
  );
  missing = await missingBackend(browser.context, serve, NEEDED);
});

after(async () => {
  await browser?.close();
  await serve?.stop();
  rmSync(dataDir, { recursive: true, force: true });
});

// A fresh page on the shell in the given theme; page errors fail the scenario.
async function scenario(t, name, body, theme = "velora") {
  if (missing) return t.skip(missing);
  await withPage(browser.context, `insights-${name}`, async (page, errors) => {
    await page.addInitScript(
      (th) => localStorage.setItem("velora.theme", th),
      theme,
    );
    await page.goto(serve.url);
    await page.locator(".app-shell").waitFor();
    await page.getByText("Loading your boards…").waitFor({ state: "detached" });
    await body(page);
    assert.deepEqual(errors, []);
  });
}

// A default project (Owner, Status, Timeline, Est. Hours …) with the given items in its first
// group; each item's cells are set by column title. Answers the board id and the bundle.
async function makeProject(name, items) {
  const page = await browser.context.newPage();
  try {
    await page.goto(serve.url);
    const id = await invoke(page, "create_board", { name, scaffold: true });
    let bundle = await invoke(page, "get_board", { boardId: id });
    const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
    const col = (title) => bundle.columns.find((c) => c.title === title);
    const ids = {};
    for (const [itemName, cells] of items) {
      const itemId = await invoke(page, "create_item", {
        boardId: id,
        groupId: group.id,
        parentId: null,
        name: itemName,
      });
      ids[itemName] = itemId;
      for (const [title, value] of Object.entries(cells ?? {})) {
        await invoke(page, "set_cell", {
          itemId,
          columnId: col(title).id,
          value,
        });
      }
    }
    bundle = await invoke(page, "get_board", { boardId: id });
    return { id, ids, bundle, col };
  } finally {
    await page.close();
  }
}

// Adds people: through upsert_person when the backend has it, else straight into the database.
async function addPeople(people) {
  const page = await browser.context.newPage();
  try {
    await page.goto(serve.url);
    const probe = await tryInvoke(page, "upsert_person", {});
    if (probe.ok || probe.error !== "Command upsert_person not found") {
      for (const p of people) {
        await invoke(page, "upsert_person", {
          id: p.id,
          name: p.name,
          email: "",
          color: p.color,
          tz: "Europe/London",
          capacityHours: p.capacity,
        });
      }
      return "";
    }
  } finally {
    await page.close();
  }
  const sql = people
    .map(
      (p) =>
        `INSERT INTO people(id,name,color,capacity_hours) VALUES ('${p.id}','${p.name}','${p.color}',${p.capacity});`,
    )
    .join("");
  const r = spawnSync("sqlite3", [
    join(dataDir, "velora.db"),
    `PRAGMA busy_timeout=5000;${sql}`,
  ]);
  if (r.error || r.status !== 0)
    return "no upsert_person command and no sqlite3 to add people";
  return "";
}

async function openProject(page, name) {
  await page
    .locator("nav.sidebar .sb-project", {
      has: page.locator(".sb-project-name", { hasText: name }),
    })
    .click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
}

async function addView(page, label) {
  await page.getByRole("button", { name: /Add view/ }).click();
  await page.getByRole("menuitem", { name: label }).click();
  await viewTab(page, label).waitFor();
}

// The same screen in the light theme, for looking at.
async function lightShot(page, name) {
  await page.evaluate(() =>
    document.documentElement.setAttribute("data-theme", "veloralight"),
  );
  await screenshot(page, `insights-${name}-light`);
  await page.evaluate(() =>
    document.documentElement.setAttribute("data-theme", "velora"),
  );
}

test("a captured baseline shows an item's moved dates as variance", async (t) => {
  const { ids, col } = await makeProject("Baseline Park", [
    [
      "Survey",
      {
        Timeline: { from: day(2026, 3, 2), to: day(2026, 3, 6) },
        Status: { id: 1, text: "Working on it" },
      },
    ],
    [
      "Foundations",
      { Timeline: { from: day(2026, 3, 9), to: day(2026, 3, 13) } },
    ],
    ["Handover", {}],
  ]);
  await scenario(t, "baselines", async (page) => {
    await openProject(page, "Baseline Park");
    await viewTab(page, "Baselines").click();
    await page.getByText("No baselines yet.", { exact: false }).waitFor();
    await page.getByRole("button", { name: "+ Capture baseline" }).click();
    const dialog = page.getByRole("dialog", { name: "Capture a baseline" });
    await dialog.getByRole("button", { name: "Capture" }).click();
    await page
      .locator(".toast", { hasText: 'Baseline "Baseline 1" captured' })
      .waitFor();
    await page.locator(".bl-chip", { hasText: "Baseline 1" }).waitFor();
    await page.locator(".bl-table").waitFor();
    assert.equal(await page.locator(".bl-table tbody tr").count(), 3);

    // Move Foundations three days later and Survey's status on, then look again.
    await invoke(page, "set_cell", {
      itemId: ids.Foundations,
      columnId: col("Timeline").id,
      value: { from: day(2026, 3, 12), to: day(2026, 3, 16) },
    });
    await invoke(page, "set_cell", {
      itemId: ids.Survey,
      columnId: col("Status").id,
      value: { id: 2, text: "Stuck" },
    });
    await viewTab(page, "Table").click();
    await viewTab(page, "Baselines").click();
    const row = page.locator(`.bl-table tr[data-item-id="${ids.Foundations}"]`);
    await row.waitFor();
    assert.equal(await row.locator(".bl-drift").innerText(), "+3d late");
    const figure = (label) =>
      page
        .locator(".bl-figure", { hasText: label })
        .locator(".bl-figure-value")
        .innerText();
    assert.equal(await figure("Finish moved"), "+3 days");
    assert.equal(await figure("Items later"), "1");
    assert.equal(await figure("Status changed"), "1");
    const survey = page.locator(`.bl-table tr[data-item-id="${ids.Survey}"]`);
    assert.match(await survey.innerText(), /Working on it\s*→\s*Stuck/);

    await page.getByRole("button", { name: /^Later/ }).click();
    assert.equal(await page.locator(".bl-table tbody tr").count(), 1);
    await screenshot(page, "insights-baselines-dark");
    await lightShot(page, "baselines");

    // The chip menu deletes after confirming.
    await page.getByRole("button", { name: "Baseline menu" }).click();
    await page.getByRole("menuitem", { name: "Delete baseline" }).click();
    await page
      .getByRole("alertdialog", { name: 'Delete "Baseline 1"?' })
      .getByRole("button", { name: "Delete" })
      .click();
    await page.getByText("No baselines yet.", { exact: false }).waitFor();
  });
});

test("a chart by status has bars matching the status counts", async (t) => {
  const status = (id) => ({ Status: { id } });
  const { col } = await makeProject("Chart Works", [
    ["One", status(1)],
    ["Two", status(1)],
    ["Three", status(3)],
    ["Four", status(2)],
    ["Five", status(0)],
  ]);
  await scenario(t, "chart", async (page) => {
    await openProject(page, "Chart Works");
    await addView(page, "Chart");
    await page.locator(".ch-chart").first().waitFor();
    const bars = await page
      .locator(".ch-chart .ch-bar")
      .evaluateAll((els) =>
        els.map((e) => [e.dataset.label, Number(e.dataset.value)]),
      );
    assert.deepEqual(bars, [
      ["Not Started", 1],
      ["Working on it", 2],
      ["Stuck", 1],
      ["Done", 1],
      ["On Hold", 0],
    ]);
    const table = await page
      .locator('.ch-card[data-card="status"] .ch-row')
      .evaluateAll((els) =>
        els.map((e) => [e.dataset.label, Number(e.dataset.count)]),
      );
    assert.deepEqual(table, bars);
    assert.equal(
      await page.locator(".ch-chart h3").first().innerText(),
      "Items by Status",
    );

    // The table shows the same counts in its Status cells.
    await viewTab(page, "Table").click();
    await page.locator(".vt-row").first().waitFor();
    const texts = await page
      .locator(`[data-item] .vt-cell[data-col="${col("Status").id}"]`)
      .evaluateAll((els) => els.map((e) => e.innerText.trim()));
    assert.equal(texts.length, 5);
    for (const [label, value] of bars)
      assert.equal(texts.filter((x) => x === label).length, value, label);
    await viewTab(page, "Chart").click();
    await page.locator(".ch-chart").first().waitFor();

    // Configure: a donut of the same counts, saved with the view.
    await page.getByRole("button", { name: "Configure" }).click();
    await screenshot(page, "insights-chart-configure");
    await page.getByLabel("Chart type").selectOption("donut");
    await page.getByRole("button", { name: "Done", exact: true }).click();
    await page.locator('.ch-chart[data-kind="donut"]').waitFor();
    await screenshot(page, "insights-chart-dark");
    await lightShot(page, "chart");
    await page.reload();
    await openProject(page, "Chart Works");
    await viewTab(page, "Chart").click();
    await page.locator('.ch-chart[data-kind="donut"]').waitFor();
  });
});

test("the dashboard shows the board's figures and keeps its card layout", async (t) => {
  const now = new Date();
  const past =
    day(now.getFullYear(), now.getMonth() + 1, now.getDate()) - 5 * DAY;
  await makeProject("Dash Board", [
    [
      "Late one",
      {
        Status: { id: 1 },
        Timeline: { from: past - DAY, to: past },
        "Est. Hours": 6,
      },
    ],
    ["Finished", { Status: { id: 3 }, "Est. Hours": 4 }],
    ["Open", { "Est. Hours": 2 }],
  ]);
  await scenario(t, "dashboard", async (page) => {
    await openProject(page, "Dash Board");
    await viewTab(page, "Dashboard").click();
    const figure = (label) =>
      page
        .locator(".db-figure", { hasText: label })
        .locator(".db-figure-value")
        .innerText();
    await page.locator(".db-figures").waitFor();
    assert.deepEqual(
      [
        await figure("Items"),
        await figure("Complete"),
        await figure("Overdue"),
        await figure("Hours left"),
      ],
      ["3", "33%", "1", "8h"],
    );
    await page.getByRole("button", { name: "Show extra cards" }).click();
    await page.locator('.db-extra[data-card="completion"]').waitFor();
    await page.getByRole("button", { name: "⚙ Customise" }).click();
    await page.getByRole("checkbox", { name: /Items per group/ }).check();
    await page.getByRole("button", { name: "Done", exact: true }).click();
    await page.locator('.db-extra[data-card="groups"]').waitFor();
    await screenshot(page, "insights-dashboard-dark");
    await lightShot(page, "dashboard");
  });
});

test("the workload view shows a person over-allocated", async (t) => {
  const why = missing
    ? ""
    : await addPeople([
        { id: "p-ann", name: "Ann Example", color: "#5B54C9", capacity: 40 },
        { id: "p-bo", name: "Bo Tester", color: "#368151", capacity: 40 },
      ]);
  if (why) return t.skip(why);
  const owner = (id) => ({ ids: [id] });
  // Ann has 60 hours this week (the week the view shows) and a second job in it; Bo has 10.
  const now = new Date();
  const back = (now.getDay() + 6) % 7;
  const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
  const weekday = (n) => day(monday.getFullYear(), monday.getMonth() + 1, monday.getDate() + n);
  await makeProject("Load Test", [
    [
      "Design",
      {
        Owner: owner("p-ann"),
        Timeline: { from: weekday(0), to: weekday(4) },
        "Est. Hours": 45,
      },
    ],
    [
      "Review",
      {
        Owner: owner("p-ann"),
        Timeline: { from: weekday(3), to: weekday(3) },
        "Est. Hours": 15,
      },
    ],
    [
      "Test",
      {
        Owner: owner("p-bo"),
        Timeline: { from: weekday(0), to: weekday(1) },
        "Est. Hours": 10,
      },
    ],
  ]);
  await scenario(t, "workload", async (page) => {
    await openProject(page, "Load Test");
    await viewTab(page, "Workload").click();
    const ann = page.locator('.wl-card[data-person-id="p-ann"]');
    await ann.waitFor();
    assert.equal(await ann.locator(".wl-pct").innerText(), "150%");
    assert.match(await ann.locator(".wl-pct").getAttribute("class"), /over/);
    assert.equal(
      await page.locator(".wl-card").first().getAttribute("data-person-id"),
      "p-ann",
    );
    const over = page.locator('[data-check="over"]');
    assert.match(
      await over.locator(".wl-chip").innerText(),
      /^1 over-allocated week/,
    );
    const week = over.locator(".wl-week");
    assert.equal(await week.count(), 1);
    const dm = (d) => `${d.getDate()} ${d.toLocaleString("en-GB", { month: "short" })}`;
    const sunday = new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + 6);
    assert.match(
      await week.innerText(),
      new RegExp(`${dm(monday)} → ${dm(sunday)}[\\s\\S]*Ann Example[\\s\\S]*60h / 40h \\+20h`),
    );
    assert.match(
      await page.locator('[data-check="double"]').innerText(),
      /1 overlap\(s\) · 1 person[\s\S]*Design overlaps Review/,
    );
    await screenshot(page, "insights-workload-dark");
    await lightShot(page, "workload");

    // The edit dialog opens with the person's values; cancelling leaves them.
    await ann.getByRole("button", { name: "✎ Edit" }).click();
    const dialog = page.getByRole("dialog", { name: "Edit person" });
    assert.equal(
      await dialog.getByLabel("Full name").inputValue(),
      "Ann Example",
    );
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
  });
});

test("the forecast copies as formula-safe CSV", async (t) => {
  await makeProject("Forecast Co", [
    [
      "Build",
      {
        Timeline: { from: day(2026, 3, 2), to: day(2026, 3, 13) },
        "Est. Hours": 75,
      },
    ],
    [
      "Ship",
      {
        Timeline: { from: day(2026, 4, 6), to: day(2026, 4, 10) },
        "Est. Hours": 30,
        Status: { id: 3 },
      },
    ],
  ]);
  await scenario(t, "forecast", async (page) => {
    await openProject(page, "Forecast Co");
    await addView(page, "Forecast");
    await page.locator(".fc-table").waitFor();
    await page.getByRole("button", { name: "Copy as CSV" }).click();
    await page.getByRole("button", { name: "Copied ✓" }).waitFor();
    const csv = await page.evaluate(() => navigator.clipboard.readText());
    assert.deepEqual(csv.split("\n"), [
      '"Person","Available","Mar 2026"',
      '"Unassigned","1","0.45"',
      '"People needed","1","0.45"',
    ]);
    await screenshot(page, "insights-forecast-dark");
    await lightShot(page, "forecast");
    // With done work included, April appears.
    await page.getByLabel("Remaining work only").uncheck();
    await page.locator(".fc-table th", { hasText: "Apr 2026" }).waitFor();
    await themedShots(page, "forecast-months", page.locator(".fc-table"));
  });
});
