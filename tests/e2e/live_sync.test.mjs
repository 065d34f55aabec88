// Two windows on one team server in a real browser: what one user changes in a board's table
// shows in the other user's table without a reload, a favourite starred on one computer shows on
// the user's other computer after its pull, and the global search finds an item of a board that
// is not open and opens it.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/live_sync.test.mjs
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  launchBrowser,
  projectMenu,
  ready,
  serveAndBrowser,
  sidebarRow,
  withPage,
} from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1360, height: 860 },
  teamServer: true,
});

// The second computer: a browser of its own, so its storage is its own.
let second;
before(async () => {
  second = await launchBrowser({ viewport: { width: 1360, height: 860 } });
});
after(async () => {
  await second?.close();
});

const field = (page, label) => page.getByLabel(label, { exact: true });
const button = (page, name) => page.getByRole("button", { name, exact: true });

// Signs in through the gate on a page whose storage is empty at its first load.
async function signedIn(page, person) {
  await page.addInitScript(() => {
    if (!sessionStorage.getItem("live-test-cleared")) {
      localStorage.clear();
      sessionStorage.setItem("live-test-cleared", "1");
    }
  });
  await page.goto(env.serve.url);
  await field(page, "Email").fill(person.email);
  await field(page, "Password").fill(person.password);
  await button(page, "Sign in").click();
  await ready(page);
}

async function openBoard(page, name) {
  await sidebarRow(page, name).click();
  await page.locator(".vt-section").first().waitFor();
  await page
    .locator(".ph-name", { hasText: name })
    .waitFor({ state: "visible" });
}

const rowNamed = (page, name) =>
  page.locator(".vt-row", {
    has: page.locator(".vt-itemname", { hasText: new RegExp(`^${name}$`) }),
  });

// A call of the team server's API as the user signed in on the page.
async function asUser(page, method, path, body) {
  const token = await page.evaluate(() =>
    localStorage.getItem("velora.server.token"),
  );
  const res = await fetch(env.team.address + path, {
    method,
    headers: {
      "Content-Type": "application/json",
      Authorization: "Bearer " + token,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(res.ok, `${method} ${path}: ${res.status}`);
  return res.json();
}

// A marker that only a full reload of the page removes, and a record of the board's live
// events as the page received them.
const markPage = (page) =>
  page.evaluate(() => {
    window.__notReloaded = true;
    window.__liveEntities = [];
    window.addEventListener("velora:board-event", (e) =>
      window.__liveEntities.push(e.detail.entity),
    );
  });
// Runs in the page: the board event streams it opens, to wait for one to be open.
function trackBoardStreams() {
  const Real = window.EventSource;
  const made = (window.__boardStreams = []);
  window.EventSource = class extends Real {
    constructor(url, init) {
      super(url, init);
      if (/\/api\/boards\/[^/]+\/events/.test(String(url))) made.push(this);
    }
  };
}

const notReloaded = (page) =>
  page.evaluate(() => window.__notReloaded === true);
const liveEntities = (page) => page.evaluate(() => window.__liveEntities);

test("changes in one user's table appear in another user's table without a reload", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  const board = await env.team.control("POST", "/__test/seed-board", {
    items: 6,
    name: "Shared plan",
    owner: users.owner.email,
  });
  const notesCol = board.columns[4];

  await withPage(env.browser.context, "live-sync-a", async (a, errorsA) => {
    await withPage(second.context, "live-sync-b", async (b, errorsB) => {
      await b.addInitScript(trackBoardStreams);
      await signedIn(a, users.owner);
      await signedIn(b, users.editor);
      await openBoard(a, "Shared plan");
      await openBoard(b, "Shared plan");
      // The board's stream is open, so that the changes below can come by it, not by the poll.
      await b.waitForFunction(() =>
        window.__boardStreams.some((s) => s.readyState === 1),
      );
      await markPage(b);

      // A cell edit.
      const cellA = rowNamed(a, "Item 1").locator(
        `.vt-cell[data-col="${notesCol}"] .vx-inline`,
      );
      await cellA.click();
      await a.locator(".vx-inline-input").fill("Call the crane hire");
      await a.locator(".vx-inline-input").press("Enter");
      await rowNamed(b, "Item 1")
        .locator(`.vt-cell[data-col="${notesCol}"]`, {
          hasText: "Call the crane hire",
        })
        .waitFor();

      // An item renamed in place.
      await rowNamed(a, "Item 2").locator(".vt-itemname").dblclick();
      const name = a.getByRole("textbox", { name: "Item name" });
      await name.fill("Order the steel");
      await name.press("Enter");
      await rowNamed(b, "Order the steel").waitFor();

      // A new group.
      await a.locator(".vt-addgroup").click();
      const prompt = a.getByRole("dialog", { name: "New group" });
      await prompt.getByLabel("Group name").fill("Snagging");
      await prompt.getByRole("button", { name: "Add group" }).click();
      await b.locator(".vt-stitle", { hasText: "Snagging" }).waitFor();

      assert.equal(await notReloaded(b), true);
      // The changes came by the board's stream, not only by the poll.
      const seen = await liveEntities(b);
      for (const entity of ["cell", "item", "group"]) {
        assert.ok(seen.includes(entity), `${entity} in ${seen}`);
      }
      const sync = await b.evaluate(() =>
        JSON.parse(
          Object.entries(localStorage).find(([k]) =>
            k.startsWith("velora.sync.meta."),
          )?.[1] ?? "null",
        ),
      );
      assert.ok(sync && sync.fetched > 0, "the live sync kept its meta");
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    });
  });
});

test("a favourite starred on one computer shows on the user's other computer after its pull", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  await env.team.control("POST", "/__test/seed-board", {
    items: 2,
    name: "Harbour wall",
    owner: users.owner.email,
  });

  await withPage(env.browser.context, "prefs-a", async (a, errorsA) => {
    await withPage(second.context, "prefs-b", async (b, errorsB) => {
      await signedIn(a, users.owner);
      await signedIn(b, users.owner);
      await sidebarRow(b, "Harbour wall").waitFor();
      // Sent shortly after the change; once the server has it, the other computer pulls, as it
      // does on focus.
      const sent = a.waitForResponse(
        (r) =>
          new URL(r.url()).pathname === "/api/me/prefs" &&
          r.request().method() !== "GET" &&
          (r.request().postData() ?? "").includes("velora.favourites"),
      );
      await projectMenu(a, "Harbour wall", "Add to Favourites");
      await a.locator(".sb-favourites", { hasText: "Harbour wall" }).waitFor();
      assert.ok((await sent).ok());
      await b.evaluate(() => window.dispatchEvent(new Event("focus")));
      await b.locator(".sb-favourites", { hasText: "Harbour wall" }).waitFor();
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    });
  });
});

test("the global search finds an item of a board that is not open and opens it", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  await env.team.control("POST", "/__test/seed-board", {
    items: 3,
    name: "Shared plan",
    owner: users.owner.email,
  });
  const depot = await env.team.control("POST", "/__test/seed-board", {
    items: 3,
    name: "Depot",
    owner: users.owner.email,
  });

  await withPage(second.context, "search-b", async (b, errors) => {
    await signedIn(b, users.editor);
    await asUser(b, "POST", `/api/boards/${depot.id}/items`, {
      name: "Forklift licence renewal",
      group_id: depot.groups[0],
    });
    await openBoard(b, "Shared plan");
    await b.keyboard.press("Control+k");
    const box = b.getByRole("combobox", {
      name: "Search projects, items, notes, forum, people…",
    });
    assert.equal(
      await box.evaluate((el) => el === document.activeElement),
      true,
    );
    await box.fill("forklift");
    const hit = b.getByRole("option", { name: /Forklift licence renewal/ });
    await hit.waitFor();
    assert.match(await hit.innerText(), /Depot/);
    await themedShots(b, "global-search");
    await hit.click();
    await b.locator(".ph-name", { hasText: "Depot" }).waitFor();
    await b
      .locator("aside.drawer", { hasText: "Forklift licence renewal" })
      .waitFor();
    assert.equal(
      await b.evaluate(() => window.__VELORA_SHELL__.view()),
      "table",
    );

    // The user menu of an editor: no team administration.
    await b.keyboard.press("Escape");
    await b.locator("aside.drawer").waitFor({ state: "detached" });
    const avatar = b.locator(".um-button");
    assert.match(await avatar.getAttribute("title"), /^Signed in as /);
    await avatar.click();
    const menu = b.getByRole("menu", { name: "Account menu" });
    await menu.waitFor();
    assert.equal(await menu.getByText("Team administration").count(), 0);
    await themedShots(b, "user-menu");
    assert.deepEqual(errors, []);
  });
});
