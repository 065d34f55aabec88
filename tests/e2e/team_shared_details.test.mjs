// Two people on one team server, each in a browser of their own: two-factor sign-in turned on
// from the account page and required by an administrator; a viewer told why edit access cannot
// be given; a new project's description and colour reaching the teammate; and a new member
// offered in the Owner picker at once, in the sharer's window and in the teammate's.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_shared_details.test.mjs
import assert from "node:assert/strict";
import { createHmac } from "node:crypto";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import { ready, serveAndBrowser, setView, sidebarRow } from "./support.mjs";
import {
  asPageUser,
  button,
  heading,
  moreBrowsers,
  openAdmin,
  openBoard,
  rowNamed,
  signIn,
  teamSession,
  twoSignedIn,
} from "./teamPages.mjs";

const viewport = { width: 1280, height: 800 };
const env = serveAndBrowser({ viewport, teamServer: true });
const others = moreBrowsers(1, viewport);

// The authenticator's current code for a base32 key.
function totp(secret, seconds) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = "";
  for (const ch of secret.replace(/[\s=]/g, "").toUpperCase())
    bits += alphabet.indexOf(ch).toString(2).padStart(5, "0");
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(seconds / 30)));
  const mac = createHmac("sha1", key).update(counter).digest();
  const at = mac[mac.length - 1] & 15;
  return String((mac.readUInt32BE(at) & 0x7fffffff) % 1_000_000).padStart(
    6,
    "0",
  );
}

async function securityTab(page) {
  await setView(page, "account");
  await page.getByRole("tab", { name: "Security" }).click();
}

test("two-factor sign-in is turned on from the account page, and an administrator requires it", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  await twoSignedIn(
    env,
    others[0],
    ["team-mfa-owner", "team-mfa-editor"],
    [owner, editor],
    async (a, b, errorsA, errorsB) => {
      // Nothing requires it yet, and the page does not claim that anything does.
      await securityTab(b);
      await b
        .getByText("Off. This account signs in with a password only.")
        .waitFor();
      assert.equal(await b.getByText(/Company policy requires/).count(), 0);
      await button(b, "Set up authenticator app").click();
      await heading(b, "Scan this with your authenticator").waitFor();
      await b.getByRole("img", { name: "QR code" }).waitFor();
      await themedShots(b, "team-mfa-enrol");
      await b
        .getByRole("button", { name: "Cannot scan? Type it in instead" })
        .click();
      const secret = await b.getByTestId("mfa-secret").innerText();
      const now = (await env.team.control("GET", "/__test/clock")).now_ms;
      await b.getByLabel("Six-digit code").fill(totp(secret, now / 1000));
      await button(b, "Confirm").click();
      await heading(b, "Save your recovery codes").waitFor();
      assert.equal(
        await b
          .getByRole("list", { name: "Recovery codes" })
          .locator("li")
          .count(),
        10,
      );
      await themedShots(b, "team-mfa-codes");
      await b.getByLabel("I have stored these somewhere safe").check();
      await button(b, "Continue").click();
      await b
        .getByText("On — authenticator app. 10 recovery code(s) left.")
        .waitFor();
      await themedShots(b, "team-mfa-on");
      // Still signed in on the same page.
      assert.ok(
        await b.evaluate(() => localStorage.getItem("velora.server.token")),
      );

      // The owner requires a second step for everyone from Sign-in security.
      await openAdmin(a);
      await a.getByRole("tab", { name: "Sign-in security" }).click();
      const requireBox = a.getByLabel(/Require a second step for everyone/);
      // The box follows the saved setting, so it ticks once the server has answered.
      await requireBox.click();
      await a.getByText(/Everyone must now use a second step/).waitFor();
      assert.equal(await requireBox.isChecked(), true);
      await themedShots(a, "team-mfa-require");
      // Without a mail route, the set-up at the next sign-in offers only what works.
      await env.team.control("POST", "/__test/team", { mail: false });
      await a.evaluate(() => {
        localStorage.removeItem("velora.server.token");
        localStorage.removeItem("velora.server.user");
      });
      await a.reload();
      await signIn(a, owner.email, owner.password);
      await heading(a, "Set up two-factor sign-in").waitFor();
      await a.getByRole("button", { name: /Authenticator app/ }).waitFor();
      await a
        .getByText(/your server has no delivery route configured/)
        .waitFor();
      assert.equal(
        await a.getByRole("button", { name: /Emailed code/ }).count(),
        0,
      );
      await themedShots(a, "team-mfa-choose");
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    },
  );
});

test("a viewer asking for edit access is told why the owner cannot give it", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, viewer } = await env.team.reset("team");
  const { call } = await teamSession(env.team.address, owner, {
    fingerprint: "dev-seeding-script-000000000",
    name: "Seeding script",
  });
  await call("POST", "/api/boards", {
    name: "Depot refit",
    seed: false,
    visibility: "company",
  });
  await twoSignedIn(
    env,
    others[0],
    ["team-ask-owner", "team-ask-viewer"],
    [owner, viewer],
    async (a, b, errorsA, errorsB) => {
      await openBoard(b, "Depot refit");
      await b.getByRole("button", { name: /Request edit access/ }).click();
      await button(b, "Send request").click();
      await b
        .getByText(
          "Your team role is viewer, which no project's owner can raise. Ask a team administrator to change your team role.",
        )
        .waitFor();
      await themedShots(b, "team-ask-refused");
      // Nothing reached the owner's inbox.
      const requests = await asPageUser(
        env.team.address,
        a,
        "GET",
        "/api/access-requests",
      );
      assert.deepEqual(requests.requests, []);
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    },
  );
});

test("a new project's details reach the teammate, and a new member can be picked at once", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  await twoSignedIn(
    env,
    others[0],
    ["team-details-owner", "team-details-editor"],
    [owner, editor],
    async (a, b, errorsA, errorsB) => {
      // The owner makes a project with a description and a colour, then keeps it private.
      await a.getByRole("button", { name: "Add to workspace" }).click();
      await a.getByRole("menuitem", { name: /New project/ }).click();
      const dialog = a.getByRole("dialog", { name: "New project" });
      await dialog.getByLabel("Project name").fill("Roof repair");
      await dialog.getByLabel("Description").fill("Fix the roof before winter");
      await dialog.getByRole("button", { name: "#a855f7" }).click();
      await dialog.getByRole("button", { name: "Create project" }).click();
      await a.locator(".ph-name", { hasText: "Roof repair" }).waitFor();
      const boards = await asPageUser(
        env.team.address,
        a,
        "GET",
        "/api/boards",
      );
      const project = boards.boards.find((x) => x.name === "Roof repair");
      await asPageUser(
        env.team.address,
        a,
        "PATCH",
        `/api/boards/${project.id}`,
        {
          visibility: "private",
        },
      );
      const bundle = await asPageUser(
        env.team.address,
        a,
        "GET",
        `/api/boards/${project.id}`,
      );
      const ownerCol = bundle.columns.find((c) => c.type === "people").id;
      const group = bundle.groups.slice().sort((x, y) => x.pos - y.pos)[0];
      await asPageUser(
        env.team.address,
        a,
        "POST",
        `/api/boards/${project.id}/items`,
        {
          name: "Order slates",
          group_id: group.id,
        },
      );
      const ownerCell = (page) =>
        rowNamed(page, "Order slates").locator(
          `.vt-cell[data-col="${ownerCol}"] .vx-people-cell`,
        );
      const pickable = (page, name) =>
        page.locator(".vx-popup-row", { hasText: name });
      // Whether the picker offers the person: opened, counted, closed.
      const pickableNow = async (page, name) => {
        await ownerCell(page).click();
        await pickable(page, "Owner User").waitFor();
        const n = await pickable(page, name).count();
        await page.keyboard.press("Escape");
        return n;
      };

      // Private, read afresh: nobody but the owner can be picked yet.
      await a.reload();
      await ready(a);
      await openBoard(a, "Roof repair");
      await rowNamed(a, "Order slates").waitFor({ timeout: 10000 });
      await ownerCell(a).click();
      await pickable(a, "Owner User").waitFor();
      assert.equal(await pickable(a, "Editor User").count(), 0);
      await a.keyboard.press("Escape");

      // Shared from the header: the teammate is offered as Owner without a reload.
      await a.locator(".share-pill").click();
      const sharing = a.getByRole("dialog", {
        name: "Sharing and permissions",
      });
      await sharing.getByRole("button", { name: "+ Add people" }).click();
      await sharing.getByPlaceholder("Search people by name").fill("Editor");
      await sharing.getByRole("button", { name: "Add as editor" }).click();
      await sharing
        .getByText("Editor User can now edit this project.")
        .waitFor();
      await a.keyboard.press("Escape");
      await ownerCell(a).click();
      await pickable(a, "Editor User").waitFor({ timeout: 10000 });
      await themedShots(a, "team-details-owner-picker");
      await a.keyboard.press("Escape");

      // The teammate sees the description and colour typed in New project.
      await b.reload();
      await openBoard(b, "Roof repair");
      await b.getByText("Fix the roof before winter").waitFor();
      const colour = await sidebarRow(b, "Roof repair")
        .locator(".sb-avatar")
        .evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.equal(colour, "rgb(168, 85, 247)");
      const listed = await asPageUser(
        env.team.address,
        b,
        "GET",
        "/api/boards",
      );
      const seen = listed.boards.find((x) => x.id === project.id);
      assert.equal(seen.description, "Fix the roof before winter");
      assert.equal(seen.color, "#a855f7");
      await themedShots(b, "team-details-teammate");

      // Someone added while the teammate has the project open is offered to them at once.
      await rowNamed(b, "Order slates").waitFor();
      // (Team administrators reach every project, so they are offered already.)
      assert.equal(await pickableNow(b, "Viewer User"), 0);
      const people = await asPageUser(
        env.team.address,
        a,
        "GET",
        "/api/nexa/people",
      );
      const viewer = people.people.find((p) => p.name === "Viewer User");
      await asPageUser(
        env.team.address,
        a,
        "POST",
        `/api/boards/${project.id}/members`,
        {
          user_id: viewer.id,
          role: "viewer",
        },
      );
      await ownerCell(b).click();
      await pickable(b, "Viewer User").waitFor({ timeout: 10000 });
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    },
  );
});
