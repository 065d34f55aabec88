// Browser test of what a new user meets first in the project screens: pop-ups, adding items,
// editing cells, the shortcuts, long names, icons and counts, against velora-serve in
// headless Chromium at 1280x860 on a fresh data folder.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/new_user.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  createProject,
  eventually,
  frames,
  invoke,
  screenshot,
  serveAndBrowser,
  settled,
  viewTab,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "list_boards",
  "create_board",
  "get_board",
  "create_item",
  "create_group",
  "create_column",
  "update_column",
  "set_cell",
  "list_views",
  "save_view",
];

const env = serveAndBrowser({
  needed: NEEDED,
});

// A fresh page on the shell in the given theme; page errors fail the scenario.
async function scenario(t, name, body, { theme = "velora" } = {}) {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    `new_user-${name}`,
    async (page, errors) => {
      await page.addInitScript((th) => {
        if (!sessionStorage.getItem("theme-set")) {
          localStorage.setItem("velora.theme", th);
          sessionStorage.setItem("theme-set", "1");
        }
      }, theme);
      await page.goto(env.serve.url);
      await page.locator(".app-shell").waitFor();
      await page
        .getByText("Loading your boards…")
        .waitFor({ state: "detached" });
      await body(page);
      assert.deepEqual(errors, []);
    },
  );
}

// A default project (every standard column, three groups) with items in its first group.
const makeProject = (name, items = []) =>
  createProject(env.browser.context, env.serve, name, items);

const board = (page, id) => invoke(page, "get_board", { boardId: id });
const colId = (bundle, title) =>
  bundle.columns.find((c) => c.title === title).id;

const sidebarRow = (page, name) =>
  page.locator("nav.sidebar .sb-project", {
    has: page.locator(".sb-project-name", { hasText: name }),
  });
const row = (page, name) =>
  page.locator(".vt-row", {
    has: page.locator(".vt-itemname", { hasText: new RegExp(`^${name}$`) }),
  });
const cell = (page, item, columnId) =>
  row(page, item).locator(`.vt-cell[data-col="${columnId}"]`);
const section = (page, title) =>
  page.locator(".vt-section", {
    has: page.locator(".vt-stitle", { hasText: title }),
  });

async function openTable(page, name) {
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
  await viewTab(page, "Table").click();
  await page.locator('main.content[data-view="table"] .vt-root').waitFor();
}

async function itemNames(page, boardId) {
  const b = await board(page, boardId);
  return b.items
    .filter((i) => !i.deleted_at)
    .map((i) => i.name)
    .sort();
}

// ---- 1: every pop-up sits on a panel of its own

// The surface of a floating element: its own background, border and shadow.
async function surfaceOf(locator) {
  return locator.evaluate((el) => {
    const cs = getComputedStyle(el);
    const probe = document.createElement("div");
    probe.style.background = "var(--surface)";
    document.body.append(probe);
    const surface = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return {
      background: cs.backgroundColor,
      surface,
      border: cs.borderTopStyle !== "none" && cs.borderTopWidth !== "0px",
      shadow: cs.boxShadow !== "none",
    };
  });
}

async function expectPanel(page, locator, shot) {
  await locator.first().waitFor();
  const s = await surfaceOf(locator.first());
  assert.equal(
    s.background,
    s.surface,
    `${shot}: background is the theme's surface`,
  );
  assert.ok(s.border && s.shadow, `${shot}: border and shadow`);
  await screenshot(page, `new_user-popup-${shot}`);
}

for (const theme of ["velora", "veloralight"]) {
  test(`pop-ups and menus have a panel in the ${theme} theme`, async (t) => {
    let p;
    if (!env.missing)
      p = await makeProject(`Pop-ups ${theme}`, ["Draft sitemap"]);
    await scenario(
      t,
      `popups-${theme}`,
      async (page) => {
        await openTable(page, `Pop-ups ${theme}`);
        const status = colId(p.bundle, "Status");
        const pops = [
          ["status", cell(page, "Draft sitemap", status), ".vx-popup"],
          [
            "priority",
            cell(page, "Draft sitemap", colId(p.bundle, "Priority")),
            ".vx-popup",
          ],
          [
            "people",
            cell(page, "Draft sitemap", colId(p.bundle, "Owner")),
            ".vx-popup",
          ],
          [
            "tags",
            cell(page, "Draft sitemap", colId(p.bundle, "Tags")),
            ".vx-popup",
          ],
          [
            "dependency",
            cell(page, "Draft sitemap", colId(p.bundle, "Depends On")),
            ".vx-popup",
          ],
          [
            "add-column",
            page.getByRole("button", { name: "Add column" }),
            ".vx-menu",
          ],
          [
            "column-menu",
            page.getByRole("button", { name: "Status menu" }),
            ".vx-menu",
          ],
          [
            "section-menu",
            section(page, "Phase 1").getByRole("button", {
              name: "Section menu",
            }),
            ".vx-menu",
          ],
        ];
        for (const [name, opener, sel] of pops) {
          await opener.click();
          await expectPanel(page, page.locator(sel), `${name}-${theme}`);
          await page.keyboard.press("Escape");
          await page.locator(sel).waitFor({ state: "detached" });
        }
        // The formula editor lives on a page of the column menu.
        await page.getByRole("button", { name: "Cost menu" }).click();
        await page.getByRole("menuitem", { name: /Edit formula/ }).click();
        await page.locator(`textarea[aria-label="Formula"]`).waitFor();
        await expectPanel(page, page.locator(".vx-menu"), `formula-${theme}`);
        await page.keyboard.press("Escape");
      },
      { theme },
    );
  });
}

// ---- 2 and 3: adding items by typing their names

test("a new item keeps its first keystrokes, and cancelling adds nothing", async (t) => {
  let p;
  if (!env.missing) p = await makeProject("Adding items");
  await scenario(t, "add-items", async (page) => {
    await openTable(page, "Adding items");
    const first = section(page, "Phase 1");
    const addButton = first.getByRole("button", { name: "Add item" });

    // Typed straight after the click, with no wait.
    await addButton.click();
    await page.keyboard.type("Draft sitemap");
    await page.keyboard.press("Enter");
    await eventually(() => itemNames(page, p.id), ["Draft sitemap"]);
    // The field stays open for the next name.
    const field = first.getByLabel("New item name");
    assert.ok(await field.evaluate((el) => el === document.activeElement));
    await page.keyboard.type("Book venue");
    await page.keyboard.press("Enter");
    await eventually(
      () => itemNames(page, p.id),
      ["Book venue", "Draft sitemap"],
    );

    // Escape, leaving an empty field and Enter on blanks add nothing.
    await page.keyboard.type("Not wanted");
    await page.keyboard.press("Escape");
    await addButton.click();
    await page.keyboard.type("   ");
    await page.keyboard.press("Enter");
    await page.locator(".ph-name").click();
    await addButton.click();
    await page.locator(".ph-name").click();
    // Nothing was sent: every request the page made has its answer.
    await settled(page);
    assert.deepEqual(await itemNames(page, p.id), [
      "Book venue",
      "Draft sitemap",
    ]);
    await row(page, "Book venue").waitFor();
  });
});

test("the board view adds a card with the typed name, and nothing when cancelled", async (t) => {
  let p;
  if (!env.missing) p = await makeProject("Adding cards");
  await scenario(t, "add-cards", async (page) => {
    await sidebarRow(page, "Adding cards").click();
    await page.locator(".ph-name", { hasText: "Adding cards" }).waitFor();
    await viewTab(page, "Board").click();
    const add = page.locator('.kb-lane[data-lane="todo"] .kb-add');
    await add.click();
    await page.keyboard.press("Escape");
    await settled(page);
    assert.deepEqual(await itemNames(page, p.id), []);
    await add.click();
    await page.keyboard.type("Order signage");
    await page.keyboard.press("Enter");
    await eventually(() => itemNames(page, p.id), ["Order signage"]);
    await page
      .locator(".kb-card .kb-card-name", { hasText: /^Order signage$/ })
      .waitFor();
  });
});

// ---- 4: the formula that is saved is the one in the box

test("the formula editor saves the text in the box", async (t) => {
  let p;
  if (!env.missing) p = await makeProject("Formulas");
  await scenario(t, "formula", async (page) => {
    await openTable(page, "Formulas");
    await page.getByRole("button", { name: "Cost menu" }).click();
    await page.getByRole("menuitem", { name: /Edit formula/ }).click();
    const box = page.locator(`textarea[aria-label="Formula"]`);
    await box.fill("");
    await box.pressSequentially("{Est. Hours} * 2", { delay: 15 });
    await page.locator(".ph-name").click();
    const cost = colId(p.bundle, "Cost");
    const src = async () =>
      (await board(page, p.id)).columns.find((c) => c.id === cost).settings.src;
    await eventually(src, "{Est. Hours} * 2");
    // No later save overwrites it.
    await settled(page);
    assert.equal(await src(), "{Est. Hours} * 2");
    await page.reload();
    await openTable(page, "Formulas");
    await page.getByRole("button", { name: "Cost menu" }).click();
    await page.getByRole("menuitem", { name: /Edit formula/ }).click();
    assert.equal(
      await page.locator(`textarea[aria-label="Formula"]`).inputValue(),
      "{Est. Hours} * 2",
    );
  });
});

// ---- 5: an edit keeps the table where it was scrolled

test("editing a cell keeps the table's scroll position", async (t) => {
  let p;
  if (!env.missing) p = await makeProject("Wide table", ["Survey site"]);
  await scenario(t, "scroll", async (page) => {
    await openTable(page, "Wide table");
    const grid = page.locator(".grid-scroll");
    await grid.evaluate((el) => (el.scrollLeft = 700));
    await frames(page);
    const hours = cell(page, "Survey site", colId(p.bundle, "Est. Hours"));
    await hours.click();
    await page.keyboard.type("12");
    await page.keyboard.press("Enter");
    await eventually(async () => {
      const b = await board(page, p.id);
      return b.cells.find((c) => c.column_id === colId(p.bundle, "Est. Hours"))
        ?.value;
    }, 12);
    // The board read again after the edit is drawn.
    await settled(page);
    assert.equal(await grid.evaluate((el) => el.scrollLeft), 700);
  });
});

// ---- 6: input a cell cannot read is refused with the reason

test("number, date and link cells refuse input they cannot read and say why", async (t) => {
  let p;
  if (!env.missing) {
    p = await makeProject("Bad input", ["Print flyers"]);
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    await invoke(page, "create_column", {
      boardId: p.id,
      title: "Website",
      kind: "link",
    });
    await invoke(page, "set_cell", {
      itemId: (await board(page, p.id)).items[0].id,
      columnId: colId(p.bundle, "Est. Hours"),
      value: 8,
      boardId: p.id,
    });
    p.bundle = await board(page, p.id);
    await page.close();
  }
  await scenario(t, "bad-input", async (page) => {
    await openTable(page, "Bad input");
    const valueOf = async (title) => {
      const b = await board(page, p.id);
      return (
        b.cells.find((c) => c.column_id === colId(p.bundle, title))?.value ??
        null
      );
    };
    const cases = [
      ["Est. Hours", "1,234.5 hrs", "is not a number", 8],
      ["Due Date", "31022027", "February 2027 has no day 31", null],
      ["Website", "not a url at all", "is not a link", null],
    ];
    for (const [title, typed, why, kept] of cases) {
      const c = cell(page, "Print flyers", colId(p.bundle, title));
      await c.scrollIntoViewIfNeeded();
      if (title === "Due Date") {
        await c.locator(".vx-date").focus();
        await c.locator('input[type="date"]').waitFor();
      } else {
        await c.click();
      }
      await page.keyboard.type(typed);
      await page.keyboard.press("Enter");
      await page.getByRole("alert").filter({ hasText: why }).waitFor();
      await screenshot(
        page,
        `new_user-bad-input-${title.replace(/\W+/g, "-")}`,
      );
      await page.keyboard.press("Escape");
      await settled(page);
      assert.deepEqual(await valueOf(title), kept, title);
    }
    // A readable link is taken.
    const site = cell(page, "Print flyers", colId(p.bundle, "Website"));
    await site.click();
    await page.keyboard.type("example.com/flyers");
    await page.keyboard.press("Enter");
    await eventually(() => valueOf("Website"), {
      label: "example.com/flyers",
      url: "example.com/flyers",
    });
  });
});

// ---- 7: controls whose commands are not there yet say so

test("file and export controls say what failed instead of staying silent", async (t) => {
  let p;
  if (!env.missing) p = await makeProject("Attachments", ["Site photos"]);
  await scenario(t, "silent-controls", async (page) => {
    await openTable(page, "Attachments");
    const toastSays = (text) =>
      page.locator(".toast", { hasText: text }).waitFor();
    // Each control answers with the command's own sentence: here the picked file is gone.
    const gone = "/nonexistent/velora-e2e/site-photo.png";
    const script = async (...answers) => {
      const r = await env.serve.post("/__velora/dialog-script", answers);
      assert.equal(r.status, 200, r.text);
    };
    const files = cell(page, "Site photos", colId(p.bundle, "Files"));
    await files.scrollIntoViewIfNeeded();
    await script([gone]);
    await files.getByRole("button", { name: /Add/ }).click();
    await toastSays("could not copy site-photo.png");

    await row(page, "Site photos").locator(".vt-itemname").click();
    await script([gone]);
    await page.getByRole("button", { name: /Attach file/ }).click();
    await toastSays("could not copy site-photo.png");
    await page.keyboard.press("Escape");

    await script("/nonexistent/velora-e2e/Attachments.velora");
    await page.getByRole("button", { name: "More project actions" }).click();
    await page.getByRole("menuitem", { name: /Export project file/ }).click();
    await page.locator(".toast").first().waitFor();
  });
});

// ---- 8: the shortcuts sheet lists the keys that work, and they do

test("the shortcuts sheet lists exactly the keys that work", async (t) => {
  if (!env.missing) await makeProject("Shortcuts", ["Kick-off"]);
  await scenario(t, "shortcuts", async (page) => {
    await openTable(page, "Shortcuts");
    await page.locator(".vt-root").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("?");
    const sheet = page.getByRole("dialog", { name: "Keyboard Shortcuts" });
    const listed = await sheet
      .locator(".sheet-keys")
      .evaluateAll((els) =>
        els.map((el) =>
          [...el.querySelectorAll("kbd")].map((k) => k.textContent).join(" "),
        ),
      );
    assert.deepEqual(listed.sort(), [
      "?",
      "Ctrl B",
      "Ctrl F",
      "Ctrl J",
      "Ctrl K",
      "Ctrl Y",
      "Ctrl Z",
    ]);
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });

    await page.keyboard.press("Control+f");
    const search = page.getByLabel("Find in project");
    assert.ok(await search.evaluate((el) => el === document.activeElement));
    await page.keyboard.type("nothing matches this");
    await row(page, "Kick-off").waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await row(page, "Kick-off").waitFor();

    await page.keyboard.press("Control+z");
    await page.locator(".toast", { hasText: "Nothing to undo" }).waitFor();
    await page.keyboard.press("Control+y");
    await page.locator(".toast", { hasText: "Nothing to redo" }).waitFor();
    await page.keyboard.press("Control+j");
    await page.getByRole("dialog", { name: "Appearance" }).waitFor();
    await page.keyboard.press("Escape");
    const narrow = () =>
      page.locator("nav.sidebar").evaluate((el) => el.className);
    const before = await narrow();
    await page.keyboard.press("Control+b");
    await eventually(async () => (await narrow()) !== before, true);
    // Back as it was: the choice is kept for the next pages.
    await page.keyboard.press("Control+b");
    await eventually(narrow, before);
  });
});

// ---- 12: counts and totals

test("counts agree and totals skip empty cells", async (t) => {
  let p;
  if (!env.missing) {
    p = await makeProject("Counts", ["Survey", "Design", "Build", "Test"]);
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    const byName = Object.fromEntries(
      p.bundle.items.map((i) => [i.name, i.id]),
    );
    await invoke(page, "create_item", {
      boardId: p.id,
      groupId: p.bundle.items[0].group_id,
      parentId: byName.Survey,
      name: "Survey notes",
    });
    const set = (item, title, value) =>
      invoke(page, "set_cell", {
        itemId: byName[item],
        columnId: colId(p.bundle, title),
        value,
        boardId: p.id,
      });
    await set("Survey", "Est. Hours", 10);
    await set("Survey", "Rate", 50);
    await set("Design", "Est. Hours", 5);
    await set("Design", "Rate", 10);
    await page.close();
    await makeProject("Single", ["Only one"]);
  }
  await scenario(t, "counts", async (page) => {
    await openTable(page, "Single");
    assert.equal(await page.locator(".ph-desc").innerText(), "1 item");
    await openTable(page, "Counts");
    const first = section(page, "Phase 1");
    const head = await first.locator(".vt-scount").innerText();
    const foot = await first.locator(".vt-foot .vt-name").innerText();
    assert.equal(head, foot);
    assert.equal(head, "4 items, 1 subitem");
    const footer = (title) =>
      first.locator(`.vt-foot .vt-cell[data-col="${colId(p.bundle, title)}"]`);
    await footer("Cost").scrollIntoViewIfNeeded();
    assert.equal(await footer("Cost").innerText(), "£550.00");
    assert.equal(await footer("Rate").innerText(), "AVG £30");
    assert.equal(await footer("Est. Hours").innerText(), "SUM 15 h");
  });
});

// ---- 10: long names stay on one line, cut with the full text in a tooltip

const LONG_NAME =
  "Regional warehouse consolidation and the migration of every supplier contract to the new procurement platform";
const LONG_DESC =
  "Move the three regional warehouses into one site, renegotiate every supplier contract and train the buying team on the new platform before the spring peak.";

for (const theme of ["velora", "veloralight"]) {
  test(`long names keep the header and table in shape in the ${theme} theme`, async (t) => {
    const name = `${LONG_NAME} (${theme})`;
    if (!env.missing) {
      const p = await makeProject(name, ["Count stock"]);
      const page = await env.browser.context.newPage();
      await page.goto(env.serve.url);
      await invoke(page, "create_group", {
        boardId: p.id,
        title: "Long group ".repeat(90).trim(),
        color: "#5B54C9",
      });
      await page.evaluate(
        ([id, desc]) => {
          const meta = JSON.parse(
            localStorage.getItem("velora.proj-meta") || "{}",
          );
          meta[id] = { description: desc };
          localStorage.setItem("velora.proj-meta", JSON.stringify(meta));
        },
        [p.id, LONG_DESC],
      );
      await page.close();
    }
    await scenario(
      t,
      `long-names-${theme}`,
      async (page) => {
        await openTable(page, name);
        const box = (sel) => page.locator(sel).first().boundingBox();
        // One line each: the breadcrumb, the name and the description.
        const crumb = await box(".crumb-title");
        assert.ok(
          crumb.x + crumb.width <= 1280,
          "the breadcrumb stays on screen",
        );
        assert.ok(crumb.height < 30, "the breadcrumb is one line");
        assert.ok((await box(".ph-name")).height < 34, "the name is one line");
        assert.ok(
          (await box(".ph-desc")).height < 24,
          "the description is one line",
        );
        assert.ok(
          (await box(".ph")).height < 80,
          "the header keeps its height",
        );
        assert.equal(
          await page.locator(".crumb-title").getAttribute("title"),
          name,
        );
        assert.match(
          await page.locator(".ph-name").getAttribute("title"),
          new RegExp(`^${name.replace(/[()]/g, "\\$&")}`),
        );
        const width = await page
          .locator(".grid-scroll")
          .evaluate((el) => el.scrollWidth);
        assert.ok(width < 5000, `the table is ${width} px wide`);
        await screenshot(page, `new_user-header-long-names-${theme}`);

        // A name over the limit is refused with the reason.
        await page.locator(".vt-stitle").first().click();
        const field = page.getByLabel("Group name");
        await field.fill("G".repeat(256));
        await field.press("Enter");
        await page
          .locator(".toast", {
            hasText: "Names can be at most 255 characters long.",
          })
          .waitFor();
        // A dialog with a long title stays inside its box.
        await page.getByRole("button", { name: "Section menu" }).last().click();
        await page
          .getByRole("menuitem", { name: /Delete/ })
          .last()
          .click();
        const dlg = page.locator(".dlg-title");
        await dlg.waitFor();
        const fits = await dlg.evaluate(
          (el) => el.scrollHeight <= el.clientHeight + 2,
        );
        assert.ok(fits, "the dialog title is one line");
        await screenshot(page, `new_user-dialog-long-title-${theme}`);
        await page.keyboard.press("Escape");
      },
      { theme },
    );
  });
}

// ---- 11: icons are drawn by the program, not taken from the system's fonts

// Symbols a stock system font may lack: arrows, technical and geometric shapes, dingbats,
// braille, full-width forms and pictographs.
const SYSTEM_GLYPH =
  /[\u2190-\u21FF\u2300-\u23FF\u2460-\u27BF\u27F0-\u2BFF\u2800-\u28FF\u2500-\u25FF\uFF00-\uFFEF\u{1F000}-\u{1FAFF}]/u;

test("the screens draw their icons without system-font glyphs", async (t) => {
  let p;
  if (!env.missing) {
    p = await makeProject("Icons", ["Plan launch"]);
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    await invoke(page, "create_item", {
      boardId: p.id,
      groupId: p.bundle.items[0].group_id,
      parentId: p.bundle.items[0].id,
      name: "Book room",
    });
    // Cells of the other column types that draw icons.
    for (const [title, kind] of [
      ["Stage", "dropdown"],
      ["Site", "location"],
      ["Score", "rating"],
      ["Office time", "worldclock"],
      ["Notes", "text"],
    ]) {
      await invoke(page, "create_column", { boardId: p.id, title, kind });
    }
    const b = await board(page, p.id);
    await invoke(page, "set_cell", {
      itemId: p.bundle.items[0].id,
      columnId: colId(b, "Site"),
      value: { address: "1 High Street, York" },
      boardId: p.id,
    });
    await page.close();
  }
  await scenario(t, "icons", async (page) => {
    await openTable(page, "Icons");
    await row(page, "Plan launch").hover();
    await row(page, "Plan launch")
      .getByRole("button", { name: "Duplicate item" })
      .waitFor();
    const offenders = (roots) =>
      page.evaluate(
        ([src, sel]) => {
          const re = new RegExp(src, "u");
          const out = [];
          for (const root of document.querySelectorAll(sel)) {
            const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
            for (let n = walk.nextNode(); n; n = walk.nextNode()) {
              // A choice list's entries are texts drawn by the system's own list.
              if (n.parentElement?.closest("option")) continue;
              if (re.test(n.textContent))
                out.push(n.textContent.trim().slice(0, 40));
            }
          }
          return [...new Set(out)];
        },
        [SYSTEM_GLYPH.source, roots],
      );
    assert.deepEqual(await offenders(".header-bar, .vt-root, nav.sidebar"), []);
    // Rows draw the columns in view: look again at every stretch of the table.
    const grid = page.locator(".grid-scroll");
    const width = await grid.evaluate((el) => el.scrollWidth - el.clientWidth);
    for (let x = 600; x < width + 600; x += 600) {
      await grid.evaluate((el, left) => (el.scrollLeft = left), x);
      // The scroll is handled in a frame and the rows drawn again in the next.
      await settled(page);
      assert.deepEqual(await offenders(".vt-root"), [], `at ${x} px`);
    }
    await grid.evaluate((el) => (el.scrollLeft = 0));
    await row(page, "Plan launch").hover();
    // The controls still show an icon each.
    for (const name of [
      "Add item",
      "Add group",
      "New item",
      "Duplicate item",
      "Delete item",
    ]) {
      const control = page.getByRole("button", { name }).first();
      assert.equal(await control.locator("svg").count(), 1, name);
    }
    // The item drawer, on its updates and its dependencies.
    await row(page, "Plan launch").locator(".vt-itemname").click();
    const drawer = page.locator("aside.drawer");
    await drawer.waitFor();
    assert.deepEqual(await offenders("aside.drawer"), []);
    await drawer.getByRole("tab", { name: /^Dependencies/ }).click();
    await drawer.getByText("No dependencies yet.").waitFor();
    assert.deepEqual(await offenders("aside.drawer"), []);
    await screenshot(page, "new_user-icons-drawer");
    await page.keyboard.press("Escape");
    await screenshot(page, "new_user-icons");
  });
});

// ---- 13: the sidebar, reload, the blank board, the tab strip and row drag

test("the sidebar shows the project's colour and marks only what is on screen", async (t) => {
  let p;
  if (!env.missing) {
    p = await makeProject("Coloured");
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    await page.evaluate((id) => {
      const meta = JSON.parse(localStorage.getItem("velora.proj-meta") || "{}");
      meta[id] = { color: "#ef4444" };
      localStorage.setItem("velora.proj-meta", JSON.stringify(meta));
    }, p.id);
    await page.close();
  }
  await scenario(t, "sidebar-marks", async (page) => {
    const avatar = sidebarRow(page, "Coloured").locator(".sb-avatar");
    assert.equal(
      await avatar.evaluate((el) => getComputedStyle(el).backgroundColor),
      "rgb(239, 68, 68)",
    );
    await openTable(page, "Coloured");
    assert.equal(await page.locator(".sb-project.active").count(), 1);
    // A reload comes back to the project's table, still marked; Home marks no project.
    await page.reload();
    await page.locator('main.content[data-view="table"]').waitFor();
    await page.getByText("Loading your boards…").waitFor({ state: "detached" });
    await page.locator(".sb-project.active").first().waitFor();
    await settled(page);
    assert.equal(await page.locator(".sb-project.active").count(), 1);
    await page.evaluate(() => window.__VELORA_SHELL__.setView("home"));
    await page.locator('main.content[data-view="home"]').waitFor();
    assert.equal(await page.locator(".sb-project.active").count(), 0);
  });
});

test("a blank board has the standard columns it promises", async (t) => {
  await scenario(t, "blank-board", async (page) => {
    await page.getByRole("button", { name: "Add to workspace" }).click();
    await page.getByRole("menuitem", { name: /New project/ }).click();
    const dialog = page.getByRole("dialog", { name: "New project" });
    await dialog.getByRole("button", { name: /Blank board/ }).click();
    await dialog.getByLabel("Project name").fill("Fresh start");
    await dialog.getByRole("button", { name: "Create project" }).click();
    await page.locator(".ph-name", { hasText: "Fresh start" }).waitFor();
    await page.locator(".vt-root").waitFor();
    const heads = await page.locator(".vt-htitle").allInnerTexts();
    assert.deepEqual(
      heads.map((h) => h.trim()),
      ["Owner", "Status", "Priority", "Due Date"],
    );
    await row(page, "Item 1").waitFor();
  });
});

test("the view tabs scroll with arrows instead of hiding behind the tools", async (t) => {
  if (!env.missing) await makeProject("Many views");
  await scenario(t, "tab-arrows", async (page) => {
    await openTable(page, "Many views");
    for (const kind of ["Docs", "Chart", "Files", "Forecast"]) {
      await page.getByRole("button", { name: /Add view/ }).click();
      await page.getByRole("menuitem", { name: kind, exact: true }).click();
      await page
        .locator(".toast", { hasText: `View “${kind}” created` })
        .waitFor();
    }
    const strip = page.locator(".vtb-strip");
    const right = page.getByRole("button", { name: "Scroll tabs right" });
    await viewTab(page, "Table").click();
    await right.waitFor();
    const before = await strip.evaluate((el) => el.scrollLeft);
    await right.click();
    await eventually(
      async () => (await strip.evaluate((el) => el.scrollLeft)) > before,
      true,
    );
    await page.getByRole("button", { name: "Scroll tabs left" }).waitFor();
    // No tab is covered by the tools at the right end.
    const stripBox = await strip.boundingBox();
    const tools = await page.locator(".vtb-tools").boundingBox();
    assert.ok(stripBox.x + stripBox.width <= tools.x + 1);
    await screenshot(page, "new_user-tab-arrows");
  });
});

test("dragging a row shows where it will land", async (t) => {
  if (!env.missing)
    await makeProject("Drag rows", ["First", "Second", "Third"]);
  await scenario(t, "drop-line", async (page) => {
    await openTable(page, "Drag rows");
    const grip = row(page, "Third").locator(".vt-grip");
    const target = row(page, "First");
    const dataTransfer = await page.evaluateHandle(() => new DataTransfer());
    await grip.dispatchEvent("dragstart", { dataTransfer });
    await target
      .locator(".vt-itemname")
      .dispatchEvent("dragover", { dataTransfer });
    const line = target.locator(".vt-dropline");
    await line.waitFor();
    const box = await line.boundingBox();
    assert.ok(
      box.width > 200 && box.height >= 2,
      "a visible line across the row",
    );
    // Nothing covers it: the line is what is drawn at its own middle.
    const onTop = await line.evaluate((el) => {
      const r = el.getBoundingClientRect();
      el.style.pointerEvents = "auto";
      const hit = document.elementsFromPoint(
        r.left + 150,
        r.top + r.height / 2,
      );
      el.style.pointerEvents = "";
      return hit[0] === el;
    });
    assert.ok(onTop, "the line is drawn over the cells");
    await screenshot(page, "new_user-drop-line-dragging");
    await target
      .locator(".vt-itemname")
      .dispatchEvent("drop", { dataTransfer });
    await grip.dispatchEvent("dragend", { dataTransfer });
    await eventually(
      async () =>
        (await page.locator(".vt-row .vt-itemname").allInnerTexts()).slice(
          0,
          3,
        ),
      ["Third", "First", "Second"],
    );
  });
});

test("every date on the table screen follows the user's date format", async (t) => {
  let p;
  if (!env.missing) {
    p = await makeProject("Date formats", ["Open site"]);
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    const itemId = p.bundle.items[0].id;
    const day = (d) => new Date(2026, 2, d).getTime();
    const set = (title, value) =>
      invoke(page, "set_cell", {
        itemId,
        columnId: colId(p.bundle, title),
        value,
        boardId: p.id,
      });
    await set("Due Date", { date: day(5) });
    await set("Timeline", { from: day(2), to: day(9) });
    await invoke(page, "add_update", { itemId, body: "Keys collected" });
    await page.evaluate(() =>
      localStorage.setItem("velora.dateFormat", "YYYY-MM-DD"),
    );
    await page.close();
  }
  await scenario(t, "date-formats", async (page) => {
    await openTable(page, "Date formats");
    await row(page, "Open site").locator(".vt-itemname").click();
    const drawer = page.locator("aside.drawer");
    await drawer.getByText("Keys collected").waitFor();
    const due = cell(page, "Open site", colId(p.bundle, "Due Date"));
    assert.equal((await due.innerText()).trim(), "2026-03-05");
    // Texts and tooltips: no date in another numeric form.
    const others = await page.evaluate(() => {
      const seen = [];
      const numeric = /\b\d{1,2}[-/.]\d{1,2}[-/.]\d{4}\b/;
      for (const root of document.querySelectorAll(".vt-root, aside.drawer")) {
        for (const el of root.querySelectorAll("*")) {
          const own = [...el.childNodes]
            .filter((n) => n.nodeType === 3)
            .map((n) => n.textContent)
            .join("");
          for (const text of [own, el.getAttribute("title") ?? ""]) {
            if (numeric.test(text)) seen.push(text.trim().slice(0, 60));
          }
        }
      }
      return [...new Set(seen)];
    });
    assert.deepEqual(others, []);
    await screenshot(page, "new_user-date-formats");
    await page.evaluate(() =>
      localStorage.setItem("velora.dateFormat", "DD-MM-YYYY"),
    );
  });
});
