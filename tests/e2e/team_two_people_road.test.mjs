// Two people of one team, each in a browser of their own against one team server: the owner and
// a company viewer. The road goes through Team administration over the whole window, a mention
// picked from the keyboard, a board the viewer may only read, the chat dock making way for the
// bell, the task dialog's word about connections, and a suspension that the suspended person's
// open page is told about.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_two_people_road.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { serveAndBrowser } from "./support.mjs";
import { themedShots } from "./shots.mjs";
import {
  asPageUser,
  button,
  go,
  moreBrowsers,
  openBoard,
  rowNamed,
  twoSignedIn,
} from "./teamPages.mjs";

const viewport = { width: 1280, height: 800 };
const env = serveAndBrowser({ viewport, teamServer: true });
const others = moreBrowsers(1, viewport);

// Whether a press at (x, y) lands on `selector` (or inside it) rather than on what lies under it.
const landsOn = (page, x, y, selector) =>
  page.evaluate(
    ([px, py, sel]) => !!document.elementFromPoint(px, py)?.closest(sel),
    [x, y, selector],
  );

test("two people of one team: admin over the whole window, keyboard mentions, read-only board, dock and bell, tasks, suspension", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, viewer } = await env.team.reset("team");
  const board = await env.team.control("POST", "/__test/seed-board", {
    items: 3,
    name: "Harbour wall",
    owner: owner.email,
    visibility: "company",
  });
  const status = board.columns[0];

  await twoSignedIn(
    env,
    others[0],
    ["team-road-owner", "team-road-viewer"],
    [owner, viewer],
    async (a, b, errorsA, errorsB) => {
      // Team administration, opened from the account menu in the top bar, covers the sidebar:
      // a press at its left edge lands on it, and one on the sidebar lands on the backdrop.
      await a.locator(".um-button").click();
      await a.getByRole("menuitem", { name: /Team administration/ }).click();
      const admin = a.getByRole("dialog", { name: "Team administration" });
      await admin.getByRole("tab", { name: "People" }).waitFor();
      const box = await admin.boundingBox();
      assert.ok(
        await landsOn(a, box.x + 4, box.y + box.height / 2, '[role="dialog"]'),
        "the dialog's left edge is under the sidebar",
      );
      assert.ok(
        await landsOn(a, 20, 400, ".dlg-backdrop"),
        "the sidebar is not covered by the dialog's backdrop",
      );
      await themedShots(a, "team-road-admin", admin);
      await admin.getByRole("button", { name: "Close" }).click();

      // A mention picked with Enter completes the name instead of sending "@Vi"; the caret
      // stays in the text, and the message names the person picked.
      const group = await asPageUser(
        env.team.address,
        a,
        "POST",
        "/api/chat/channels",
        {
          name: "Harbour crew",
          kind: "group",
          is_private: true,
          members: [viewer.id],
        },
      );
      await go(a, "chat");
      await a.getByText("Harbour crew").first().click();
      const field = a.getByPlaceholder("Message the group…");
      await field.click();
      await a.keyboard.type("Hi @Vie");
      await a.getByRole("option", { name: /Viewer User/ }).waitFor();
      await themedShots(a, "team-road-chat-mention", field);
      await a.keyboard.press("Enter");
      assert.equal(await field.inputValue(), "Hi @Viewer User ");
      await a.keyboard.type("please check the wall");
      assert.equal(
        await field.inputValue(),
        "Hi @Viewer User please check the wall",
      );
      await a.keyboard.press("Enter");
      await a.getByText("please check the wall").waitFor();
      const sent = await asPageUser(
        env.team.address,
        a,
        "GET",
        `/api/chat/channels/${group.id}/messages?limit=5`,
      );
      assert.deepEqual(
        sent.messages.map((m) => [
          m.body,
          (m.mentions ?? []).map((x) => x.id ?? x),
        ]),
        [["Hi @Viewer User please check the wall", [viewer.id]]],
      );

      // The viewer's board offers no New item, and its status cells open no menu.
      await openBoard(b, "Harbour wall");
      const cell = rowNamed(b, "Item 1").locator(
        `.vt-cell[data-col="${status}"]`,
      );
      await cell.waitFor();
      assert.equal(await button(b, "New item").count(), 0);
      await cell.click({ force: true });
      assert.equal(await b.locator(".vx-popup").count(), 0);
      await themedShots(b, "team-road-viewer-board");

      // On Kanban the viewer's cards open but do not move, and no card is offered to add; the
      // drawer shows the item with no field editor, no rename and no comment box.
      await b.evaluate(() => window.__VELORA_SHELL__.setView("kanban"));
      const card = b.locator(".kb-card", { hasText: "Item 1" });
      await card.waitFor();
      assert.equal(await card.getAttribute("draggable"), "false");
      assert.equal(await b.getByText("Add card").count(), 0);
      await themedShots(b, "team-road-viewer-kanban");
      await card.click();
      const drawer = b.getByRole("complementary", { name: "Item details" });
      await drawer
        .getByText(/read the comments on this project but not add any/)
        .waitFor();
      assert.ok((await drawer.locator(".drw-quick [inert]").count()) > 0);
      assert.equal(await drawer.getByTitle("Click to rename").count(), 0);
      assert.equal(
        await drawer.getByRole("button", { name: /^Post/ }).isVisible(),
        false,
      );
      await themedShots(b, "team-road-viewer-drawer", drawer);
      await drawer.getByRole("button", { name: "Close" }).click();

      // Home tells the viewer, who owns no project, about the shared one they are in.
      await go(b, "home");
      await b
        .getByText(
          "You own no projects on this server yet. You are in 1 shared project of your teammates, with nothing in it assigned to you.",
          { exact: false },
        )
        .waitFor();
      await themedShots(b, "team-road-viewer-home");

      // The dock's panel makes way for the bell's list, and closes when another page opens.
      const dockButton = b.getByRole("button", { name: /^Messages/ });
      const dock = b.getByRole("dialog", { name: "Messages" });
      await dockButton.click();
      await dock.waitFor();
      await b.getByText("Pick a conversation").waitFor();
      await themedShots(b, "team-road-dock", dock);
      await b.getByRole("button", { name: /^Notifications/ }).click();
      await dock.waitFor({ state: "detached" });
      const bellList = b.getByRole("dialog", { name: "Notifications" });
      await bellList.waitFor();
      await themedShots(b, "team-road-bell", bellList);
      await b.getByRole("button", { name: /^Notifications/ }).click();
      await dockButton.click();
      await dock.waitFor();
      await go(b, "tasks");
      await dock.waitFor({ state: "detached" });

      // The task dialog says that tasks go to connections, and shows the date format in use.
      await b.getByRole("button", { name: "New task" }).first().click();
      const task = b.getByRole("dialog", { name: "New task" });
      await task.getByText(/you have no connections yet/).waitFor();
      assert.equal(
        await task.getByTitle("Due date").textContent(),
        "dd-mm-yyyy",
      );
      await themedShots(b, "team-road-task", task);
      await task.getByRole("button", { name: "Open Connections" }).click();
      await task.waitFor({ state: "detached" });
      await b.getByRole("heading", { name: "Connections" }).first().waitFor();

      // Suspension asks first; the suspended person's open page then says what happened.
      await a.locator(".um-button").click();
      await a.getByRole("menuitem", { name: /Team administration/ }).click();
      await admin.locator(`tr[data-person="${viewer.email}"]`).waitFor();
      await admin
        .locator(`tr[data-person="${viewer.email}"]`)
        .getByRole("button", { name: "Suspend" })
        .click();
      const ask = a.locator(".dlg", { hasText: "Suspend Viewer User?" });
      await ask.waitFor();
      await themedShots(a, "team-road-suspend-ask", ask);
      await ask.getByRole("button", { name: "Suspend" }).click();
      await admin
        .locator(`tr[data-person="${viewer.email}"]`)
        .getByText("Suspended")
        .waitFor();

      await go(b, "tasks");
      const told = b.getByRole("alertdialog", {
        name: "You have been signed out",
      });
      await told.waitFor();
      await themedShots(b, "team-road-signed-out", told);
      await told.getByRole("button", { name: "Go to sign-in" }).click();
      await b.getByRole("button", { name: "Sign in", exact: true }).waitFor();

      // Activity says who suspended whom, in words.
      await admin.getByRole("tab", { name: "Activity" }).click();
      const entry = admin.getByRole("row", {
        name: new RegExp(`${owner.name}.*Suspended ${viewer.email}`),
      });
      await entry.waitFor();
      await themedShots(a, "team-road-activity", admin);
      await admin.getByRole("button", { name: "Close" }).click();

      assert.deepEqual(errorsA, []);
      // The viewer's page logs the refusals of its last requests as the session ended.
      assert.deepEqual(
        errorsB.filter((e) => !/401|session has ended/i.test(String(e))),
        [],
      );
    },
  );
});
