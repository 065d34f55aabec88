// Browser test of progress tracking, mirror matching, the activity view, covers, archived and
// deleted projects, and the settings page, against velora-serve in headless Chromium.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/activity_settings.test.mjs
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import {
  appScenario,
  createProject,
  invoke,
  launchBrowser,
  screenshot,
  serveAndBrowser,
  startServe,
} from "./support.mjs";

const NEEDED = [
  "list_boards",
  "create_board",
  "get_board",
  "create_item",
  "update_item",
  "set_cell",
  "create_column",
  "audit_log",
  "recycle_bin",
  "archive_board",
  "restore_board",
  "delete_board",
  "list_deleted_boards",
  "restore_deleted_board",
  "purge_deleted",
];

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
});

const scenario = (t, name, body) =>
  appScenario(t, env, `activity-${name}`, body);

// A project with the standard columns and the given items in its first group.
const makeProject = (name, items) =>
  createProject(env.browser.context, env.serve, name, items);

const sidebarRow = (page, name) =>
  page.locator("nav.sidebar .sb-project", {
    has: page.locator(".sb-project-name", { hasText: name }),
  });

async function openProject(page, name) {
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
}

async function openTable(page, name) {
  await openProject(page, name);
  await page
    .locator(".vtb-tab", {
      has: page.locator(".vtb-name", { hasText: /^Table$/ }),
    })
    .click();
  await page
    .locator('main.content[data-view="table"] .vt-namecell')
    .first()
    .waitFor();
}

const nameCell = (page, name) =>
  page.locator(".vt-namecell", { hasText: name }).first();

async function openSettings(page, tab) {
  await page
    .locator("nav.sidebar")
    .getByRole("button", { name: "Settings" })
    .click();
  await page.locator('main[data-view="settings"]').waitFor();
  if (tab) await page.getByRole("tab", { name: tab }).click();
}

test("marking items complete moves the % chip and the section meter", async (t) => {
  if (!env.missing)
    await makeProject("Tracked", ["Plan", "Build", "Test", "Ship"]);
  await scenario(t, "complete", async (page) => {
    await openTable(page, "Tracked");
    const chip = page.locator("[data-completion-chip]");
    await chip.getByText("0% complete").waitFor();

    await nameCell(page, "Plan").click({ button: "right" });
    await page.getByText("Mark complete", { exact: true }).click();
    await chip.getByText("25% complete").waitFor();
    assert.match(await chip.textContent(), /tracked by Status = Done/);
    // Each section measures its own items; the project's automation files finished items
    // under the last phase.
    await page.waitForFunction(() => {
      const m = {};
      for (const el of document.querySelectorAll(".vt-meter")) {
        const title =
          el.parentElement?.querySelector(".vt-stitle")?.textContent;
        m[title] = el.getAttribute("aria-valuenow");
      }
      return (
        m["Phase 1 · Discovery"] === "0" && m["Phase 3 · Launch"] === "100"
      );
    });
    await nameCell(page, "Build").click({ button: "right" });
    await page.getByText("Mark complete", { exact: true }).click();
    await chip.getByText("50% complete").waitFor();

    // "Stuck" counts as finished once chosen as the done label.
    await chip.click();
    const pop = page.getByRole("dialog", { name: "Progress tracking" });
    await pop.getByLabel("Counts as complete").selectOption({ label: "Stuck" });
    await chip.getByText("0% complete").waitFor();
    await pop.getByLabel("Measure from").selectOption({ label: "Don't track" });
    await chip.getByText("Not tracking").waitFor();
    assert.equal(await page.locator(".vt-meter").count(), 0);
    await page.keyboard.press("Escape");
    await pop.waitFor({ state: "detached" });
  });
});

test("a mirror column is matched by item name across two projects", async (t) => {
  if (!env.missing) {
    const source = await makeProject("Suppliers", [
      "Alpha",
      "  beta  ",
      "Gamma",
    ]);
    const local = await makeProject("Orders", ["ALPHA", "Beta", "Delta"]);
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    const status = source.bundle.columns.find((c) => c.type === "status");
    const byName = (n) => source.bundle.items.find((i) => i.name === n).id;
    await invoke(page, "set_cell", {
      itemId: byName("Alpha"),
      columnId: status.id,
      value: { id: 3 },
      boardId: source.id,
    });
    await invoke(page, "set_cell", {
      itemId: byName("  beta  "),
      columnId: status.id,
      value: { id: 2 },
      boardId: source.id,
    });
    await invoke(page, "create_column", {
      boardId: local.id,
      title: "Supplier status",
      kind: "mirror",
    });
    await page.close();
  }
  await scenario(t, "mirror", async (page) => {
    await openTable(page, "Orders");
    await page.getByRole("button", { name: "Supplier status menu" }).click();
    await page.getByText("Auto-match to a project").click();
    const panel = page.locator(".vx-mirror-page");
    await panel
      .locator("select")
      .first()
      .selectOption({ label: "📋 Suppliers" });
    await panel.getByText("In Suppliers").waitFor();
    // The suggestion names the pair that lines up.
    await panel.getByText(/2 of 3 items match \(67%\)/).waitFor();
    await panel.locator("select").last().selectOption({ label: "Status" });
    await panel.getByRole("button", { name: "Preview match" }).click();
    await panel.getByRole("button", { name: "Link 2 matched items" }).click();
    await page.locator(".toast", { hasText: "Linked 2 items" }).waitFor();
    await page.keyboard.press("Escape");
    await nameCell(page, "ALPHA").waitFor();
    const row = (n) =>
      page.locator(".vt-row", {
        has: page.locator(".vt-namecell", { hasText: n }),
      });
    await row("ALPHA").getByText("Done").waitFor();
    await row("Beta").getByText("Stuck").waitFor();
    assert.doesNotMatch(await row("Delta").textContent(), /Done|Stuck/);
  });
});

test("the activity view lists a rename and a cell edit with before and after", async (t) => {
  if (!env.missing) {
    const p = await makeProject("History", ["Draft brief"]);
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    const item = p.bundle.items[0].id;
    await invoke(page, "update_item", { itemId: item, name: "Final brief" });
    const status = p.bundle.columns.find((c) => c.type === "status");
    await invoke(page, "set_cell", {
      itemId: item,
      columnId: status.id,
      value: { id: 1 },
      boardId: p.id,
    });
    await invoke(page, "set_cell", {
      itemId: item,
      columnId: status.id,
      value: { id: 3 },
      boardId: p.id,
    });
    // Markup typed into a name stays text.
    await invoke(page, "update_item", {
      itemId: item,
      name: "<img src=x onerror=window.__hit=1>",
    });
    await page.close();
  }
  await scenario(t, "audit", async (page) => {
    await openProject(page, "History");
    await page.getByRole("button", { name: /Add view/ }).click();
    await page.getByRole("menuitem", { name: "Activity log" }).click();
    const list = page.locator(".au-list");
    await list.waitFor();
    const lines = await page.locator(".au-line").allTextContents();
    assert.ok(
      lines.some((l) => /^Me renamed Draft brief → Final brief$/.test(l)),
      lines.join("\n"),
    );
    assert.ok(
      lines.some((l) => /changed Status on .* · Working on it → Done$/.test(l)),
      lines.join("\n"),
    );
    assert.ok(
      lines.some((l) => l.includes("<img src=x onerror=window.__hit=1>")),
    );
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    assert.equal(await page.locator(".au-line img").count(), 0);

    // Undo the last rename: the item gets its old name back and the entry reads undone.
    const reversible = await page
      .locator(".au-bar")
      .getByText(/\d+ reversible/)
      .textContent();
    const lastRename = page.locator(".au-entry", {
      hasText: "renamed Final brief →",
    });
    await lastRename.getByRole("button", { name: "Undo" }).click();
    await lastRename.locator(".au-tag", { hasText: "undone" }).waitFor();
    assert.equal(await lastRename.getByRole("button").count(), 0);
    await page.locator(".ph-name", { hasText: "History" }).waitFor();
    assert.notEqual(
      await page
        .locator(".au-bar")
        .getByText(/\d+ reversible/)
        .textContent(),
      reversible,
    );

    const all = await page.locator(".au-entry").count();
    await page.getByPlaceholder("Search activity…").fill("draft");
    await page.waitForFunction(
      (n) => document.querySelectorAll(".au-entry").length < n,
      all,
    );
    assert.ok((await page.locator(".au-entry").count()) > 0);
    await page.getByPlaceholder("Search activity…").fill("no such words");
    await page.getByText("No activity matches that filter.").waitFor();
  });
});

test("a cover is chosen from the catalogue, uploaded, and removed", async (t) => {
  if (!env.missing) await makeProject("Covered", ["One"]);
  const dir = mkdtempSync(join(tmpdir(), "velora-cover-"));
  const png = join(dir, "wide.png");
  const notImage = join(dir, "notes.png");
  writeFileSync(notImage, "plain text, not a picture");
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  await scenario(t, "cover", async (page) => {
    await openProject(page, "Covered");
    const band = page.locator(".cv-band");
    assert.equal(await band.getAttribute("data-cover"), "c:Blueprint");

    await band.getByRole("button", { name: /Change cover/ }).click();
    const picker = page.getByRole("dialog", { name: "Cover picker" });
    await picker.getByRole("tab", { name: "Nature" }).click();
    await picker.getByRole("button", { name: "Forest", exact: true }).click();
    await picker.waitFor({ state: "detached" });
    assert.equal(await band.getAttribute("data-cover"), "c:Forest");
    assert.match(
      await band.evaluate((el) => el.style.backgroundImage),
      /^url\("data:image\/svg\+xml,/,
    );

    // An upload: a 4000 × 1000 picture drawn in the page, stored as a smaller JPEG.
    const data = await page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 4000;
      c.height = 1000;
      const g = c.getContext("2d");
      g.fillStyle = "#3366cc";
      g.fillRect(0, 0, 4000, 1000);
      return c.toDataURL("image/png").split(",")[1];
    });
    writeFileSync(png, Buffer.from(data, "base64"));
    await band.getByRole("button", { name: /Change cover/ }).click();
    await picker.locator("[data-cover-upload]").setInputFiles(png);
    await picker.waitFor({ state: "detached" });
    const id = await page.evaluate(() =>
      Object.keys(localStorage).find((k) => k.startsWith("velora.cover.")),
    );
    assert.equal(
      await band.getAttribute("data-cover"),
      `u:${id.slice("velora.cover.".length)}`,
    );
    const size = await band.evaluate(async (el) => {
      const m = /^url\("(.*)"\)$/.exec(el.style.backgroundImage);
      const img = new Image();
      img.src = m[1];
      await img.decode();
      return [m[1].slice(0, 23), img.naturalWidth, img.naturalHeight];
    });
    assert.deepEqual(size, ["data:image/jpeg;base64,", 1800, 450]);

    // A file that is not a picture is refused with the reason.
    await band.getByRole("button", { name: /Change cover/ }).click();
    await picker.locator("[data-cover-upload]").setInputFiles(notImage);
    const notice = page.getByRole("dialog", {
      name: "Could not use that image",
    });
    await notice
      .getByText("That file is not an image this app can read.")
      .waitFor();
    await notice.getByRole("button").first().click();

    // A stored address of another kind is never drawn.
    await page.evaluate((key) => {
      localStorage.setItem(key, "https://example.com/x.png");
      window.dispatchEvent(new CustomEvent("velora-cover", { detail: "*" }));
    }, id);
    await page.waitForFunction(
      () => document.querySelector(".cv-band")?.style.backgroundImage === "",
    );

    await page.evaluate((key) => localStorage.setItem(key, "c:Mint"), id);
    await page.reload();
    await openProject(page, "Covered");
    await band.getByRole("button", { name: /Change cover/ }).click();
    await picker.getByRole("button", { name: "Remove cover" }).click();
    await band.waitFor({ state: "detached" });
    await page
      .locator(".ph-actions")
      .getByRole("button", { name: /Add cover/ })
      .waitFor();
    await page.reload();
    await openProject(page, "Covered");
    assert.equal(await page.locator(".cv-band").count(), 0);
  });
});

test("an archived project is found in the archived list and restored", async (t) => {
  if (!env.missing) {
    const p = await makeProject("Old fit-out", ["Snag list"]);
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    await invoke(page, "archive_board", { boardId: p.id });
    await page.close();
  }
  await scenario(t, "archived", async (page) => {
    assert.equal(await sidebarRow(page, "Old fit-out").count(), 0);
    await openSettings(page, "Archived projects");
    const card = page.locator(".st-card", { hasText: "Old fit-out" });
    await card.getByText(/^Archived · created \d\d\/\d\d\/\d{4}$/).waitFor();

    await card.getByRole("button", { name: "View" }).click();
    const preview = page.getByRole("dialog", {
      name: "Archived project preview",
    });
    await preview.getByText("Read only").waitFor();
    await preview.getByRole("cell", { name: "Snag list" }).waitFor();
    await preview.getByRole("button", { name: "Back" }).click();
    await preview.waitFor({ state: "detached" });

    await card.getByRole("button", { name: "Restore" }).click();
    await card.waitFor({ state: "detached" });
    await page.getByText("No archived projects").waitFor();
    // A click on a project in the sidebar leaves the settings page for it.
    await sidebarRow(page, "Old fit-out").click();
    await page
      .locator('main[data-view="settings"]')
      .waitFor({ state: "detached" });
    await page.locator(".ph-name", { hasText: "Old fit-out" }).waitFor();
  });
});

test("a deleted project is found in the recycling bin and purged", async (t) => {
  if (!env.missing) {
    const page = await env.browser.context.newPage();
    await page.goto(env.serve.url);
    for (const name of ["Scrap A", "Scrap B", "Keep C"]) {
      const { id } = await makeProject(name, ["x"]);
      await invoke(page, "delete_board", { boardId: id });
    }
    await page.close();
  }
  await scenario(t, "recycle", async (page) => {
    await openSettings(page, "Recycling bin");
    const card = (n) => page.locator(".st-card", { hasText: n });
    await card("Scrap A")
      .getByText("30 days until permanent deletion")
      .waitFor();
    await page.getByText("3 of 3 deleted projects").waitFor();

    await page.getByPlaceholder("Search deleted projects…").fill("scrap");
    await page.getByRole("checkbox", { name: "Select all" }).check();
    await page.getByText("2 selected").waitFor();
    await page.getByRole("button", { name: "Delete selected" }).click();
    const ask = page.getByRole("alertdialog", {
      name: "Permanently delete 2 projects?",
    });
    await ask.getByRole("button", { name: "Delete permanently" }).click();
    await page.getByText("2 projects permanently deleted.").waitFor();
    await page.getByText("Nothing matches “scrap”").waitFor();

    await page.getByPlaceholder("Search deleted projects…").fill("");
    await card("Keep C").getByRole("button", { name: "Restore" }).click();
    await page
      .getByRole("dialog", { name: "Restore “Keep C”?" })
      .getByRole("button", { name: "Restore project" })
      .click();
    await page.getByText("“Keep C” restored.").waitFor();
    await page.getByText("No deleted projects").waitFor();
    await sidebarRow(page, "Keep C").waitFor();
    const left = await invoke(page, "list_deleted_boards", {});
    assert.deepEqual(left, []);
  });
});

test("the recycling bin purges projects past 30 days, and not one from the future", async (t) => {
  // Deletion times are set in the database the server reads, through a second server run.
  if (env.missing) return t.skip(env.missing);
  const dir = mkdtempSync(join(tmpdir(), "velora-purge-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const { execFileSync } = await import("node:child_process");
  let own = await startServe({ dataDir: dir });
  const ctx = await launchBrowser();
  try {
    let page = await ctx.context.newPage();
    await page.goto(own.url);
    const ids = {};
    for (const name of ["Ancient", "Older", "Recent", "Future"]) {
      ids[name] = await invoke(page, "create_board", { name, scaffold: true });
      await invoke(page, "delete_board", { boardId: ids[name] });
    }
    await page.close();
    await own.stop();
    const day = 86_400_000;
    const now = Date.now();
    const times = [
      [now - 31 * day, ids.Ancient],
      [Math.floor((now - 40 * day) / 1000), ids.Older],
      [now - 29 * day, ids.Recent],
      [now + 400 * day, ids.Future],
    ];
    execFileSync("python3", [
      "-c",
      "import json,sqlite3,sys; c=sqlite3.connect(sys.argv[1]); " +
        "c.executemany('UPDATE boards SET deleted_at=? WHERE id=?', json.loads(sys.argv[2])); c.commit()",
      join(dir, "velora.db"),
      JSON.stringify(times),
    ]);
    own = await startServe({ dataDir: dir });
    page = await ctx.context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(own.url);
    await page.locator(".app-shell").waitFor();
    await page
      .locator("nav.sidebar")
      .getByRole("button", { name: "Settings" })
      .click();
    await page.getByRole("tab", { name: "Recycling bin" }).click();
    await page
      .getByText(
        "2 projects passed the 30-day retention limit and were destroyed.",
      )
      .waitFor();
    const names = await page.locator(".st-card-title").allTextContents();
    assert.deepEqual(
      names.map((n) => n.replace(/Deleted$/, "").trim()).sort(),
      ["Future", "Recent"],
    );
    await page
      .locator(".st-card", { hasText: "Recent" })
      .getByText("1 day until permanent deletion")
      .waitFor();
    const left = (await invoke(page, "list_deleted_boards", {}))
      .map((b) => b.name)
      .sort();
    assert.deepEqual(left, ["Future", "Recent"]);
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await ctx.close();
    await own.stop();
  }
});

test("a theme chosen in settings survives a reload", async (t) => {
  await scenario(t, "theme", async (page) => {
    await openSettings(page);
    await page.locator(".crumb-title", { hasText: "Settings" }).waitFor();
    assert.ok(
      await page.evaluate(() => document.body.classList.contains("set-open10")),
    );
    const light = page.getByRole("radio", { name: /Velora Light/ });
    await light.click();
    assert.equal(await light.getAttribute("aria-checked"), "true");
    const bg = await page.evaluate(
      () => getComputedStyle(document.body).backgroundColor,
    );
    await page.getByRole("button", { name: /YYYY-MM-DD/ }).click();

    await page.reload();
    await page.locator(".app-shell").waitFor();
    assert.equal(
      await page.evaluate(
        () => getComputedStyle(document.body).backgroundColor,
      ),
      bg,
    );
    await page.keyboard.press("Control+,");
    await page.locator('main[data-view="settings"]').waitFor();
    assert.equal(
      await page
        .getByRole("radio", { name: /Velora Light/ })
        .getAttribute("aria-checked"),
      "true",
    );
    assert.equal(
      await page
        .getByRole("button", { name: /YYYY-MM-DD/ })
        .getAttribute("aria-pressed"),
      "true",
    );
    // Not signed in to a team server: no privacy tab.
    assert.equal(
      await page.getByRole("tab", { name: "Privacy & data" }).count(),
      0,
    );
    await page.evaluate(() =>
      window.dispatchEvent(
        new CustomEvent("velora:open-settings", { detail: { tab: "about" } }),
      ),
    );
    await page.getByText("Release version").waitFor();
    await screenshot(page, "activity-about");
    await page.keyboard.press("Escape");
    await page
      .locator('main[data-view="settings"]')
      .waitFor({ state: "detached" });
  });
});
