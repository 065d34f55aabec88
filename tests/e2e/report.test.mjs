// Browser test of the project report: the branding tab, then a report with every section built
// from a project whose name holds markup, printed through the print frame and stored among the
// project's files, against velora-serve in headless Chromium in the dark and the light theme.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/report.test.mjs
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  appScenario,
  createProject,
  invoke,
  screenshot,
  serveAndBrowser,
} from "./support.mjs";

const NEEDED = [
  "audit_log",
  "list_baselines",
  "baseline_variance",
  "save_baseline",
  "list_raid",
  "upsert_raid",
  "cost_rollup",
  "set_board_budget",
  "log_time",
  "add_update",
  "update_counts",
  "list_updates",
  "save_document",
];

const NAME = `<b>Alpha</b> & <img src=x onerror="window.__pwned=1">`;
const ESCAPED =
  "&lt;b&gt;Alpha&lt;/b&gt; &amp; &lt;img src=x onerror=&quot;window.__pwned=1&quot;&gt;";
const DAY = 86_400_000;
// A wide logo: stored scaled down to 480 px wide as a PNG.
const SVG = Buffer.from(
  '<svg xmlns="http://www.w3.org/2000/svg" width="960" height="240">' +
    '<rect width="960" height="240" fill="#aa3355"/>' +
    '<text x="40" y="160" font-size="120" fill="#fff">ACME</text></svg>',
);

let project;

const env = serveAndBrowser({
  viewport: { width: 1360, height: 900 },
  needed: NEEDED,
  dataFolder: "velora-report-",
  prepare: async () => {
    project = await seed();
  },
});

// Tasks with statuses and dates (one late, one milestone), a baseline taken before a slip,
// an open and a closed RAID entry, a budget with logged time and an item update.
async function seed() {
  const { id, bundle } = await createProject(
    env.browser.context,
    env.serve,
    NAME,
    ["Design", "Build", "Launch"],
  );
  const page = await env.browser.context.newPage();
  try {
    await page.goto(env.serve.url);
    const status = bundle.columns.find((c) => c.type === "status");
    const timeline = bundle.columns.find((c) => c.type === "timeline");
    assert.ok(
      status && timeline,
      "the default project has status and timeline columns",
    );
    const label = (re) =>
      status.settings.labels.find((l) => re.test(l.text)).id;
    const byName = (n) =>
      bundle.items.find((i) => i.name === n && !i.parent_id);
    const now = Date.now();
    const plan = [
      ["Design", label(/done/i), now - 20 * DAY, now - 10 * DAY, {}],
      [
        "Build",
        label(/working/i),
        now - 9 * DAY,
        now - 2 * DAY,
        { critical: true },
      ],
      [
        "Launch",
        label(/stuck/i),
        now + 30 * DAY,
        now + 30 * DAY,
        { milestone: true },
      ],
    ];
    for (const [name, st, from, to, marks] of plan) {
      const itemId = byName(name).id;
      await invoke(page, "set_cell", {
        itemId,
        columnId: status.id,
        value: { id: st },
        boardId: id,
      });
      await invoke(page, "set_cell", {
        itemId,
        columnId: timeline.id,
        value: { from, to, ...marks },
        boardId: id,
      });
    }
    await invoke(page, "save_baseline", {
      boardId: id,
      name: "Kick-off",
      note: "",
    });
    const build = byName("Build").id;
    await invoke(page, "set_cell", {
      itemId: build,
      columnId: timeline.id,
      value: { from: now - 9 * DAY, to: now - DAY, critical: true },
      boardId: id,
    });
    await invoke(page, "upsert_raid", {
      boardId: id,
      kind: "risk",
      title: "Supplier <late>",
      owner: "Sam",
      impact: 5,
      likelihood: 4,
      status: "open",
      mitigation: "Second source",
    });
    await invoke(page, "upsert_raid", {
      boardId: id,
      kind: "issue",
      title: "Old",
      status: "closed",
    });
    await invoke(page, "set_board_budget", {
      boardId: id,
      budget: 5000,
      currency: "£",
    });
    await invoke(page, "log_time", { itemId: build, seconds: 5400, note: "" });
    // Update bodies are rich text: markup in them is never carried into the report.
    await invoke(page, "add_update", {
      itemId: build,
      body: '<p>Waiting on &lt;parts&gt;<img src=x onerror="window.__pwned=1"></p>',
    });
    return { id };
  } finally {
    await page.close();
  }
}

// No page of the report may run what the project's name holds.
const scenario = (t, name, theme, body) =>
  appScenario(
    t,
    env,
    `report-${name}`,
    async (page) => {
      await body(page);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
    },
    { theme },
  );

// The report dialog from the project's context menu, once its figures are up to date.
async function openReportDialog(page) {
  await page
    .locator("nav.sidebar .sb-project", { hasText: "Alpha" })
    .first()
    .click({ button: "right" });
  await page.getByRole("menuitem", { name: /Export to PDF/ }).click();
  const dlg = page.getByRole("dialog", { name: "Export project plan" });
  await dlg.waitFor();
  await dlg.getByText("Up to date").waitFor();
  return dlg;
}

const status = (page) => page.locator(".rp-branding .rp-message");

function storedReports() {
  const out = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir)) {
      const p = join(dir, e);
      if (statSync(p).isDirectory()) walk(p);
      else if (/ report \d{4}-\d{2}-\d{2} \d{4}\.html$/.test(e)) out.push(p);
    }
  };
  walk(join(env.dataDir, "files"));
  return out;
}

test("the branding tab keeps company, client, logo and accent", async (t) => {
  await scenario(t, "branding", "veloralight", async (page) => {
    await page.evaluate(() =>
      window.dispatchEvent(
        new CustomEvent("velora:open-settings", { detail: { tab: "report" } }),
      ),
    );
    await page.getByRole("tab", { name: "Reports" }).click();
    await page.getByLabel("Company name").fill("Acme <Ltd>");
    await page.getByLabel("Prepared for").fill("Finance");
    await status(page).getByText("Saved automatically").waitFor();
    await page.getByLabel("Report logo").setInputFiles({
      name: "notes.txt",
      mimeType: "text/plain",
      buffer: Buffer.from("hello"),
    });
    await status(page)
      .getByText("Choose an image file (PNG, JPG or SVG).")
      .waitFor();
    await page.getByLabel("Report logo").setInputFiles({
      name: "logo.svg",
      mimeType: "image/svg+xml",
      buffer: SVG,
    });
    await status(page).getByText("Logo saved for reports.").waitFor();
    await page.locator(".rp-logo img").waitFor();
    await screenshot(page, "report-branding-light");
    const stored = await page.evaluate(() =>
      JSON.parse(localStorage.getItem("velora.report.branding")),
    );
    assert.equal(stored.company, "Acme <Ltd>");
    assert.equal(stored.client, "Finance");
    assert.match(stored.logo, /^data:image\/png;base64,/);
    const size = await page.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, stored.logo);
    assert.deepEqual(size, [480, 120]);
    assert.equal(stored.accent, "#3B6EF3");
  });
});

test("a report with every section is printed and stored among the project's files", async (t) => {
  await scenario(t, "every-section", "velora", async (page) => {
    await page.evaluate(
      (logo) =>
        localStorage.setItem(
          "velora.report.branding",
          JSON.stringify({
            company: "Acme <Ltd>",
            client: "Finance",
            accent: "#aa3355",
            logo,
          }),
        ),
      `data:image/svg+xml;base64,${SVG.toString("base64")}`,
    );
    const dlg = await openReportDialog(page);
    await dlg.getByLabel(/Notes & updates/).check();
    await dlg.getByLabel(/Activity log/).check();
    await dlg.getByText("Up to date").waitFor();

    const preview = page.frameLocator(".rp-frame");
    await preview.getByText("Activity log").first().waitFor();
    // The name holding markup is text in the preview, never an element.
    assert.equal(await preview.locator("h1").textContent(), NAME);
    assert.equal(await preview.locator("img[src=x]").count(), 0);
    assert.equal(await preview.locator("script").count(), 0);
    await screenshot(page, "report-dialog-dark");

    await dlg.getByRole("button", { name: "Create PDF" }).click();
    await page
      .locator(".toast", {
        hasText: "Print dialog opened — a copy is saved in Files",
      })
      .waitFor();
    await dlg.waitFor({ state: "detached" });
    assert.equal(await page.locator("#velora-print-frame").count(), 1);

    const files = storedReports();
    assert.equal(files.length, 1, `one stored report: ${files}`);
    const html = readFileSync(files[0], "utf8");
    for (const title of [
      "Contents",
      "Executive summary",
      "Project timeline",
      "Key milestones",
      "Workstream progress",
      "Detailed task register",
      "Risks, assumptions, issues &amp; dependencies",
      "Baseline variance",
      "Budget &amp; cost",
      "Notes &amp; updates",
      "Activity log",
    ]) {
      assert.ok(html.includes(`${title}</h2>`), `the stored copy has ${title}`);
    }
    assert.ok(html.includes(`<h1>${ESCAPED}</h1>`));
    assert.ok(!html.includes(NAME));
    assert.ok(html.includes("Acme &lt;Ltd&gt;"));
    assert.ok(
      html.includes('<img class="logo" src="data:image/svg+xml;base64,'),
    );
    assert.ok(html.includes("Supplier &lt;late&gt;"));
    assert.ok(html.includes("Waiting on &lt;parts&gt;"));
    assert.ok(html.includes("Compared against baseline <b>Kick-off</b>"));
    assert.ok(html.includes("£5,000.00"));
    assert.ok(!html.includes(">Old<"), "closed RAID entries stay out");

    // The stored copy as a reader sees it, kept beside the other screenshots.
    const copy = await env.browser.context.newPage();
    await copy.setContent(html);
    await screenshot(copy, "report-stored-copy");
    await copy.close();

    const saved = await page.evaluate(() =>
      JSON.parse(localStorage.getItem("velora.reports.v1")),
    );
    assert.equal(saved.length, 1);
    assert.equal(saved[0].boardId, project.id);
    assert.equal(saved[0].kind, "Project report");
    assert.equal(saved[0].title, `${NAME} report`);
    assert.ok(files[0].endsWith(saved[0].file.rel.split("/").pop()));
  });
});

test("cancelling the dialog prints and stores nothing", async (t) => {
  await scenario(t, "cancel", "veloralight", async (page) => {
    const before = storedReports().length;
    const dlg = await openReportDialog(page);
    await screenshot(page, "report-dialog-light");
    await page.keyboard.press("Escape");
    await dlg.waitFor({ state: "detached" });
    assert.equal(await page.locator("#velora-print-frame").count(), 0);
    assert.equal(storedReports().length, before);
  });
});
