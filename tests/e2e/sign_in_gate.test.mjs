// The sign-in gate in a real browser, against velora-serve and a velora-team-server: claiming a
// new server, working on this computer only, two-factor set-up by e-mail and by authenticator,
// a password reset, a forced password change and a new account's profile.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/sign_in_gate.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  ready,
  screenshot,
  serveAndBrowser,
  invoke,
  tryInvoke,
  withPage,
} from "./support.mjs";
import { button, field, freshTab, heading, signIn } from "./teamPages.mjs";
import { totp } from "./totp.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

const PASSWORD = "a long new passphrase";

const freshGate = (page) => freshTab(page, env.serve.url);

const storedUser = (page) =>
  page.evaluate(() =>
    JSON.parse(localStorage.getItem("velora.server.user") ?? "null"),
  );

async function keepRecoveryCodes(page, shot) {
  await heading(page, "Save your recovery codes").waitFor();
  const codes = await page
    .getByRole("list", { name: "Recovery codes" })
    .locator("li")
    .allTextContents();
  assert.equal(codes.length, 10);
  const next = button(page, "Continue");
  assert.equal(await next.isDisabled(), true);
  if (shot) await themedShots(page, shot);
  return { codes, next };
}

test("an unclaimed server shows its set-up, and claiming it signs the owner in", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await env.team.reset("empty");
  await withPage(env.browser.context, "gate-claim", async (page, errors) => {
    // The set-up status is held back until the checking card has been looked at: a fixed
    // delay could run out while a crowded machine is still loading the page.
    let seen;
    const looked = new Promise((resolve) => (seen = resolve));
    await page.route("**/api/setup/status", async (route) => {
      await looked;
      await route.continue();
    });
    await freshGate(page);
    await page.getByText("Checking your team server...").waitFor();
    await screenshot(page, "gate-checking");
    seen();
    await heading(page, "Set up your team").waitFor();
    await themedShots(page, "gate-setup");

    await field(page, "Company name (optional)").fill("Harbour Works");
    await field(page, "Your full name").fill("Ada Owner");
    await field(page, "Your email").fill("ada@example.test");
    await field(page, "Choose a password").fill("short pass");
    await field(page, "Confirm password").fill("short pass");
    await button(page, "Claim server and become administrator").click();
    await page
      .getByText("Use a password of at least 12 characters.", { exact: false })
      .waitFor();

    await field(page, "Choose a password").fill(PASSWORD);
    await field(page, "Confirm password").fill(PASSWORD);
    await button(page, "Claim server and become administrator").click();
    await ready(page);
    const user = await storedUser(page);
    assert.equal(user.email, "ada@example.test");
    assert.equal(user.role, "owner");
    assert.equal(user.company_name, "Harbour Works");
    assert.deepEqual(errors, []);
  });
});

test("a claimed server shows the sign-in, whose way out works locally until the next start", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await env.team.reset("team");
  await env.team.team({ signup_mode: "open" });
  await withPage(env.browser.context, "gate-local", async (page, errors) => {
    await freshGate(page);
    await heading(page, "Velora Nexa").waitFor();
    await page.getByText("Connected to 127.0.0.1.").waitFor();
    await themedShots(page, "gate-sign-in");
    await page.getByRole("tab", { name: "Create account" }).click();
    await page.getByText("Create your account.").waitFor();
    await themedShots(page, "gate-create");
    await page.getByRole("tab", { name: "Sign in" }).click();

    await button(page, "Work on this computer only").click();
    await ready(page);
    const made = await tryInvoke(page, "create_board", {
      name: "Kept here",
      scaffold: true,
    });
    assert.ok(made.ok, made.error);
    // The board is in the local backend (the sidebar lists what it read at start).
    const boards = await invoke(page, "list_boards", {});
    assert.ok(JSON.stringify(boards).includes("Kept here"));
    assert.equal(await storedUser(page), null);

    await page.reload();
    await heading(page, "Velora Nexa").waitFor();
    assert.equal(await page.locator(".app-shell").count(), 0);
    assert.deepEqual(errors, []);
  });
});

test("a sign-in that must set up two factors by e-mail ends in the application", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  await env.team.team({ mfa_required: true });
  const editor = users.editor;
  await env.browser.context.grantPermissions(
    ["clipboard-read", "clipboard-write"],
    {
      origin: env.serve.base.replace(/\/$/, ""),
    },
  );
  await withPage(
    env.browser.context,
    "gate-mfa-email",
    async (page, errors) => {
      await freshGate(page);
      await signIn(page, editor.email, editor.password);
      await heading(page, "Set up two-factor sign-in").waitFor();
      await themedShots(page, "gate-mfa-choose");

      await page.getByRole("button", { name: /Emailed code/ }).click();
      await heading(page, "Enter the code we sent").waitFor();
      await page
        .getByText(
          `Code sent to ${editor.email}. It expires in about ten minutes.`,
        )
        .waitFor();
      await themedShots(page, "gate-mfa-email");
      await field(page, "Six-digit code").fill(
        await env.team.lastCode(editor.email),
      );
      await button(page, "Confirm").click();

      const { codes, next } = await keepRecoveryCodes(page, "gate-mfa-codes");
      await button(page, "Copy to clipboard").click();
      await button(page, "Copied").waitFor();
      assert.equal(
        await page.evaluate(() => navigator.clipboard.readText()),
        codes.join("\n"),
      );
      assert.equal(
        await page.getByLabel("I have stored these somewhere safe").isChecked(),
        true,
      );
      await next.click();
      await ready(page);
      assert.equal((await storedUser(page)).email, editor.email);
      assert.deepEqual(errors, []);
    },
  );
});

test('an authenticator set up from the key under "Cannot scan?" signs in again later', async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  await env.team.team({ mfa_required: true });
  const viewer = users.viewer;
  let secret = "";
  await withPage(env.browser.context, "gate-mfa-app", async (page, errors) => {
    await freshGate(page);
    await signIn(page, viewer.email, viewer.password);
    await page.getByRole("button", { name: /Authenticator app/ }).click();
    await heading(page, "Scan this with your authenticator").waitFor();
    await page.getByRole("img", { name: "QR code" }).waitFor();
    await button(page, "Cannot scan? Type it in instead").click();
    secret = (await page.getByTestId("mfa-secret").textContent()).trim();
    await page
      .getByText(`Account: ${viewer.email} · 6 digits · refreshes every 30s`)
      .waitFor();
    await themedShots(page, "gate-mfa-app");

    const { now_ms } = await env.team.control("GET", "/__test/clock");
    await field(page, "Six-digit code").fill(totp(secret, { timeMs: now_ms }));
    await button(page, "Confirm").click();
    const { next } = await keepRecoveryCodes(page);
    await page.getByLabel("I have stored these somewhere safe").check();
    await next.click();
    await ready(page);
    assert.deepEqual(errors, []);
  });

  // A later sign-in on a fresh page asks for the authenticator's current code; a step already
  // taken does not count twice, so the server's clock moves on one period.
  await withPage(
    env.browser.context,
    "gate-mfa-verify",
    async (page, errors) => {
      await freshGate(page);
      await signIn(page, viewer.email, viewer.password);
      await heading(page, "Two-factor sign-in").waitFor();
      await page
        .getByText("Open your authenticator app and enter the current code.")
        .waitFor();
      await themedShots(page, "gate-mfa-verify");
      const { now_ms } = await env.team.control("POST", "/__test/clock", {
        advance_ms: 30000,
      });
      await field(page, "Code").fill(totp(secret, { timeMs: now_ms }));
      await button(page, "Sign in").click();
      await ready(page);
      assert.equal((await storedUser(page)).email, viewer.email);
      assert.deepEqual(errors, []);
    },
  );
});

test("a password reset with the e-mailed code, then a sign-in with the new password", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { editor } = await env.team.reset("team");
  await withPage(env.browser.context, "gate-reset", async (page, errors) => {
    await freshGate(page);
    await button(page, "Forgot password?").click();
    await heading(page, "Reset your password").waitFor();
    await themedShots(page, "gate-reset-email");
    await field(page, "Email").fill(editor.email);
    await button(page, "Send code").click();
    await page
      .getByText(
        "If an account exists for that email, we've sent a 6-digit code.",
      )
      .waitFor();
    await themedShots(page, "gate-reset-code");

    await field(page, "6-digit code").fill(
      await env.team.lastCode(editor.email),
    );
    await field(page, "New password").fill(PASSWORD);
    await field(page, "Confirm new password").fill(PASSWORD);
    await button(page, "Change password").click();
    await page
      .getByText("Password changed. Sign in with your new password.")
      .waitFor();
    await themedShots(page, "gate-reset-done");

    await signIn(page, editor.email, editor.password);
    await page
      .getByText("That email address and password were not recognised.")
      .waitFor();
    await signIn(page, editor.email, PASSWORD);
    await ready(page);
    assert.deepEqual(errors, []);
  });
});

test("a password an administrator set is changed first, and a new account fills its profile", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await env.team.reset("team");
  const [set] = (
    await env.team.addUsers([
      {
        email: "temp@example.test",
        name: "Tem Porary",
        role: "editor",
        must_change_password: true,
      },
    ])
  ).users;
  await withPage(env.browser.context, "gate-forced", async (page, errors) => {
    await freshGate(page);
    await signIn(page, set.email, set.password);
    await heading(page, "Choose your own password").waitFor();
    await themedShots(page, "gate-forced");
    await field(page, "New password").fill(PASSWORD);
    await field(page, "Repeat it").fill(PASSWORD);
    await button(page, "Set password").click();
    await ready(page);
    assert.deepEqual(errors, []);
  });

  await env.team.team({ signup_mode: "approval" });
  await withPage(env.browser.context, "gate-pending", async (page, errors) => {
    await freshGate(page);
    await page.getByRole("tab", { name: "Create account" }).click();
    await field(page, "Your full name").fill("Pat Pending");
    await field(page, "Email").fill("pat@example.test");
    await field(page, "Password").fill(PASSWORD);
    await field(page, "Confirm password").fill(PASSWORD);
    await button(page, "Create account").click();
    await heading(page, "Almost there").waitFor();
    await themedShots(page, "gate-pending");
    assert.deepEqual(errors, []);
  });

  await env.team.team({ signup_mode: "open" });
  await withPage(env.browser.context, "gate-profile", async (page, errors) => {
    await freshGate(page);
    await page.getByRole("tab", { name: "Create account" }).click();
    await field(page, "Your full name").fill("Nora New");
    await field(page, "Email").fill("nora@example.test");
    await field(page, "Password").fill(PASSWORD);
    await field(page, "Confirm password").fill(PASSWORD);
    await button(page, "Create account").click();
    await heading(page, "Welcome, Nora New").waitFor();
    await themedShots(page, "gate-profile");
    await field(page, "Job title").fill("  Site planner ");
    await button(page, "Save and continue").click();
    await ready(page);
    assert.equal((await storedUser(page)).job_title, "Site planner");
    assert.deepEqual(errors, []);
  });
});

test('"Sign out and work locally" reaches the local backend until a reload shows the gate', async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { editor } = await env.team.reset("team");
  await withPage(env.browser.context, "gate-sign-out", async (page, errors) => {
    await freshGate(page);
    await signIn(page, editor.email, editor.password);
    await ready(page);
    await page.locator('nav.sidebar [data-nav="teamserver"]').click();
    await button(page, "Sign out and work locally").click();
    await page.getByText("Working locally", { exact: true }).waitFor();
    assert.equal(await storedUser(page), null);

    const made = await tryInvoke(page, "create_board", {
      name: "After signing out",
      scaffold: true,
    });
    assert.ok(made.ok, made.error);
    await page.locator("nav.sidebar").getByText("After signing out").waitFor();

    await page.reload();
    await heading(page, "Velora Nexa").waitFor();
    await button(page, "Work on this computer only").waitFor();
    assert.equal(await page.locator(".app-shell").count(), 0);
    assert.deepEqual(errors, []);
  });
});
