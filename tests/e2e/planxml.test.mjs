// Browser test of project plans against velora-serve: a project exported through the project
// menu into the place the save dialog gives comes back through the import mapping dialog as a
// new project with its hierarchy, dates and links; the workbook export lands in the files.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/planxml.test.mjs
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  answerDialogs,
  invoke,
  projectMenu,
  screenshot,
  serveAndBrowser,
  toast,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "create_board",
  "create_item",
  "set_cell",
  "set_dependency",
  "save_document",
  "write_text_file",
  "get_files_root",
];

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
  scratch: "velora-e2e-plan-",
});

const DAY = 86_400_000;
// Local midnight of a day, as the page's own time zone counts it.
const localDay = (page, y, m, d) =>
  page.evaluate(([y, m, d]) => new Date(y, m - 1, d).getTime(), [y, m, d]);

// A project with a parent and its sub-item, a milestone and two links, made through the backend.
async function makePlanProject(page, name = "Kitchen refit") {
  const boardId = await invoke(page, "create_board", {
    name,
    scaffold: true,
  });
  let bundle = await invoke(page, "get_board", { boardId });
  const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
  const timeline = bundle.columns.find((c) => c.type === "timeline");
  assert.ok(timeline, "the default project has a timeline column");
  const add = (name, parentId = null) =>
    invoke(page, "create_item", { boardId, groupId: group.id, parentId, name });
  const demolish = await add("Demolish old units");
  const skip = await add("Order a skip", demolish);
  const fit = await add("Fit new units");
  const done = await add("Handover");
  const mon = await localDay(page, 2025, 3, 3);
  const when = {
    [demolish]: [mon, mon + 4 * DAY],
    [skip]: [mon, mon],
    [fit]: [mon + 7 * DAY, mon + 11 * DAY],
    [done]: [mon + 14 * DAY, mon + 14 * DAY],
  };
  for (const [id, [from, to]] of Object.entries(when)) {
    await invoke(page, "set_cell", {
      boardId,
      itemId: id,
      columnId: timeline.id,
      value: { from, to },
    });
  }
  await invoke(page, "set_dependency", {
    predId: demolish,
    succId: fit,
    kind: "FS",
    lag: 2,
  });
  await invoke(page, "set_dependency", {
    predId: fit,
    succId: done,
    kind: "SS",
    lag: 0,
  });
  bundle = await invoke(page, "get_board", { boardId });
  return { boardId, bundle, mon };
}

test("a project plan exported from the menu imports back through the mapping dialog", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const exported = join(env.home, "kitchen.xml");
  await withPage(
    env.browser.context,
    "planxml-round-trip",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const { boardId, mon } = await makePlanProject(page);
      await page.reload();
      await page.locator(".app-shell").waitFor();

      // Export through the project's menu to the place the save dialog gives.
      await answerDialogs(env.serve, exported);
      await projectMenu(page, "Kitchen refit");
      await page
        .getByRole("menuitem", { name: /Export to MS Project/ })
        .click();
      // Each of the three groups is a summary task over its items.
      await toast(page, `Exported 7 tasks and 2 links → ${exported}`);
      const xml = readFileSync(exported, "utf8");
      assert.match(
        xml,
        /^<\?xml version="1.0" encoding="UTF-8" standalone="yes"\?>/,
      );
      assert.match(xml, /<Name>Order a skip<\/Name>/);
      // The same text is kept among the project's files.
      const folder = await invoke(page, "get_project_folder", { boardId });
      assert.equal(
        readFileSync(
          join(folder.folder, "Kitchen refit (MS Project).xml"),
          "utf8",
        ),
        xml,
      );

      // Import it from the add menu; the dialog shows what the file holds.
      await page.getByRole("button", { name: "Add to workspace" }).click();
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("menuitem", { name: /Import MS Project/ }).click();
      await (await chooser).setFiles(exported);
      const dialog = page.getByRole("dialog", { name: "Import mapping" });
      await dialog.getByText("7 items and 2 links found in").waitFor();
      await screenshot(page, "planxml-dialog-velora");
      await dialog.getByLabel("Project name").fill("Kitchen refit (plan)");
      await dialog
        .getByRole("button", { name: /^Import 7 items · \d+ columns$/ })
        .click();
      await toast(
        page,
        /^Imported 7 items, \d+ values across \d+ columns, 2 links into a new project$/,
      );
      await page
        .locator(".ph-name", { hasText: "Kitchen refit (plan)" })
        .waitFor();

      // The new project has the hierarchy, the dates and the links of the first.
      const boards = await invoke(page, "list_boards", {});
      const copy = boards.find((b) => b.name === "Kitchen refit (plan)");
      assert.ok(copy, "the imported project is listed");
      const bundle = await invoke(page, "get_board", { boardId: copy.id });
      const live = bundle.items.filter((i) => !i.deleted_at);
      const byName = Object.fromEntries(live.map((i) => [i.name, i]));
      assert.deepEqual(live.map((i) => i.name).sort(), [
        "Demolish old units",
        "Fit new units",
        "Handover",
        "Order a skip",
        "Phase 1 · Discovery",
        "Phase 2 · Build",
        "Phase 3 · Launch",
      ]);
      assert.equal(
        byName["Order a skip"].parent_id,
        byName["Demolish old units"].id,
      );
      assert.equal(
        byName["Fit new units"].parent_id,
        byName["Phase 1 · Discovery"].id,
      );
      assert.equal(byName["Phase 1 · Discovery"].parent_id, null);
      const timeline = bundle.columns.find((c) => c.title === "Timeline");
      const cell = (name) =>
        bundle.cells.find(
          (c) => c.item_id === byName[name].id && c.column_id === timeline.id,
        )?.value;
      assert.deepEqual(cell("Demolish old units"), {
        from: mon,
        to: mon + 4 * DAY,
      });
      assert.deepEqual(cell("Handover"), {
        from: mon + 14 * DAY,
        to: mon + 14 * DAY,
      });
      const links = bundle.deps.map((d) => [
        live.find((i) => i.id === d.pred_id).name,
        live.find((i) => i.id === d.succ_id).name,
        d.type,
        d.lag,
      ]);
      assert.deepEqual(links.sort(), [
        ["Demolish old units", "Fit new units", "FS", 2],
        ["Fit new units", "Handover", "SS", 0],
      ]);
      assert.deepEqual(errors, []);
    },
  );
});

test("the workbook export is kept in the project's files", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "planxml-workbook",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const boardId = await invoke(page, "create_board", {
        name: "Budget [2025]",
        scaffold: true,
      });
      const bundle = await invoke(page, "get_board", { boardId });
      const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
      for (const name of ["Quote", "Order"]) {
        await invoke(page, "create_item", {
          boardId,
          groupId: group.id,
          parentId: null,
          name,
        });
      }
      await page.reload();
      await page.locator(".app-shell").waitFor();
      await projectMenu(page, "Budget [2025]");
      await page.getByRole("menuitem", { name: /Export to Excel/ }).click();
      await toast(
        page,
        "Exported 2 rows across 1 sheet(s) to Budget [2025] (Excel).xml",
      );
      assert.deepEqual(errors, []);
    },
  );
});

// Not a check: the mapping dialog as a new user sees it, in a dark and a light theme.
test("screenshots of the mapping dialog", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const exported = join(env.home, "kitchen-shots.xml");
  await withPage(env.browser.context, "planxml-shots", async (page) => {
    await page.goto(env.serve.url);
    const { boardId } = await makePlanProject(page, "Bathroom refit");
    for (const theme of ["velora", "veloralight"]) {
      await page.evaluate(
        ([id, th]) => {
          localStorage.setItem("velora.lastBoardId", id);
          localStorage.setItem("velora.theme", th);
        },
        [boardId, theme],
      );
      await page.reload();
      await page.locator(".app-shell").waitFor();
      await answerDialogs(env.serve, exported);
      await projectMenu(page, "Bathroom refit");
      await page
        .getByRole("menuitem", { name: /Export to MS Project/ })
        .click();
      await toast(page, "Exported 7 tasks");
      await page.getByRole("button", { name: "Add to workspace" }).click();
      await screenshot(page, `planxml-${theme}-add-menu`);
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("menuitem", { name: /Import MS Project/ }).click();
      await (await chooser).setFiles(exported);
      const dialog = page.getByRole("dialog", { name: "Import mapping" });
      await dialog.getByText("7 items and 2 links found in").waitFor();
      await screenshot(page, `planxml-${theme}-dialog`);
      await dialog.getByRole("button", { name: "Cancel import" }).click();
    }
  });
});

// A plan as another program writes it: the project summary row, outline numbers, a baseline
// nested in a task, an unnamed resource and a link to a task that is not there.
const OTHER_WRITER = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Project xmlns="http://schemas.microsoft.com/project">
  <SaveVersion>14</SaveVersion>
  <Name>Depot racking</Name>
  <StartDate>2024-05-06T08:00:00</StartDate>
  <Tasks>
    <Task><UID>0</UID><ID>0</ID><Name>Depot racking</Name><OutlineLevel>0</OutlineLevel><Summary>1</Summary></Task>
    <Task><UID>1</UID><ID>1</ID><Name>Survey bays</Name><OutlineNumber>1</OutlineNumber><OutlineLevel>1</OutlineLevel>
      <Baseline><Number>0</Number><Start>2024-04-29T08:00:00</Start></Baseline>
      <Start>2024-05-06T08:00:00</Start><Finish>2024-05-08T17:00:00</Finish>
      <Work>PT7H30M0S</Work><PercentComplete>50</PercentComplete></Task>
    <Task><UID>4</UID><ID>2</ID><Name>Bolt uprights &amp; beams</Name><OutlineNumber>2</OutlineNumber><OutlineLevel>1</OutlineLevel>
      <Start>2024-05-09T08:00:00</Start><Finish>2024-05-15T17:00:00</Finish>
      <PredecessorLink><PredecessorUID>1</PredecessorUID><Type>1</Type><LinkLag>4800</LinkLag><LagFormat>7</LagFormat></PredecessorLink>
      <PredecessorLink><PredecessorUID>77</PredecessorUID><Type>1</Type><LinkLag>0</LinkLag></PredecessorLink></Task>
  </Tasks>
  <Resources>
    <Resource><UID>0</UID><ID>0</ID></Resource>
    <Resource><UID>1</UID><ID>1</ID><Name>Rack Co</Name><StandardRate>25.50/h</StandardRate></Resource>
  </Resources>
  <Assignments>
    <Assignment><UID>1</UID><TaskUID>4</TaskUID><ResourceUID>1</ResourceUID><Units>1</Units></Assignment>
  </Assignments>
</Project>
`;

test("files from other writers and hostile files through the import menu", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const file = (name, text) => {
    const path = join(env.home, name);
    writeFileSync(path, text);
    return path;
  };
  await withPage(
    env.browser.context,
    "planxml-other-writers",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const boardId = await invoke(page, "create_board", {
        name: "Depot",
        scaffold: true,
      });
      await page.evaluate(
        (id) => localStorage.setItem("velora.lastBoardId", id),
        boardId,
      );
      await page.reload();
      await page.locator(".app-shell").waitFor();
      await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
      await page.locator(".ph-name", { hasText: "Depot" }).waitFor();

      const pick = async (path) => {
        await page.getByRole("button", { name: "Add to workspace" }).click();
        const chooser = page.waitForEvent("filechooser");
        await page.getByRole("menuitem", { name: /Import MS Project/ }).click();
        await (await chooser).setFiles(path);
      };
      const dialog = page.getByRole("dialog", { name: "Import mapping" });

      // Refused or empty files end in a notice and no dialog.
      for (const [name, text, notice] of [
        [
          "laughs.xml",
          '<?xml version="1.0"?><!DOCTYPE Project [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><Project><Name>&b;</Name></Project>',
          "Could not read that file: the file declares a document type, which a plan file may not carry.",
        ],
        [
          "broken.xml",
          "<Project><Name>x</Project>",
          /^Could not read that file: it is not well-formed XML \(.+\)\.$/,
        ],
        [
          "summary.xml",
          "<Project><Tasks><Task><UID>0</UID></Task></Tasks></Project>",
          "Skipped the project summary row (UID 0).",
        ],
      ]) {
        await pick(file(name, text));
        await toast(page, notice);
        assert.equal(await dialog.count(), 0, name);
      }

      // Another writer's plan goes into the open project, reusing its columns.
      await pick(file("depot.xml", OTHER_WRITER));
      await dialog.getByText("2 items and 1 links found in").waitFor();
      await dialog
        .getByText("Skipped the project summary row (UID 0).")
        .waitFor();
      await dialog
        .getByText("Dropped 1 link(s) pointing at unknown tasks.")
        .waitFor();
      await dialog.getByLabel("Add to “Depot”").check();
      const goes = (label) => dialog.getByLabel(`Where ${label} goes`);
      await goes("Start + Finish").selectOption({
        label: "→ Timeline (existing)",
      });
      await goes("% Complete").selectOption({ label: "→ Progress (existing)" });
      await goes("Work (hours)").selectOption({
        label: "→ Est. Hours (existing)",
      });
      await goes("Resource names").selectOption({ label: "→ Tags (existing)" });
      await goes("Duration (days)").selectOption("skip");
      await screenshot(page, "planxml-add-to-current");
      await dialog
        .getByRole("button", { name: "Import 2 items · 4 columns" })
        .click();
      await toast(page, "Imported 2 items, 5 values across 4 columns, 1 links");
      await dialog.waitFor({ state: "detached" });

      const bundle = await invoke(page, "get_board", { boardId });
      const group = bundle.groups.find((g) => g.title === "Imported plan");
      assert.ok(group, "a new group on the open project");
      const items = bundle.items.filter((i) => i.group_id === group.id);
      assert.deepEqual(
        items.map((i) => i.name),
        ["Survey bays", "Bolt uprights & beams"],
      );
      const col = (title) => bundle.columns.find((c) => c.title === title).id;
      const value = (item, title) =>
        bundle.cells.find(
          (c) => c.item_id === item.id && c.column_id === col(title),
        )?.value;
      assert.equal(value(items[0], "Est. Hours"), 7.5);
      assert.deepEqual(value(items[0], "Progress"), { percent: 50 });
      assert.deepEqual(value(items[1], "Tags"), { tags: ["Rack Co"] });
      const survey = await page.evaluate(() =>
        new Date(2024, 4, 6, 8).getTime(),
      );
      assert.equal(value(items[0], "Timeline").from, survey);
      assert.equal(
        bundle.columns.filter((c) => c.title === "Timeline").length,
        1,
      );
      assert.deepEqual(
        bundle.deps.map((d) => [d.pred_id, d.succ_id, d.type, d.lag]),
        [[items[0].id, items[1].id, "FS", 1]],
      );
      assert.deepEqual(errors, []);
    },
  );
});
