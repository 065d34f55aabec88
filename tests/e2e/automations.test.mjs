// Browser test of the automations view against velora-serve, in headless Chromium: a rule from
// the gallery fired by a status set in the table, a date rule fired by the run command, a rule
// switched off, rules found again after a reload, and the screens in a dark and a light theme.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/automations.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  HANG,
  invoke,
  ready,
  screenshot,
  serveAndBrowser,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "create_board",
  "get_board",
  "create_item",
  "create_group",
  "create_column",
  "set_cell",
  "save_automation",
  "toggle_automation",
  "delete_automation",
  "run_time_automations",
  "run_date_automations",
];

const env = serveAndBrowser({
  viewport: { width: 1360, height: 900 },
  needed: NEEDED,
});

// A default project with a "Done" group and items in its first group, without the sample rules,
// made through the backend.
async function makeProject(page, name, items) {
  const boardId = await invoke(page, "create_board", { name, scaffold: true });
  let bundle = await invoke(page, "get_board", { boardId });
  for (const r of bundle.automations) {
    await invoke(page, "delete_automation", { id: r.id });
  }
  await invoke(page, "create_group", { boardId, title: "Done" });
  const first = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
  for (const item of items) {
    await invoke(page, "create_item", {
      boardId,
      groupId: first.id,
      parentId: null,
      name: item,
    });
  }
  bundle = await invoke(page, "get_board", { boardId });
  return { boardId, bundle };
}

// Opens the app on a board, in a theme.
async function openBoard(page, boardId, theme = "velora") {
  await page.goto(env.serve.url);
  await page.evaluate(
    ([id, t]) => {
      localStorage.setItem("velora.lastBoardId", id);
      localStorage.setItem("velora.theme", t);
    },
    [boardId, theme],
  );
  await page.reload();
  await ready(page);
  await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
  await page.locator(".vt-section").first().waitFor();
}

async function openAutomations(page) {
  await page.getByRole("button", { name: "Automate" }).click();
  await page.getByText("Automations for this project").waitFor();
}

// The backend, read until it agrees or time runs out.
async function eventually(read, ok, ms = HANG) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    last = await read();
    if (ok(last)) return last;
    if (Date.now() > end) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
}

const rowNamed = (page, name) =>
  page.locator(".vt-row", {
    has: page.locator(".vt-itemname", { hasText: name }),
  });

test("a gallery rule moves an item whose status is set to Done in the table", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "automations-recipe",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const { boardId, bundle } = await makeProject(page, "Recipe road", [
        "Write brief",
        "Book venue",
      ]);
      const status = bundle.columns.find((c) => c.type === "status");
      const done = bundle.groups.find((g) => g.title === "Done");
      await openBoard(page, boardId);
      await openAutomations(page);
      await page.getByText("No automations yet.").waitFor();

      // The recipe, found by searching the gallery.
      await page
        .getByRole("button", { name: "📚 Browse ready-made rules" })
        .click();
      const gallery = page.getByRole("dialog", {
        name: "Ready-made automations",
      });
      await gallery.getByRole("searchbox").fill("done group");
      await gallery
        .getByRole("button", { name: "Add Done → move into the Done group" })
        .click();
      await page
        .locator(".toast", { hasText: "Automation added and switched on" })
        .waitFor();
      const rule = page.locator(".au-rule", {
        hasText: "Done → move into the Done group",
      });
      await rule
        .getByText(
          'When Status becomes "Done", move it to the "Done" group. · ran 0 times',
        )
        .waitFor();

      // The status set in the table, as a user does.
      await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
      const row = rowNamed(page, "Write brief");
      await row
        .locator(`.vt-cell[data-col="${status.id}"] .vx-label-cell`)
        .click();
      await page
        .locator(".vx-popup .vx-chip", { hasText: "Done" })
        .last()
        .click();

      const moved = await eventually(
        () => invoke(page, "get_board", { boardId }),
        (b) =>
          b.items.find((i) => i.name === "Write brief").group_id === done.id,
      );
      assert.equal(
        moved.items.find((i) => i.name === "Write brief").group_id,
        done.id,
      );
      assert.notEqual(
        moved.items.find((i) => i.name === "Book venue").group_id,
        done.id,
      );
      // The table shows the item under the Done group.
      await page
        .locator(".vt-section", { hasText: "Done" })
        .last()
        .locator(".vt-itemname", { hasText: "Write brief" })
        .waitFor();

      await openAutomations(page);
      await rule.getByText("· ran 1 time · last").waitFor();
      assert.deepEqual(errors, []);
    },
  );
});

test("a date rule fires from the run command, a switched-off rule does not, and both stay after a reload", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "automations-date",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const { boardId, bundle } = await makeProject(page, "Date road", [
        "Pay invoice",
        "Send letter",
      ]);
      const date = bundle.columns.find((c) => c.type === "date");
      assert.ok(date, "the default project has a date column");
      const pay = bundle.items.find((i) => i.name === "Pay invoice").id;
      const letter = bundle.items.find((i) => i.name === "Send letter").id;
      // The runner counts days in UTC: a date cell of today's UTC day.
      const utcToday = Math.floor(Date.now() / 86_400_000) * 86_400_000;
      await openBoard(page, boardId);
      await openAutomations(page);

      // A date rule built in the editor: when the date arrives, write an update.
      await page
        .getByRole("button", { name: "New automation", exact: true })
        .click();
      await page.getByRole("button", { name: "More options…" }).click();
      const editor = page.getByRole("dialog", { name: "Build an automation" });
      await editor.getByLabel("Starting event").selectOption("date_arrived");
      await editor.getByLabel("Which date column?").selectOption(date.title);
      await editor.getByLabel("Step 1").selectOption("add_update");
      await editor
        .getByLabel("What should the update say?")
        .fill("{name} is due today");
      await editor.getByLabel("Name this automation").fill("Due today note");
      await editor
        .getByText(
          `When ${date.title} arrives, write the update "{name} is due today" and tag the owner.`,
        )
        .waitFor();
      await editor.getByRole("button", { name: "Create automation" }).click();
      await page
        .locator(".toast", { hasText: "Automation created and switched on" })
        .waitFor();

      // A second rule, switched off before anything can fire it.
      await page
        .getByRole("button", { name: "New automation", exact: true })
        .click();
      const quick = page.getByRole("dialog", { name: "New automation" });
      await quick.getByLabel("When").selectOption("A due date arrives");
      await quick.getByLabel("Then").selectOption("post an update");
      await quick.getByRole("button", { name: "Create automation" }).click();
      await page.locator(".toast", { hasText: "Automation created" }).waitFor();
      const off = page.locator(".au-rule", {
        hasText: "When a due date arrives, post an update",
      });
      await off.getByRole("switch").click();
      await page.locator(".toast", { hasText: "paused" }).waitFor();
      await page.getByText("1 of 2 switched on").waitFor();

      // The date arrives now (a cell edit is no date event), then the run command, as the poller
      // calls it.
      await invoke(page, "set_cell", {
        itemId: pay,
        columnId: date.id,
        value: { date: utcToday },
      });
      const ran = await invoke(page, "run_time_automations", { boardId });
      assert.deepEqual(ran.fired, ["Due today note"]);
      const updates = await invoke(page, "list_updates", { itemId: pay });
      assert.deepEqual(
        updates.map((u) => u.body),
        ["Pay invoice is due today"],
      );
      assert.deepEqual(
        await invoke(page, "list_updates", { itemId: letter }),
        [],
      );

      // After a reload both rules are listed, with their switches and counts.
      await page.reload();
      await page
        .getByText("Loading your boards…")
        .waitFor({ state: "detached" });
      await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
      await openAutomations(page);
      const due = page.locator(".au-rule", { hasText: "Due today note" });
      await due.getByText("· ran 1 time").waitFor();
      assert.equal(
        await due.getByRole("switch").getAttribute("aria-checked"),
        "true",
      );
      await off.getByText("· ran 0 times").waitFor();
      assert.equal(
        await off.getByRole("switch").getAttribute("aria-checked"),
        "false",
      );

      // Switched on, the rule catches up with the date that has arrived at once: the page's own
      // run does it, or the minute's background sweep when it comes first.
      await off.getByRole("switch").click();
      await page
        .locator(".toast", {
          hasText:
            /“When a due date arrives, post an update” (on — ran 1 action|is on and watching for changes)/,
        })
        .waitFor();
      await off.getByText("· ran 1 time").waitFor();
      assert.deepEqual(
        (await invoke(page, "list_updates", { itemId: pay }))
          .map((u) => u.body)
          .sort(),
        ["Pay invoice is due today", "Update: Pay invoice."],
      );
      assert.deepEqual(errors, []);
    },
  );
});

// Not a check: the screens a new user sees, in a dark and a light theme, kept for looking at.
test("screenshots of the view, the quick dialog and each editor step", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "automations-shots",
    async (page, errors) => {
      await page.goto(env.serve.url);
      await makeProject(page, "Handover", []);
      const { boardId } = await makeProject(page, "Shots", ["Draft plan"]);
      await invoke(page, "save_automation", {
        boardId,
        name: "",
        trigger: { on: "status_stuck", days: 7 },
        conditions: [{ column: "Priority", op: "eq", value: { id: 2 } }],
        actions: [{ type: "notify", text: "old" }],
      });
      for (const theme of ["velora", "veloralight"]) {
        await openBoard(page, boardId, theme);
        await openAutomations(page);
        await screenshot(page, `automations-${theme}-view`);
        await page
          .getByRole("button", { name: "New automation", exact: true })
          .click();
        await screenshot(page, `automations-${theme}-quick`);
        await page.getByRole("button", { name: "More options…" }).click();
        const editor = page.getByRole("dialog", {
          name: "Build an automation",
        });
        await editor.getByText("When should this run?").waitFor();
        for (const [i, title] of [
          [1, "When should this run?"],
          [2, "Only if…"],
          [3, "Then do this"],
          [4, "Name this automation"],
        ]) {
          await editor
            .getByRole("heading", { name: title })
            .evaluate((el) => el.scrollIntoView({ block: "center" }));
          await page.screenshot({
            path: `${process.env.VELORA_BUILD_DIR ?? "build"}/e2e-shots/automations-${theme}-editor-${i}.png`,
          });
        }
        // The same editor filled in: a date trigger, a condition, a move to another project.
        await editor.getByLabel("Starting event").selectOption("date_arrived");
        await editor.getByRole("button", { name: "Add a condition" }).click();
        await editor.getByLabel("Step 1").selectOption("move_to_board");
        await editor
          .getByLabel("Which project should it move to?")
          .selectOption({ index: 1 });
        await editor.getByLabel("Which group in that project?").waitFor();
        await editor.getByRole("button", { name: "Add another step" }).click();
        await editor.getByLabel("Step 2").selectOption("assign");
        for (const [i, title] of [
          [5, "Only if…"],
          [6, "Then do this"],
        ]) {
          await editor
            .getByRole("heading", { name: title })
            .evaluate((el) => el.scrollIntoView({ block: "center" }));
          await page.screenshot({
            path: `${process.env.VELORA_BUILD_DIR ?? "build"}/e2e-shots/automations-${theme}-editor-${i}.png`,
          });
        }
        await editor.getByRole("button", { name: "Cancel" }).click();
        await page
          .getByRole("button", { name: "📚 Browse ready-made rules" })
          .click();
        await screenshot(page, `automations-${theme}-gallery`);
        await page.keyboard.press("Escape");
      }
      assert.deepEqual(errors, []);
    },
  );
});
