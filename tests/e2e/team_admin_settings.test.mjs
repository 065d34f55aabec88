// The server settings tabs of team administration in a real browser, against velora-serve and
// a velora-team-server: the owner backs up, downloads the backup, and its SHA-256 is the
// checksum the server lists; the sign-in security and branding tabs as an owner sees them.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_admin_settings.test.mjs
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  button,
  heading,
  openAdmin,
  signedInTab,
  teamCall,
  teamSession,
} from "./teamPages.mjs";
import { serveAndBrowser, withPage } from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

const openTab = async (page, name) => {
  await openAdmin(page);
  await page.getByRole("tab", { name, exact: true }).click();
};

// A session of the owner's own, for reading what the server lists.
const ownerToken = async (owner) =>
  (
    await teamSession(env.team.address, owner, {
      fingerprint: "dev-e2e-settings-0001",
      name: "Test runner",
    })
  ).token;

test("the owner backs up and the download's SHA-256 is the listed checksum", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner } = await env.team.reset("team");
  const token = await ownerToken(owner);
  await withPage(env.browser.context, "team-admin-backups", async (page) => {
    await signedInTab(page, env.serve.url, owner);
    await openTab(page, "Backups & retention");
    await page
      .getByText("No successful backup has been recorded on this server yet.")
      .waitFor();

    await button(page, "Back up now").click();
    await page.getByText("Last good backup").waitFor();
    const listed = await teamCall(
      env.team.address,
      "/api/admin/backups",
      token,
    );
    const [backup] = listed.body.backups;
    assert.equal(backup.status, "ok");

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      button(page, "Download").click(),
    ]);
    assert.equal(
      download.suggestedFilename(),
      `velora-backup-${backup.id}.json`,
    );
    const bytes = readFileSync(await download.path());
    assert.equal(
      createHash("sha256").update(bytes).digest("hex"),
      backup.sha256,
    );
    assert.equal(
      JSON.parse(bytes.toString("utf8")).format,
      "velora-team-backup",
    );
    await page
      .getByText(`Latest checksum ${backup.sha256.slice(0, 16)}…`)
      .waitFor();

    // The time is saved clamped, with this computer's offset.
    const time = page.getByLabel("Time", { exact: true });
    await time.fill("25:75");
    await time.blur();
    await page.waitForFunction(
      () =>
        document.querySelector("input[placeholder='02:00']")?.value === "23:59",
    );
    const policy = await teamCall(env.team.address, "/api/policy", token);
    assert.equal(policy.body.backup_hour, 23);
    assert.equal(policy.body.backup_minute, 59);
    assert.equal(typeof policy.body.backup_tz_offset_min, "number");

    await themedShots(page, "team-admin-backups", heading(page, "Backups"));
    await themedShots(
      page,
      "team-admin-backup-schedule",
      heading(page, "Retention"),
    );
  });
});

test("the sign-in security and branding tabs", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner } = await env.team.reset("team");
  const token = await ownerToken(owner);
  const put = (path, body) =>
    teamCall(env.team.address, path, token, {
      method: "PUT",
      body: JSON.stringify(body),
    });
  const saved = await put("/api/admin/delivery", {
    smtp_host: "smtp.example.test",
    smtp_port: 587,
    smtp_security: "starttls",
    smtp_user: "sign-in@example.test",
    smtp_from: "sign-in@example.test",
    smtp_pass: "an app password",
  });
  assert.equal(saved.status, 200);
  const wordmark =
    "data:image/svg+xml;base64," +
    Buffer.from(
      '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40">' +
        '<text x="0" y="30" font-family="sans-serif" font-size="28" fill="#fff">Acme Ltd</text></svg>',
    ).toString("base64");
  assert.equal(
    (await put("/api/admin/branding", { logo_dark: wordmark })).status,
    200,
  );

  await withPage(env.browser.context, "team-admin-settings", async (page) => {
    await signedInTab(page, env.serve.url, owner);
    await openTab(page, "Sign-in security");
    await heading(page, "Email codes (your mail server)").waitFor();
    assert.equal(
      await page
        .getByLabel("Password", { exact: true })
        .getAttribute("placeholder"),
      "Saved — leave blank to keep",
    );
    await button(page, "Remove").waitFor();
    await themedShots(
      page,
      "team-admin-sign-in-security",
      heading(page, "Two-step sign-in methods"),
    );

    await openTab(page, "Branding");
    // The uploaded logo is drawn only as an image.
    await page
      .locator(`[data-brand="logo_dark"] img[src="${wordmark}"]`)
      .waitFor();
    assert.equal(await page.locator("main svg text").count(), 0);
    await themedShots(
      page,
      "team-admin-branding",
      page.locator('[data-brand="logo_dark"]'),
    );
  });
});
