// The connection page and the account page in a real browser, against velora-serve and a
// velora-team-server: a picture and a password saved, every other session ended, and signing
// out to work on this computer only.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/account_pages.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  button,
  field,
  go,
  heading,
  signedInTab,
  teamCall,
  teamLogin,
} from "./teamPages.mjs";
import {
  launchBrowser,
  ready,
  serveAndBrowser,
  tryInvoke,
  withPage,
} from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

const NEW_PASSWORD = "a fresh account passphrase";

const token = (page) =>
  page.evaluate(() => localStorage.getItem("velora.server.token"));

const signedInPage = (page, person) => signedInTab(page, env.serve.url, person);

const asked = (path, bearer, init) =>
  teamCall(env.team.address, path, bearer, init);
const login = (email, password) =>
  teamLogin(env.team.address, email, password, {
    fingerprint: "dev-second-browser-0000000000",
    name: "Second browser",
  });

// A PNG of 1000 by 400 pixels: red on the left 300, green in the middle 400, blue on the right.
async function widePicture(page) {
  const url = await page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 1000;
    c.height = 400;
    const g = c.getContext("2d");
    for (const [x, w, colour] of [
      [0, 300, "#ff0000"],
      [300, 400, "#00ff00"],
      [700, 300, "#0000ff"],
    ]) {
      g.fillStyle = colour;
      g.fillRect(x, 0, w, 400);
    }
    return c.toDataURL("image/png");
  });
  return Buffer.from(url.split(",")[1], "base64");
}

// Size and corner colours of a picture, decoded by the page.
function pictureFacts(page, src) {
  return page.evaluate(async (s) => {
    const img = new Image();
    img.src = s;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const at = (x, y) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)];
    return {
      width: img.naturalWidth,
      height: img.naturalHeight,
      corners: [at(2, 2), at(c.width - 3, c.height - 3)],
    };
  }, src);
}

const greenish = ([r, g, b]) => g > 200 && r < 60 && b < 60;

test("the account page saves a picture and a password", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { editor } = await env.team.reset("team");
  await withPage(
    env.browser.context,
    "account-profile",
    async (page, errors) => {
      await signedInPage(page, editor);
      await go(page, "account");
      await heading(page, "My account").waitFor();
      await heading(page, "Your details").waitFor();

      await page.getByTestId("picture-file").setInputFiles({
        name: "wide.png",
        mimeType: "image/png",
        buffer: await widePicture(page),
      });
      await page.getByAltText("Your picture").waitFor();
      await field(page, "Job title").fill("  Site planner ");
      await button(page, "Save changes").click();
      await page.getByText("Your profile has been saved.").waitFor();

      const me = (await asked("/api/auth/me", await token(page))).body;
      assert.equal(me.job_title, "Site planner");
      assert.match(me.avatar, /^data:image\/jpeg;base64,/);
      const facts = await pictureFacts(page, me.avatar);
      assert.deepEqual([facts.width, facts.height], [256, 256]);
      assert.ok(facts.corners.every(greenish), JSON.stringify(facts.corners));
      await themedShots(page, "account-profile", heading(page, "My account"));

      // The saved picture is what the page shows after a reload.
      await page.reload();
      await ready(page);
      await go(page, "account");
      assert.equal(
        await page.getByAltText("Your picture").getAttribute("src"),
        me.avatar,
      );

      await page.getByRole("tab", { name: "Password" }).click();
      await field(page, "Current password").fill(editor.password);
      await field(page, "New password").fill(editor.password);
      await field(page, "Confirm new password").fill(editor.password);
      await button(page, "Change password").click();
      await page
        .getByText("The new password must be different from the old one.")
        .waitFor();
      await field(page, "Current password").fill("not the password");
      await field(page, "New password").fill(NEW_PASSWORD);
      await field(page, "Confirm new password").fill(NEW_PASSWORD);
      await button(page, "Change password").click();
      await page.getByText("Your current password is not right.").waitFor();
      await field(page, "Current password").fill(editor.password);
      await themedShots(page, "account-password");
      await button(page, "Change password").click();
      await page
        .getByText("Password changed. Your other devices have been signed out.")
        .waitFor();

      assert.equal((await login(editor.email, editor.password)).status, 401);
      assert.equal((await login(editor.email, NEW_PASSWORD)).status, 200);
      // This page's own session goes on.
      assert.equal(
        (await asked("/api/auth/me", await token(page))).status,
        200,
      );
      assert.deepEqual(errors, []);
    },
  );
});

test('"Sign out of all other devices" ends another browser\'s session at its next request', async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { viewer } = await env.team.reset("team");
  // The second browser signs in through the API and stores the session as the client does.
  const second = await launchBrowser({
    viewport: { width: 1280, height: 800 },
  });
  t.after(() => second.close());
  const { body } = await login(viewer.email, viewer.password);
  const other = await second.context.newPage();
  await other.addInitScript(
    ([tok, user]) => {
      if (sessionStorage.getItem("seeded")) return;
      localStorage.setItem("velora.server.token", tok);
      localStorage.setItem("velora.server.user", JSON.stringify(user));
      sessionStorage.setItem("seeded", "1");
    },
    [body.token, body.user],
  );
  await other.goto(env.serve.url);
  await ready(other);

  await withPage(
    env.browser.context,
    "account-devices",
    async (page, errors) => {
      await signedInPage(page, viewer);
      await go(page, "account");
      await page.getByRole("tab", { name: "Devices" }).click();
      const rows = page.locator(".acct-sessions tbody tr");
      await rows.nth(1).waitFor();
      assert.equal(await rows.count(), 2);
      await rows.filter({ hasText: "This device" }).waitFor();
      await rows.filter({ hasText: "Second browser" }).waitFor();
      await themedShots(page, "account-devices");

      await button(page, "Sign out of all other devices").click();
      await page.getByText("Signed out of 1 other device.").waitFor();
      await rows.nth(0).waitFor();
      assert.equal(await rows.count(), 1);

      // The other browser's next request finds its session gone and signs it out there: the
      // stream it opens again once the server has ended it, or the page a click here opens,
      // whichever comes first (a click behind the notice that says so never lands).
      void go(other, "account").catch(() => {});
      await other.waitForFunction(
        () => localStorage.getItem("velora.server.token") === null,
      );
      await other.reload();
      await other
        .getByRole("button", { name: "Sign in", exact: true })
        .waitFor();
      assert.equal(await other.locator(".app-shell").count(), 0);

      await page.getByRole("tab", { name: "Security" }).click();
      await page
        .getByText("Off. This account signs in with a password only.")
        .waitFor();
      await themedShots(page, "account-security");
      assert.deepEqual(errors, []);
    },
  );
});

test('"Sign out and work locally" on the connection page reaches the local backend', async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { admin } = await env.team.reset("team");
  await withPage(
    env.browser.context,
    "teamserver-signout",
    async (page, errors) => {
      await signedInPage(page, admin);
      const session = await token(page);
      await go(page, "teamserver");
      await heading(page, "You are signed in").waitFor();
      await page.getByText("You administer this team.").waitFor();
      await page.getByText("Connected", { exact: true }).waitFor();
      await themedShots(page, "teamserver-connected");

      await button(page, "Sign out and work locally").click();
      await heading(page, "Connect to your team server").waitFor();
      await page.getByText("Working locally", { exact: true }).waitFor();
      assert.equal(await token(page), null);
      assert.equal((await asked("/api/auth/me", session)).status, 401);

      const made = await tryInvoke(page, "create_board", {
        name: "Made after signing out",
        scaffold: true,
      });
      assert.ok(made.ok, made.error);
      await page
        .locator("nav.sidebar")
        .getByText("Made after signing out")
        .waitFor();
      await themedShots(page, "teamserver-address");

      // Continue finds the team set up and offers its sign-in.
      await field(page, "Server address").fill(env.team.address + "//");
      await button(page, "Continue").click();
      await field(page, "Email").waitFor();
      assert.equal(await page.getByLabel("Server address").count(), 0);
      await themedShots(page, "teamserver-sign-in");
      await field(page, "Email").fill(admin.email);
      await field(page, "Password").fill(admin.password);
      await button(page, "Sign in").click();
      await heading(page, "You are signed in").waitFor();
      assert.ok(await token(page));
      assert.deepEqual(errors, []);
    },
  );
});
