// Announcements, tasks, My work, the bell and item comments between two people on one team
// server, each in a browser profile of their own: an administrator (A) and an editor (B).
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/bulletin_road.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  asPageUser,
  button,
  go,
  heading,
  moreBrowsers,
  openBoard,
  signedInTab,
} from "./teamPages.mjs";
import { serveAndBrowser } from "./support.mjs";

const VIEWPORT = { width: 1360, height: 860 };
const env = serveAndBrowser({ viewport: VIEWPORT, teamServer: true });
// Filled before the tests run: B's browser.
const others = moreBrowsers(1, VIEWPORT);

const asUser = (page, method, path, body) =>
  asPageUser(env.team.address, page, method, path, body);

const main = (page) => page.locator("main.content");
const badge = (page, key) =>
  page.locator(`nav.sidebar [data-nav="${key}"] .sb-badge`);
const card = (page, title) =>
  main(page).locator(".ann-card", { hasText: title });
const localDay = (d = new Date()) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

const ANNOUNCEMENT = "Fire drill on Friday";
const TASK = "Check the scaffold tags";

test("two people pass announcements, a task, its updates and an item comment", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  const members = Object.keys(users).length;
  // A private project of A's that B works on and the viewer cannot see.
  const board = await env.team.control("POST", "/__test/seed-board", {
    items: 2,
    name: "Harbour works",
    owner: users.admin.email,
    visibility: "private",
  });
  const a = await env.browser.context.newPage();
  const b = await others[0].context.newPage();
  const errors = [];
  for (const p of [a, b]) p.on("pageerror", (e) => errors.push(e.message));
  try {
    await signedInTab(a, env.serve.url, users.admin);
    await signedInTab(b, env.serve.url, users.editor);
    await asUser(a, "POST", `/api/boards/${board.id}/members`, {
      user_id: users.editor.id,
      role: "editor",
    });
    // Tasks go to connections: A asks, B accepts.
    await asUser(a, "POST", "/api/nexa/connections", {
      user_id: users.editor.id,
    });
    await asUser(b, "POST", "/api/nexa/connections/respond", {
      user_id: users.admin.id,
      action: "accept",
    });

    // A posts an announcement with a Home banner, asking everyone to acknowledge it.
    await go(b, "home");
    await go(a, "announcements");
    await heading(a, "Announcements").waitFor();
    await button(a, "New announcement").click();
    await a.getByLabel("Title", { exact: true }).fill(ANNOUNCEMENT);
    await a
      .getByLabel("Message", { exact: true })
      .fill("Meet at the yard gate when the siren sounds.");
    await a.getByLabel("Ask everyone to acknowledge").check();
    await a.getByLabel("Show as a banner on everyone's Home").check();
    await button(a, "Post").click();
    await card(a, ANNOUNCEMENT)
      .getByText(`0 of ${members} acknowledged`)
      .waitFor();

    // B's Home shows the banner; B reads and acknowledges it, and A's card counts it.
    const banner = main(b).locator(".home-banner", { hasText: ANNOUNCEMENT });
    await banner.waitFor();
    await themedShots(b, "bulletin-home-banner");
    await banner.getByRole("button", { name: "Read", exact: true }).click();
    await heading(b, "Announcements").waitFor();
    await card(b, ANNOUNCEMENT)
      .getByRole("button", { name: "Acknowledge", exact: true })
      .click();
    await card(b, ANNOUNCEMENT).getByText("✓ You acknowledged").waitFor();
    await card(a, ANNOUNCEMENT)
      .getByText(`1 of ${members} acknowledged`)
      .waitFor();
    await themedShots(a, "bulletin-announcements");

    // A sends B a task due today; B's bell pings from the stream and the Tasks badge rises.
    await go(b, "home");
    await main(b).locator('[data-widget="mytasks"]').waitFor();
    assert.equal(await badge(b, "tasks").count(), 0);
    await go(a, "tasks");
    await button(a, "New task").click();
    await a.getByLabel("Task", { exact: true }).fill(TASK);
    await a
      .getByRole("combobox", { name: /^Assign to/ })
      .selectOption({ label: "Editor User" });
    await a.getByLabel("Due date", { exact: true }).fill(localDay());
    await button(a, "Send task").click();
    await main(a)
      .getByRole("button", { name: /^Sent by me/ })
      .click();
    await main(a).getByText(TASK).waitFor();
    await themedShots(a, "bulletin-tasks");
    await b
      .locator(".ntf-ping", { hasText: "Admin User sent you a task" })
      .waitFor();
    await badge(b, "tasks").filter({ hasText: /^1$/ }).waitFor();
    const widget = main(b).locator(".home-task", { hasText: TASK });
    await widget.getByText("Today", { exact: true }).waitFor();
    await themedShots(b, "bulletin-home-signed-in");

    // B's calendar holds the task on today.
    await go(b, "mycalendar");
    await main(b)
      .getByText("✓ " + TASK)
      .waitFor();
    await themedShots(b, "bulletin-mycalendar");

    // B marks it done in My work; A finds it under Completed.
    await go(b, "mywork");
    await heading(b, "My work").waitFor();
    const row = main(b).locator(".work-row", { hasText: TASK });
    await themedShots(b, "bulletin-mywork");
    await row.getByRole("button", { name: "Not started" }).click();
    await b.getByRole("menuitem", { name: "Done" }).click();
    await row.waitFor({ state: "detached" });
    await main(a)
      .getByRole("button", { name: /^Completed/ })
      .click();
    await heading(a, "Completed tasks").waitFor();
    await main(a).getByText(TASK).waitFor();
    await themedShots(a, "bulletin-completed");

    // B mentions A in an update; A's bell lists it and a click opens the task.
    await go(b, "tasks");
    await main(b)
      .getByRole("button", { name: /^Completed/ })
      .click();
    await main(b).getByText(TASK).click();
    const panel = b.getByRole("complementary", { name: "Task" });
    const update = panel.getByPlaceholder(
      "Write an update… use @ to mention someone",
    );
    await update.click();
    await b.keyboard.type("Done, @Adm");
    await panel.getByRole("option", { name: "Admin User" }).click();
    await b.keyboard.type("the tags are renewed.");
    await panel.getByRole("button", { name: "Post update" }).click();
    await panel.getByText("Done, @Admin User the tags are renewed.").waitFor();
    await go(a, "home");
    const bell = a.locator(".ntf-bell");
    await bell.and(a.locator('[aria-label$="unread"]')).waitFor();
    await bell.click();
    const entry = a
      .getByRole("dialog", { name: "Notifications" })
      .getByRole("button", {
        name: /Editor User mentioned you in a task update/,
      });
    await entry.waitFor();
    await themedShots(a, "bulletin-bell");
    await entry.click();
    await a
      .getByRole("complementary", { name: "Task" })
      .getByText("Done, @Admin User the tags are renewed.")
      .waitFor();

    // A comments on an item, mentioning someone without access, and is offered the invite.
    await openBoard(a, "Harbour works");
    const itemRow = (page) =>
      page.locator(".vt-row", {
        has: page.locator(".vt-itemname", { hasText: /^Item 1$/ }),
      });
    await itemRow(a).locator(".vt-itemname").click();
    const drawer = a.locator("aside.drawer");
    const comment = drawer.getByPlaceholder(
      "Write an update… use @ to mention someone",
    );
    await comment.click();
    await a.keyboard.type("Ask @View");
    await drawer.getByRole("button", { name: "Viewer User" }).click();
    await a.keyboard.type("about the survey.");
    await drawer.getByRole("button", { name: "Post update" }).click();
    const invite = a.getByRole("dialog", {
      name: "Viewer User cannot see this project",
    });
    await invite.waitFor();
    await themedShots(a, "bulletin-comment-invite");
    await invite.getByRole("button", { name: "Invite", exact: true }).click();
    await a.getByText("Invited 1 person to this board").waitFor();

    // B's table counts the comment on the item.
    await openBoard(b, "Harbour works");
    await itemRow(b)
      .getByRole("button", { name: "1 update", exact: true })
      .waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await a.close();
    await b.close();
  }
});
