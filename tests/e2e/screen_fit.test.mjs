// Screens that must not cut, hide or blur what they show: table heads and footers, cell buttons
// and the add-column list in a dark theme, calendar pills' contrast, the report's task register
// on paper, the project header's height, emoji initials, the timeline header, Home's notes card,
// chart axes, the status picker and a stored theme that no longer exists.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/screen_fit.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

process.env.TZ = "UTC";

const { invoke, ready, serveAndBrowser, withPage } =
  await import("./support.mjs");
const { themedShots } = await import("./shots.mjs");
const { openOn, scaffoldProject } = await import("./projects.mjs");

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  needed: ["create_board", "create_column", "upsert_person", "note_save"],
});

const DAY = 86_400_000;

const project = scaffoldProject;

const open = openOn;

const setTheme = (page, theme) =>
  page.evaluate(
    (th) => document.documentElement.setAttribute("data-theme", th),
    theme,
  );

// Texts of the elements whose content runs past their box.
const clipped = (locator) =>
  locator.evaluateAll((els) =>
    els
      .filter((e) => e.scrollWidth > e.clientWidth + 1)
      .map((e) => e.getAttribute("title") || e.textContent),
  );

// WCAG contrast of an element's text against its own background, with its opacity and its
// parents' folded into the text colour.
const CONTRAST = `(el, bgEl) => {
  const rgba = (s) => (s.match(/[\\d.]+/g) || []).map(Number);
  const lum = ([r, g, b]) => {
    const f = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const bg = rgba(getComputedStyle(bgEl).backgroundColor);
  const fg = rgba(getComputedStyle(el).color);
  let a = fg.length > 3 ? fg[3] : 1;
  for (let e = el; e && e !== bgEl.parentElement; e = e.parentElement)
    a *= Number(getComputedStyle(e).opacity);
  const mixed = fg.slice(0, 3).map((c, i) => c * a + bg[i] * (1 - a));
  const [x, y] = [lum(mixed), lum(bg)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}`;

const overlaps = (a, b) =>
  a.x < b.x + b.width &&
  b.x < a.x + a.width &&
  a.y < b.y + b.height &&
  b.y < a.y + a.height;

test("the table shows every column head and footer whole; its buttons take a dark theme", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-table", async (page, errors) => {
    await page.goto(env.serve.url);
    const p = await project(page, "Harbour works");
    await p.column("Budget", "number", { agg: "sum", unit: "£" });
    await p.column("Phase", "dropdown", { options: ["Design", "Build"] });
    const dana = await invoke(page, "upsert_person", {
      name: "Dana Day",
      boardId: p.boardId,
    });
    await p.item("Piling", {
      Budget: 12500,
      "Est. Hours": 12,
      Owner: { ids: [dana] },
      Priority: { id: p.label("Priority", "High").id, text: "High" },
    });
    await p.item("Decking", { Budget: 12500, Phase: { selected: "Build" } });
    await open(page, p.boardId, "table");
    await setTheme(page, "velora");
    const heads = page.locator(".vt-head .vt-hcell[data-col] .vt-htitle");
    await heads.first().waitFor();
    await page.locator(".vt-foot", { hasText: "SUM" }).first().waitFor();

    // Every head names its column; every footer shows its whole total.
    assert.deepEqual(await clipped(heads), []);
    assert.deepEqual(
      await clipped(page.locator(".vt-foot").first().locator(".vt-cell")),
      [],
    );
    const budget = page
      .locator(".vt-foot")
      .first()
      .locator(`.vt-cell[data-col="${p.col("Budget").id}"]`);
    assert.match(await budget.textContent(), /^SUM £25,000/);
    await themedShots(page, "fit-table-heads", heads.first());

    // Buttons drawn in cells and the add-column list: no grey browser face in a dark theme,
    // and text that reads on what is behind it.
    const styled = (locator, against) =>
      locator.evaluateAll(
        (els, [contrast, sel]) => {
          const ratio = eval(contrast);
          return els.map((e) => ({
            text: e.textContent.trim(),
            background: getComputedStyle(e).backgroundColor,
            contrast:
              Math.round(ratio(e, e.closest(sel) ?? document.body) * 10) / 10,
          }));
        },
        [CONTRAST, against],
      );
    const cases = [
      [
        "dropdown cell",
        page.locator(".vx-dropdown").first(),
        ".vt-row, .vt-section, body",
      ],
      [
        "files cell",
        page.locator(".vx-files > button").first(),
        ".vt-row, .vt-section, body",
      ],
    ];
    await page.getByRole("button", { name: "Add column" }).click();
    const menu = page.locator(".vx-menu");
    await menu
      .getByText("Search column types")
      .or(menu.getByPlaceholder("Search column types…"))
      .first()
      .waitFor();
    cases.push(["add-column list", menu.locator("button").first(), ".vx-menu"]);
    for (const [name, locator, against] of cases) {
      const [got] = await styled(locator, against);
      assert.ok(got, `${name} is on screen`);
      assert.match(
        got.background,
        /^rgba\(0, 0, 0, 0\)$|^transparent$/,
        `${name} "${got.text}" has no button face of its own`,
      );
      assert.ok(got.contrast >= 4.5, `${name} text contrast ${got.contrast}`);
    }
    await themedShots(page, "fit-add-column", menu);
    await page.keyboard.press("Escape");
    assert.deepEqual(errors, []);
  });
});

test("a status picked from the list closes the list", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-status", async (page, errors) => {
    await page.goto(env.serve.url);
    const p = await project(page, "Picker");
    const id = await p.item("Survey");
    await open(page, p.boardId, "table");
    const cell = page.locator(
      `[data-item="${id}"] [data-col="${p.col("Status").id}"] .vx-label-cell`,
    );
    await cell.click();
    const list = page.locator(".vx-popup");
    await list.getByText("Done", { exact: true }).click();
    await list.waitFor({ state: "detached" });
    await cell.getByText("Done").waitFor();
    await themedShots(page, "fit-status-picked", cell);
    assert.deepEqual(errors, []);
  });
});

test("calendar pills read at 4.5:1 in a dark and a light theme", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-calendar", async (page, errors) => {
    await page.goto(env.serve.url);
    const p = await project(page, "Calendar");
    const today = new Date();
    const noon = Date.UTC(
      today.getUTCFullYear(),
      today.getUTCMonth(),
      today.getUTCDate(),
      12,
    );
    const labels = p.col("Status").settings.labels;
    for (const [i, l] of labels.entries())
      await p.item(`Task ${l.text}`, {
        Status: { id: l.id, text: l.text },
        "Due Date": { date: noon + (i % 2) * DAY },
      });
    await p.item("Task without status", { "Due Date": { date: noon } });
    await open(page, p.boardId, "calendar");
    const pills = page.locator(".cal-pill");
    await pills.first().waitFor();
    for (const theme of ["velora", "veloralight"]) {
      await setTheme(page, theme);
      const low = await pills.evaluateAll((els, contrast) => {
        const ratio = eval(contrast);
        return els
          .map((e) => [
            e.textContent,
            Math.round(ratio(e.querySelector("b") ?? e, e) * 10) / 10,
          ])
          .filter(([, r]) => r < 4.5);
      }, CONTRAST);
      assert.deepEqual(low, [], `pills under 4.5:1 in ${theme}`);
    }
    await themedShots(page, "fit-calendar", pills.first());
    assert.deepEqual(errors, []);
  });
});

test("the report's task register keeps pills whole and headers apart on paper", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-report", async (page, errors) => {
    await page.goto(env.serve.url);
    const p = await project(page, "Register");
    const status = (text) => ({ id: p.label("Status", text).id, text });
    const priority = (text) => ({ id: p.label("Priority", text).id, text });
    await p.item("Groundworks and drainage", {
      Status: status("Working on it"),
      Priority: priority("Critical"),
      "Est. Hours": 40,
      Rate: 55,
    });
    await p.item("Survey", {
      Status: status("Not Started"),
      Priority: priority("Medium"),
    });
    await p.item("Permits", { Status: status("On Hold") });
    await page.reload();
    await ready(page);
    await page
      .locator("nav.sidebar .sb-project", { hasText: "Register" })
      .first()
      .click({ button: "right" });
    await page.getByRole("menuitem", { name: /Export to PDF/ }).click();
    const dlg = page.getByRole("dialog", { name: "Export project plan" });
    await dlg.getByText("Up to date").waitFor();
    const frame = page.frameLocator(".rp-frame");
    await frame.locator("table.register").first().waitFor();
    const html = await page
      .locator(".rp-frame")
      .evaluate((f) => f.contentDocument.documentElement.outerHTML);
    await page.keyboard.press("Escape");

    // The printable width of A4 with the report's margins, upright and on its side.
    const paper = await env.browser.context.newPage();
    try {
      for (const [orientation, width] of [
        ["portrait", 703],
        ["landscape", 1032],
      ]) {
        await paper.setViewportSize({ width, height: 1000 });
        await paper.emulateMedia({ media: "print" });
        await paper.setContent(html);
        const found = await paper.evaluate(() => {
          const broken = [];
          for (const chip of document.querySelectorAll(".register .chip")) {
            const cell = chip.closest("td").getBoundingClientRect();
            const box = chip.getBoundingClientRect();
            const line = parseFloat(getComputedStyle(chip).fontSize) * 2;
            if (
              box.height > line ||
              box.right > cell.right + 0.5 ||
              chip.scrollWidth > chip.clientWidth
            )
              broken.push(chip.textContent);
          }
          const crowded = [];
          for (const th of document.querySelectorAll(".register th"))
            if (th.scrollWidth > th.clientWidth + 1)
              crowded.push(th.textContent);
          return {
            chips: document.querySelectorAll(".register .chip").length,
            broken,
            crowded,
          };
        });
        assert.ok(
          found.chips >= 5,
          `${orientation}: the register shows its pills`,
        );
        assert.deepEqual(
          found.broken,
          [],
          `${orientation}: pills cut or broken`,
        );
        assert.deepEqual(
          found.crowded,
          [],
          `${orientation}: headers running into the next`,
        );
        await paper.locator("table.register").first().scrollIntoViewIfNeeded();
        await paper.screenshot({
          path: `${process.env.VELORA_BUILD_DIR ?? "build"}/e2e-shots/fit-report-register-${orientation}.png`,
        });
      }
    } finally {
      await paper.close();
    }
    assert.deepEqual(errors, []);
  });
});

test("the cover and header keep to a fifth of a 1024x700 window and fold as the view scrolls", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-header", async (page, errors) => {
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.goto(env.serve.url);
    const p = await project(page, "Riverside housing scheme");
    for (let i = 1; i <= 40; i++) await p.item(`Plot ${i}`);
    await open(page, p.boardId, "table");
    const band = page.locator(".cv-band");
    await band.waitFor();
    const box = async (sel) => page.locator(sel).first().boundingBox();
    const [cover, ph, tabs] = [
      await box(".cv-band"),
      await box(".ph"),
      await box(".vtb-bar"),
    ];
    const taken = ph.y + ph.height - cover.y;
    assert.ok(taken <= 140, `cover and header take ${taken} of 700 px`);
    assert.ok(
      tabs.y >= ph.y + ph.height - 1,
      "the view tabs follow the header",
    );
    const actions = await box(".ph-actions");
    assert.ok(actions.y < ph.y + 20, "the actions share the name's line");
    await themedShots(page, "fit-header");

    const before = (await box(".header-bar")).height;
    await page.locator(".vt-row").nth(5).hover();
    await page.mouse.wheel(0, 600);
    await page.waitForFunction(
      () =>
        document
          .querySelector(".header-bar.folded .cv-band")
          ?.getBoundingClientRect().height === 0,
    );
    const after = (await box(".header-bar")).height;
    assert.ok(
      after <= before - 60,
      `the header folds from ${before} to ${after}`,
    );
    await themedShots(page, "fit-header-folded");
    assert.deepEqual(errors, []);
  });
});

test("initials and a project's letter keep a leading emoji whole", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-initials", async (page, errors) => {
    await page.goto(env.serve.url);
    const p = await project(page, "🎯 Goals");
    const crew = await invoke(page, "upsert_person", {
      name: "🚀 Rocket Crew",
      boardId: p.boardId,
    });
    await p.item("Launch", { Owner: { ids: [crew] } });
    await page.evaluate(() =>
      localStorage.setItem(
        "velora.home-widgets.v10b",
        JSON.stringify({ projects: true }),
      ),
    );
    await open(page, p.boardId, "table");
    await page.evaluate(() => window.__VELORA_SHELL__.setView("home"));
    const tile = page.locator(`.hc-project[data-project="${p.boardId}"]`);
    await tile.locator(".hc-initials").first().waitFor();
    assert.deepEqual(await tile.locator(".hc-initials").allTextContents(), [
      "🚀R",
    ]);
    assert.equal(
      await page
        .locator("nav.sidebar .sb-project", { hasText: "Goals" })
        .locator(".sb-avatar")
        .textContent(),
      "🎯",
    );
    await themedShots(page, "fit-initials-home", tile);
    await open(page, p.boardId, "table");
    // The avatar in the table's people cell.
    const avatar = page.locator(".vx-people-cell .vx-avatar").first();
    await avatar.waitFor();
    assert.equal(await avatar.textContent(), "🚀R");
    assert.deepEqual(errors, []);
  });
});

test("the timeline header names months in the day zoom and keeps Today clear of its labels", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-timeline", async (page, errors) => {
    // A Wednesday mid-morning: the day zoom's month label on the Monday before ends a few pixels
    // short of the Today badge, so only the label's true width keeps the two apart.
    const now = new Date(2026, 11, 16, 10, 30).getTime();
    await page.clock.install({ time: now });
    await page.goto(env.serve.url);
    const p = await project(page, "Timeline");
    await p.item("Foundations", {
      Timeline: { from: now - 10 * DAY, to: now + 3 * DAY },
    });
    await p.item("Frame", {
      Timeline: { from: now + 4 * DAY, to: now + 40 * DAY },
    });
    await open(page, p.boardId, "timeline");
    const head = page.locator("svg.tl-header");
    await head.waitFor();
    for (const zoom of ["Day", "Week", "Month"]) {
      await page.getByRole("button", { name: zoom, exact: true }).click();
      await page.locator(".tl-today-badge").waitFor();
      const badge = await page.locator(".tl-today-badge rect").boundingBox();
      const labels = await head
        .locator(".tl-ticklabel, .tl-monthlabel")
        .evaluateAll((els) =>
          els.map((e) => {
            const r = e.getBoundingClientRect();
            return {
              text: e.textContent,
              x: r.x,
              y: r.y,
              width: r.width,
              height: r.height,
            };
          }),
        );
      const covered = labels
        .filter((l) => overlaps(l, badge))
        .map((l) => l.text);
      assert.deepEqual(covered, [], `${zoom}: labels under the Today badge`);
      if (zoom === "Day") {
        // A month name shows within the part of the chart in view, wherever it is scrolled.
        const view = await page.locator(".tl-scroll").boundingBox();
        const months = labels.filter(
          (l) =>
            /^[A-Z][a-z]{2} \d{4}$/.test(l.text) &&
            l.x >= view.x &&
            l.x + l.width <= view.x + view.width,
        );
        assert.ok(months.length >= 1, "the day zoom names its month in view");
        await themedShots(page, "fit-timeline-day", head);
      }
    }
    assert.deepEqual(errors, []);
  });
});

test("Home's notes card keeps a long note title inside the card", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-notes", async (page, errors) => {
    await page.goto(env.serve.url);
    const title = "Stakeholder" + "engagement".repeat(8);
    await invoke(page, "note_save", {
      note: {
        title,
        body: "Call the council about the " + "hoarding".repeat(12),
      },
    });
    await page.evaluate(() =>
      localStorage.setItem(
        "velora.home-widgets.v10b",
        JSON.stringify({ notes: true }),
      ),
    );
    await page.reload();
    await ready(page);
    await page.evaluate(() => window.__VELORA_SHELL__.setView("home"));
    const card = page.locator('.hg-card[data-widget="notes"]');
    const name = card.locator(".hc-note .hc-row-name").first();
    await name.waitFor();
    for (const size of [
      { width: 1280, height: 800 },
      { width: 1024, height: 700 },
    ]) {
      await page.setViewportSize(size);
      const c = await card.boundingBox();
      for (const sel of [".hc-note .hc-row-name", ".hc-note .hc-dim"]) {
        const b = await card.locator(sel).first().boundingBox();
        assert.ok(
          b.x >= c.x && b.x + b.width <= c.x + c.width + 0.5,
          `${sel} at ${size.width}: ${b.x}+${b.width} outside ${c.x}+${c.width}`,
        );
      }
    }
    await themedShots(page, "fit-notes-home", card);
    assert.deepEqual(errors, []);
  });
});

test("a chart counting items ticks its axis at whole numbers", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-chart", async (page, errors) => {
    await page.goto(env.serve.url);
    const p = await project(page, "Counts");
    const done = { id: p.label("Status", "Done").id, text: "Done" };
    for (const name of ["A", "B", "C"]) await p.item(name, { Status: done });
    await p.item("D", {
      Status: { id: p.label("Status", "Stuck").id, text: "Stuck" },
    });
    await open(page, p.boardId, "chart");
    const ticks = page.locator(".ch-svg .ch-axis text");
    await ticks.first().waitFor();
    const values = await ticks.allTextContents();
    assert.ok(values.length >= 2);
    assert.deepEqual(
      values.filter((v) => !/^\d+$/.test(v)),
      [],
      `axis ticks ${values.join(", ")}`,
    );
    assert.equal(values.at(-1), "3");
    await themedShots(page, "fit-chart", page.locator(".ch-svg").first());
    assert.deepEqual(errors, []);
  });
});

test("a stored theme this build does not know falls back to the default", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "fit-theme", async (page, errors) => {
    await page.goto(env.serve.url);
    for (const stored of ["aurora", "Velora", "<b>"]) {
      await page.evaluate(
        (th) => localStorage.setItem("velora.theme", th),
        stored,
      );
      await page.reload();
      await ready(page);
      const shown = await page.evaluate(() => ({
        theme: document.documentElement.getAttribute("data-theme"),
        bg: getComputedStyle(document.body).backgroundColor,
        sidebar: getComputedStyle(document.querySelector("nav.sidebar"))
          .backgroundColor,
      }));
      assert.deepEqual(
        shown,
        { theme: "velora", bg: "rgb(12, 18, 27)", sidebar: "rgb(9, 16, 26)" },
        `stored "${stored}"`,
      );
    }
    await page.evaluate(() =>
      localStorage.setItem("velora.theme", "veloralight"),
    );
    await page.reload();
    await ready(page);
    assert.equal(
      await page.evaluate(() =>
        document.documentElement.getAttribute("data-theme"),
      ),
      "veloralight",
    );
    assert.deepEqual(errors, []);
  });
});
