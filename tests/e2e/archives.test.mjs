// Browser test of attachments and project files against velora-serve: a file attached to an
// update from the drawer travels through an exported project file into the imported copy.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/archives.test.mjs
import assert from "node:assert/strict";
import { writeFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  answerDialogs,
  invoke,
  projectMenu,
  serveAndBrowser,
  sidebarRow,
  toast,
  viewTab,
  withPage,
  until,
} from "./support.mjs";

const NEEDED = [
  "create_board",
  "create_item",
  "attach_files",
  "add_update",
  "export_project",
  "import_project",
];

const env = serveAndBrowser({
  viewport: { width: 1440, height: 900 },
  needed: NEEDED,
  scratch: "velora-e2e-home-",
});

async function openCard(page, project, card) {
  await sidebarRow(page, project).click();
  await page.locator(".ph-name", { hasText: project }).waitFor();
  await viewTab(page, "Board").click();
  await page.locator(".kb-card", { hasText: card }).click();
  return page.locator("aside.drawer");
}

test("a file attached in the drawer comes back with the imported copy", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const source = join(env.home, "brief.txt");
  writeFileSync(source, "the brief");
  const exported = join(env.home, "Archive project.velora");

  await withPage(
    env.browser.context,
    "archives-round-trip",
    async (page, errors) => {
      await page.goto(env.serve.url);
      const boardId = await invoke(page, "create_board", {
        name: "Archive project",
        scaffold: true,
      });
      const bundle = await invoke(page, "get_board", { boardId });
      const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
      await invoke(page, "create_item", {
        boardId,
        groupId: group.id,
        parentId: null,
        name: "Send the brief",
      });
      await page.reload();
      await page.locator(".app-shell").waitFor();

      // Attach from the drawer and post the update.
      const drawer = await openCard(page, "Archive project", "Send the brief");
      await answerDialogs(env.serve, [source]);
      await drawer.getByRole("button", { name: /Attach file/ }).click();
      await drawer.locator(".drw-chip", { hasText: "brief.txt" }).waitFor();
      await drawer.locator("textarea").fill("Here is the brief");
      await drawer.getByRole("button", { name: "Post update" }).click();
      await drawer
        .locator(".drw-update .drw-file", { hasText: "brief.txt" })
        .waitFor();
      await drawer.getByRole("button", { name: "Close" }).click();

      // Export through the project's menu into the place the save dialog gives.
      await answerDialogs(env.serve, exported);
      await projectMenu(page, "Archive project", /Export project file/);
      await toast(page, `Exported → ${exported}`);
      assert.equal(readFileSync(exported).subarray(0, 2).toString(), "PK");

      // Import it again from the add menu; the copy opens.
      await answerDialogs(env.serve, exported);
      await page.getByRole("button", { name: "Add to workspace" }).click();
      await page.getByRole("menuitem", { name: /Import project/ }).click();
      await toast(page, "Project imported");
      await page
        .locator(".ph-name", { hasText: "Archive project (imported)" })
        .waitFor();

      // The copy's update carries its own copy of the file.
      const copyDrawer = await openCard(
        page,
        "Archive project (imported)",
        "Send the brief",
      );
      const file = copyDrawer.locator(".drw-update .drw-file", {
        hasText: "brief.txt",
      });
      await file.waitFor();
      const boards = await invoke(page, "list_boards", {});
      const copy = boards.find((b) => b.name === "Archive project (imported)");
      assert.ok(copy, "the imported board is listed");
      await file.click();
      await until("the file's opening", () =>
        env.serve.stderr().includes(`open file`),
      );
      const opened =
        /velora-serve: open file (.*)\n/.exec(env.serve.stderr())?.[1] ?? "";
      assert.ok(opened.includes(`/${copy.id}/`), `opened ${opened}`);
      assert.equal(readFileSync(opened, "utf8"), "the brief");
      assert.deepEqual(errors, []);
    },
  );
});
