// Two people of a team that requires two factors, each in a browser of their own against one
// team server: the owner sets up an authenticator from the key the set-up shows, the editor sets
// up e-mailed codes at the first sign-in, and the editor's next sign-in on a third computer asks
// for an e-mailed code.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_second_steps.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { ready, serveAndBrowser, until, withPage } from "./support.mjs";
import {
  button,
  field,
  freshTab,
  heading,
  moreBrowsers,
  signIn,
  teamCall,
} from "./teamPages.mjs";
import { totp } from "./totp.mjs";

const viewport = { width: 1280, height: 800 };
const env = serveAndBrowser({ viewport, teamServer: true });
// Filled before the tests run: the editor's browser, then a third computer.
const others = moreBrowsers(2, viewport);

const stored = (page, key) =>
  page.evaluate((k) => localStorage.getItem(k), key);

// Waits until the team server has mailed the address `times` codes.
const mailedTimes = (to, times) =>
  until(
    `${times} codes mailed to ${to}`,
    async () =>
      (await env.team.outbox()).filter((m) => m.to === to).length >= times,
  );

// The recovery codes step, ticked and left; the codes.
async function keepCodes(page) {
  await heading(page, "Save your recovery codes").waitFor();
  const codes = await page
    .getByRole("list", { name: "Recovery codes" })
    .locator("li")
    .allTextContents();
  await page.getByLabel("I have stored these somewhere safe").check();
  await button(page, "Continue").click();
  await ready(page);
  return codes;
}

test("an authenticator and e-mailed codes set up side by side, and a later e-mailed sign-in", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, editor } = await env.team.reset("team");
  await env.team.team({ mfa_required: true });

  await withPage(env.browser.context, "team-2fa-owner", async (a, errorsA) => {
    await withPage(others[0].context, "team-2fa-editor", async (b, errorsB) => {
      // Both sign-ins are waiting on their second step at once.
      await freshTab(a, env.serve.url);
      await freshTab(b, env.serve.url);
      await signIn(a, owner.email, owner.password);
      await signIn(b, editor.email, editor.password);
      await heading(a, "Set up two-factor sign-in").waitFor();
      await heading(b, "Set up two-factor sign-in").waitFor();

      await a.getByRole("button", { name: /Authenticator app/ }).click();
      await b.getByRole("button", { name: /Emailed code/ }).click();
      await heading(a, "Scan this with your authenticator").waitFor();
      await heading(b, "Enter the code we sent").waitFor();

      await button(a, "Cannot scan? Type it in instead").click();
      const secret = (await a.getByTestId("mfa-secret").textContent()).trim();
      const { now_ms } = await env.team.control("GET", "/__test/clock");
      await field(a, "Six-digit code").fill(totp(secret, { timeMs: now_ms }));
      await button(a, "Confirm").click();
      assert.equal((await keepCodes(a)).length, 10);

      await field(b, "Six-digit code").fill(
        await env.team.lastCode(editor.email),
      );
      await button(b, "Confirm").click();
      await keepCodes(b);

      // Each browser holds its own person's session, and both are live.
      for (const [page, person] of [
        [a, owner],
        [b, editor],
      ]) {
        const me = await teamCall(
          env.team.address,
          "/api/auth/me",
          await stored(page, "velora.server.token"),
        );
        assert.equal(me.status, 200);
        assert.equal(me.body.email, person.email);
        const mfa = await teamCall(
          env.team.address,
          "/api/auth/mfa/status",
          await stored(page, "velora.server.token"),
        );
        assert.equal(mfa.body.method, page === a ? "totp" : "email");
      }
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    });
  });

  // The editor on a third computer: a code is mailed, a wrong one is refused, the one sent
  // again signs in.
  await withPage(others[1].context, "team-2fa-later", async (c, errors) => {
    await env.team.clearOutbox();
    await freshTab(c, env.serve.url);
    await signIn(c, editor.email, editor.password);
    await heading(c, "Two-factor sign-in").waitFor();
    await c
      .getByText(
        `We sent a code to ${editor.email}. Signing in as ${editor.email}.`,
      )
      .waitFor();
    const mailed = await env.team.lastCode(editor.email);
    await field(c, "Code").fill(mailed === "000000" ? "111111" : "000000");
    await button(c, "Sign in").click();
    await c.getByText("That code is not right. Try again.").waitFor();

    await button(c, "Send again").click();
    await mailedTimes(editor.email, 2);
    await field(c, "Code").fill(await env.team.lastCode(editor.email));
    await button(c, "Sign in").click();
    await ready(c);
    assert.equal(
      JSON.parse(await stored(c, "velora.server.user")).email,
      editor.email,
    );
    assert.deepEqual(errors, []);
  });
});
