// Team chat in two real browsers against velora-serve and a velora-team-server: a group with a
// mention, a dock toast and a reaction seen by the other side, a direct message with a linked
// item opened in the drawer, and chat switched off and on through the company policy.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/chat.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import { button, go, signedInTab, teamCall, teamLogin } from "./teamPages.mjs";
import {
  frames,
  HANG,
  launchBrowser,
  ready,
  screenshot,
  serveAndBrowser,
  settled,
} from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

const asked = (path, bearer, init) =>
  teamCall(env.team.address, path, bearer, init);
const tokenOf = async (person) =>
  (
    await teamLogin(env.team.address, person.email, person.password, {
      fingerprint: "dev-chat-test-api-00000000000",
      name: "Test",
    })
  ).body.token;

// Runs in the page: every chat stream it makes, to see which are still open.
function trackChatStreams() {
  const Real = window.EventSource;
  const made = (window.__chatStreams = []);
  window.EventSource = class extends Real {
    constructor(url, init) {
      super(url, init);
      if (String(url).includes("/api/chat/events")) made.push(this);
    }
  };
}
const chatStreams = (page) =>
  page.evaluate(() => ({
    made: window.__chatStreams.length,
    open: window.__chatStreams.filter((s) => s.readyState !== 2).length,
  }));

async function signedInPage(context, person) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await signedInTab(page, env.serve.url, person);
  return { page, errors };
}

test("two people chat: a mention, a toast, a reaction, a direct message with a linked item, chat off and on", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { editor: ann, viewer: bob, owner } = await env.team.reset("team");
  const me = async (p) => (await asked("/api/auth/me", await tokenOf(p))).body;
  for (const p of [ann, bob]) p.id = (await me(p)).id;
  const seeded = await env.team.control("POST", "/__test/seed-board", {
    items: 3,
    owner: ann.email,
    name: "Harbour works",
    visibility: "company",
  });
  const board = (await asked("/api/boards/" + seeded.id, await tokenOf(ann)))
    .body;
  const item = board.items[0];

  const second = await launchBrowser({
    viewport: { width: 1280, height: 800 },
  });
  t.after(() => second.close());
  await second.context.addInitScript(trackChatStreams);
  // B's clock runs as the real one until the test moves it on past the stream's retries.
  await second.context.clock.install();
  const A = await signedInPage(env.browser.context, ann);
  const B = await signedInPage(second.context, bob);
  t.after(() => A.page.close());

  try {
    // A makes a group with B and mentions B.
    await go(A.page, "chat");
    await A.page.getByText("No conversations yet.").waitFor();
    await A.page.getByTitle("New group").click();
    await A.page.getByPlaceholder("Site leads").fill("Harbour crew");
    await A.page.getByPlaceholder("Search colleagues").fill(bob.name);
    await A.page.locator(".chat-person", { hasText: bob.name }).click();
    await button(A.page, "Create group").click();
    const compose = A.page.getByPlaceholder("Message the group…");
    await compose.waitFor();
    await compose.fill("@" + bob.name.slice(0, 3));
    await A.page.locator(".mention-offer", { hasText: bob.name }).click();
    await compose.pressSequentially("please check the quay");
    await compose.press("Enter");
    const sentText = "@" + bob.name + " please check the quay";
    await A.page.locator(".chat-bubble", { hasText: sentText }).waitFor();
    await A.page
      .locator(".chat-mention", { hasText: "@" + bob.name })
      .waitFor();

    // B, on another page, gets a toast, opens the conversation from it and reacts. A toast
    // lives 5 s, so A's screenshots wait until it is taken.
    const toast = B.page.locator(".dock-toast", {
      hasText: "please check the quay",
    });
    await toast.click();
    await themedShots(A.page, "chat-page-group");
    const dockMsg = B.page.locator(".dock-msg", {
      hasText: "please check the quay",
    });
    await dockMsg.waitFor();
    await themedShots(B.page, "chat-dock-panel");
    await dockMsg.hover();
    await dockMsg.getByTitle("React 👍").click();
    await A.page.locator(".chat-reaction", { hasText: "👍 1" }).waitFor();

    // B starts a direct message with A from the dock's search.
    await B.page.locator(".dock-head").getByTitle("Back to the list").click();
    await B.page.getByRole("tab", { name: /^Chats/ }).click();
    await B.page
      .getByPlaceholder("Search people and chats")
      .fill(ann.name.slice(0, 4));
    await B.page.locator(".dock-list .chat-row", { hasText: ann.name }).click();
    await B.page
      .getByPlaceholder("Message " + ann.name)
      .fill("hello from the dock");
    await B.page.getByPlaceholder("Message " + ann.name).press("Enter");

    // A links an item in that direct message.
    const dmRow = A.page.locator(".chat-rail .chat-row", { hasText: bob.name });
    await dmRow.waitFor();
    await dmRow.click();
    await A.page
      .locator(".chat-bubble", { hasText: "hello from the dock" })
      .waitFor();
    await A.page.getByTitle("Attach a project or item").click();
    await A.page
      .getByPlaceholder("Search projects", { exact: true })
      .fill("Harbour");
    await A.page
      .locator(".chat-link-row", { hasText: "Harbour works" })
      .click();
    await A.page
      .getByPlaceholder("Search items in this project")
      .fill(item.name);
    await A.page
      .locator(".chat-link-row", { hasText: item.name })
      .first()
      .click();
    const dmCompose = A.page.getByPlaceholder("Message " + bob.name + "…");
    await dmCompose.fill("this one");
    await dmCompose.press("Enter");
    await A.page.locator(".chat-link-btn", { hasText: item.name }).waitFor();

    // B opens it from the full chat page: the item opens in the drawer.
    await go(B.page, "chat");
    await B.page.locator(".chat-rail .chat-row", { hasText: ann.name }).click();
    await B.page.locator(".chat-link-btn", { hasText: item.name }).click();
    await B.page.locator(`aside.drawer[data-item-id="${item.id}"]`).waitFor();
    await screenshot(B.page, "chat-open-item");

    // Chat off: the server ends B's chat streams, B reads the policy again, and on its change
    // the dock goes and every chat stream closes; none is tried again while chat stays off.
    const ownerToken = await tokenOf(owner);
    const policy = (enabled) =>
      asked("/api/admin/policy", ownerToken, {
        method: "PATCH",
        body: JSON.stringify({ chat_enabled: enabled }),
      });
    await go(B.page, "home");
    await B.page.locator(".dock-button").waitFor();
    const before = await chatStreams(B.page);
    assert.ok(before.open > 0);
    assert.equal((await policy(false)).status, 200);
    await B.page.locator(".dock-button").waitFor({ state: "detached" });
    await B.page.waitForFunction(() =>
      window.__chatStreams.every((s) => s.readyState === 2),
    );
    const closed = await chatStreams(B.page);
    // No stream was tried more than once after the server ended it.
    assert.ok(closed.made <= before.made + before.open);
    await go(B.page, "chat");
    await B.page.getByText("Chat is turned off for this company.").waitFor();
    await themedShots(B.page, "chat-off");
    // The time of the first retries passes at once; any request a timer sent is answered.
    await B.page.clock.runFor(2500);
    await settled(B.page);
    assert.deepEqual(await chatStreams(B.page), closed);

    // On again: the chat page's listing succeeds, the policy is read, and the dock and a
    // stream come back.
    assert.equal((await policy(true)).status, 200);
    await go(B.page, "home");
    await go(B.page, "chat");
    await B.page
      .locator(".chat-rail .chat-row", { hasText: "Harbour crew" })
      .waitFor();
    assert.equal(
      await B.page.getByText("Chat is turned off for this company.").count(),
      0,
    );
    await B.page.waitForFunction(() =>
      window.__chatStreams.some((s) => s.readyState !== 2),
    );
    await go(B.page, "home");
    await B.page.locator(".dock-button").waitFor();
    assert.deepEqual(A.errors, []);
    assert.deepEqual(B.errors, []);
  } finally {
    await screenshot(A.page, "chat-a-last").catch(() => {});
    await screenshot(B.page, "chat-b-last").catch(() => {});
  }
});

test("a long conversation read from its start ends at a message that arrives", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { editor: ann, viewer: bob } = await env.team.reset("team");
  const annToken = await tokenOf(ann);
  const bobId = (await asked("/api/auth/me", await tokenOf(bob))).body.id;
  const group = (
    await asked("/api/chat/channels", annToken, {
      method: "POST",
      body: JSON.stringify({
        name: "Long talk",
        kind: "group",
        members: [bobId],
      }),
    })
  ).body;
  const say = (body) =>
    asked(`/api/chat/channels/${group.id}/messages`, annToken, {
      method: "POST",
      body: JSON.stringify({ body }),
    });
  const B = await signedInPage(env.browser.context, bob);
  t.after(() => B.page.close());
  await go(B.page, "chat");
  await B.page.getByPlaceholder("Message the group…").waitFor();
  // The conversation grows while it is open, past the rows the list draws at once.
  const total = 160;
  for (let i = 1; i <= total; i++)
    await say(
      i % 9
        ? `line ${i}`
        : `line ${i}, long enough to wrap onto a second line of the list, so that rows differ in height`,
    );
  await B.page
    .locator(".chat-bubble", { hasText: new RegExp(`^line ${total}$`) })
    .waitFor();

  // Read from the start: the list draws the earlier rows as it reaches its top, and the rows
  // where messages arrive go far out of sight.
  const list = B.page.locator(".chat-messages");
  await list.hover();
  for (const end = Date.now() + HANG; Date.now() < end;) {
    const top = await list.evaluate((el) => el.scrollTop);
    const drawn = await B.page.locator(".chat-msg").count();
    if (top === 0 && drawn === total) break;
    await B.page.mouse.wheel(0, -1500);
    await frames(B.page);
  }
  assert.equal(await B.page.locator(".chat-msg").count(), total);
  await say("arrived while reading the start");
  const arrived = B.page.locator(".chat-bubble", {
    hasText: "arrived while reading the start",
  });
  await arrived.waitFor();
  // The list is at its end, with the new message wholly in view, once it has scrolled there.
  await B.page.waitForFunction(() => {
    const list = document.querySelector(".chat-messages");
    const row = [...document.querySelectorAll(".chat-bubble")].find((el) =>
      el.textContent.includes("arrived while reading the start"),
    );
    return (
      row &&
      row.getBoundingClientRect().bottom <=
        list.getBoundingClientRect().bottom &&
      list.scrollHeight - list.scrollTop - list.clientHeight <= 1
    );
  });
  const [box, row] = await Promise.all([
    list.boundingBox(),
    arrived.boundingBox(),
  ]);
  assert.ok(
    row.y + row.height <= box.y + box.height,
    `the new message ends at ${row.y + row.height}, below the list's end at ${box.y + box.height}`,
  );
  assert.ok(
    await list.evaluate(
      (el) => el.scrollHeight - el.scrollTop - el.clientHeight <= 1,
    ),
    "the list is at its end",
  );
  await screenshot(B.page, "chat-long-end");
  assert.deepEqual(B.errors, []);
});
