// Share links and the update notice in a real browser against velora-serve, whose share client
// and update check are pointed at stand-in HTTPS services on 127.0.0.1 for the maker's domain.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/share.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  answerOf,
  launchBrowser,
  missingBackend,
  ready,
  screenshot,
  settled,
  startServe,
  tryInvoke as invoke,
  until,
  withPage,
} from "./support.mjs";

const DOMAIN = "veloranexa.com";
let certDir;
let standIn;
let serve;
let browser;
let missing = "";

// What the stand-ins received, and what they answer.
const received = [];
let manifest = {};

function makeCertificate(dir) {
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "ec",
      "-pkeyopt",
      "ec_paramgen_curve:P-256",
      "-nodes",
      "-keyout",
      join(dir, "key.pem"),
      "-out",
      join(dir, "cert.pem"),
      "-days",
      "1",
      "-subj",
      `/CN=${DOMAIN}`,
      "-addext",
      `subjectAltName=DNS:${DOMAIN},DNS:*.${DOMAIN}`,
      "-addext",
      "basicConstraints=critical,CA:TRUE",
    ],
    { stdio: "ignore" },
  );
}

// The share service's expiry text: "YYYY-MM-DD HH:MM:SS" in UTC.
const inThirtyDays = () =>
  new Date(Date.now() + 30 * 86_400_000).toISOString().slice(0, 19).replace("T", " ");

function startStandIn(dir) {
  const server = createServer(
    {
      key: readFileSync(join(dir, "key.pem")),
      cert: readFileSync(join(dir, "cert.pem")),
    },
    (req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        const url = new URL(req.url, `https://${DOMAIN}`);
        res.setHeader("Content-Type", "application/json");
        if (req.method === "GET" && url.pathname === "/updates/latest.json") {
          received.push({ action: "manifest" });
          return res.end(JSON.stringify(manifest));
        }
        if (req.method === "POST" && url.pathname === "/share/api.php") {
          const action = url.searchParams.get("action");
          received.push({ action, body });
          return res.end(
            JSON.stringify(
              action === "push"
                ? { ok: true, expires_at: inThirtyDays() }
                : { ok: true },
            ),
          );
        }
        res.statusCode = 404;
        res.end("{}");
      });
    },
  );
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

const count = (action) => received.filter((r) => r.action === action).length;

before(async () => {
  certDir = mkdtempSync(join(tmpdir(), "velora-standin-"));
  makeCertificate(certDir);
  standIn = await startStandIn(certDir);
  const base = `https://${DOMAIN}:${standIn.address().port}`;
  serve = await startServe({
    testHooks: true,
    extraArgs: [
      "--share-service",
      `${base}/share/api.php`,
      "--update-manifest",
      `${base}/updates/latest.json`,
      "--ca-file",
      join(certDir, "cert.pem"),
      "--resolve",
      `${DOMAIN}:${standIn.address().port}:127.0.0.1`,
    ],
  });
  browser = await launchBrowser({ viewport: { width: 1400, height: 900 } });
  missing = await missingBackend(browser.context, serve, [
    "share_create",
    "share_refresh",
    "share_revoke",
    "check_for_update",
  ]);
});

after(async () => {
  await browser?.close();
  await serve?.stop();
  standIn?.close();
  if (certDir) rmSync(certDir, { recursive: true, force: true });
});

async function openShell(page) {
  await page.reload();
  await ready(page);
}

const theme = (page, name) =>
  page.evaluate(
    (t) => document.documentElement.setAttribute("data-theme", t),
    name,
  );

test("share a board with a password, see the page follow an edit, stop sharing", async (t) => {
  if (missing) return t.skip(missing);
  await withPage(browser.context, "share", async (page, errors) => {
    await page.goto(serve.url);
    const made = await invoke(page, "create_board", {
      name: "Client rollout",
      scaffold: true,
    });
    assert.ok(made.ok, made.error);
    const boardId = made.value;
    const bundle = (await invoke(page, "get_board", { boardId })).value;
    const group = [...bundle.groups].sort((a, b) => a.pos - b.pos)[0];
    const statusCol = bundle.columns.find((c) => c.type === "status");
    for (const name of ["Kick-off", "Pilot site"]) {
      const item = await invoke(page, "create_item", {
        boardId,
        groupId: group.id,
        parentId: null,
        name,
      });
      assert.ok(item.ok, item.error);
    }
    const view = await invoke(page, "save_view", {
      boardId,
      name: "Client page",
      kind: "shareable",
      config: {},
    });
    assert.ok(view.ok, view.error);

    await openShell(page);
    await page.getByText("Client rollout", { exact: true }).first().click();
    await page.getByRole("tab", { name: /Client page/ }).click();
    await page.getByRole("heading", { name: "Shareable view" }).waitFor();
    // A first visit seeds the table of the columns clients usually need.
    await page.locator(".shv-card h3", { hasText: "Items" }).waitFor();
    await page.getByText("Link is off").waitFor();
    for (const entry of ["Completion %", "Status battery", "Items per section"]) {
      await page.getByRole("button", { name: /Add widget/ }).click();
      await page.locator(".shv-entry", { hasText: entry }).click();
      await page.locator(".shv-card h3", { hasText: entry }).waitFor();
    }

    // Create a link with a password.
    await page.getByRole("button", { name: "Create share link" }).click();
    const dialog = page.getByRole("dialog", {
      name: /Share “Client rollout” as a web page/,
    });
    await dialog.waitFor();
    const create = dialog.getByRole("button", { name: "Create share link" });
    assert.equal(await create.isDisabled(), true);
    await dialog.getByRole("button", { name: "Random Password" }).click();
    const password = await dialog
      .getByPlaceholder("Type a password, or generate one")
      .inputValue();
    assert.match(password, /^[a-z]+-[a-z]+-[a-z]+-[a-z]+$/);
    await theme(page, "veloralight");
    await screenshot(page, "share-dialog-form-light");
    await theme(page, "velora");
    await screenshot(page, "share-dialog-form-dark");
    await create.click();

    // It is listed in the dialog and in the view's link bar.
    await dialog.getByText("🔒 Password protected").waitFor();
    await dialog.getByText("Updated just now").waitFor();
    const listed = (await invoke(page, "share_list")).value.filter(
      (l) => l.board_id === boardId,
    );
    assert.equal(listed.length, 1);
    assert.ok(listed[0].has_password);
    await dialog.getByText(listed[0].url).waitFor();
    // Created with one upload; on a slow machine the dialog's first tick may already have
    // sent the one more that a new link's first refresh makes (bounded below).
    assert.ok([1, 2].includes(count("push")));
    // The password never leaves this computer.
    assert.ok(!received.some((r) => r.body?.includes(password)));
    await screenshot(page, "share-dialog-link-dark");
    await theme(page, "veloralight");
    await screenshot(page, "share-dialog-link-light");

    // The first refresh of a new link uploads once more (it has no snapshot hash yet); after
    // that, with no edits, the dialog's ticks send nothing: counted after a tick's refresh has
    // been answered, and again after the next one's.
    await answerOf(page, "share_refresh");
    const pushes = count("push");
    assert.ok(pushes <= 2);
    await answerOf(page, "share_refresh");
    assert.equal(count("push"), pushes);
    await dialog.getByRole("button", { name: "Close" }).click();
    await page.locator(".shv-linkbar", { hasText: listed[0].url }).waitFor();
    await page
      .locator(".shv-expiry", { hasText: "password protected" })
      .waitFor();

    // A cell change reaches the page through the refresher, with the dialog closed.
    const row = page.locator(".vt-row", {
      has: page.locator(".vt-itemname", { hasText: "Kick-off" }),
    });
    await row
      .locator(`.vt-cell[data-col="${statusCol.id}"] .vx-label-cell`)
      .click();
    const label =
      statusCol.settings.labels.find((l) => /done/i.test(l.text)) ??
      statusCol.settings.labels[0];
    await page.locator(".vx-chip", { hasText: label.text }).last().click();
    await until("the refresher's push", () => count("push") === pushes + 1);
    await theme(page, "veloralight");
    await screenshot(page, "shareable-view-light");
    await theme(page, "velora");
    await screenshot(page, "shareable-view-dark");
    await page.locator(".shv-card h3", { hasText: "Status battery" }).scrollIntoViewIfNeeded();
    await screenshot(page, "shareable-view-cards-dark");
    await theme(page, "veloralight");
    await screenshot(page, "shareable-view-cards-light");

    // Stop sharing.
    await page.getByRole("button", { name: "Manage link" }).click();
    await dialog.getByRole("button", { name: "Stop sharing" }).click();
    const ask = page.getByRole("alertdialog", { name: "Stop sharing?" });
    await ask.getByRole("button", { name: "Stop sharing" }).click();
    await dialog.getByRole("button", { name: "Create share link" }).waitFor();
    assert.equal(count("revoke"), 1);
    assert.deepEqual(
      (await invoke(page, "share_list")).value.filter(
        (l) => l.board_id === boardId,
      ),
      [],
    );
    await dialog.getByRole("button", { name: "Close" }).click();
    await page.getByText("Link is off").waitFor();
    assert.deepEqual(errors, []);
  });
});

test("the update notice: later, skip this version, and get a required update", async (t) => {
  if (missing) return t.skip(missing);
  await withPage(browser.context, "update-notice", async (page, errors) => {
    manifest = {
      version: "99.1.0",
      notes:
        "Faster start\n- Share pages load quicker\n- Fewer clicks to publish",
      released: "2099-01-05",
      downloads: {
        windows: {
          url: `https://${DOMAIN}/download/velora-99.1.0.msi`,
          size: 5347737,
        },
      },
    };
    await page.goto(serve.url);
    const on = await invoke(page, "set_auto_update", { enabled: true });
    assert.ok(on.ok, on.error);
    const notice = page.getByRole("dialog", { name: "Update available" });

    await openShell(page);
    await notice.waitFor();
    await notice.getByText("What’s new in 99.1.0").waitFor();
    assert.deepEqual(await notice.locator("li").allTextContents(), [
      "Share pages load quicker",
      "Fewer clicks to publish",
    ]);
    await notice.getByText("5.1 MB").waitFor();
    await screenshot(page, "update-notice-dark");
    await theme(page, "veloralight");
    await screenshot(page, "update-notice-light");
    await notice.getByRole("button", { name: "Later" }).click();
    await notice.waitFor({ state: "detached" });
    assert.equal(
      await page.evaluate(() => localStorage.getItem("velora.update.skipped")),
      null,
    );

    // Later offers the same version at the next start; skip keeps it away.
    await openShell(page);
    await notice.getByRole("button", { name: "Skip this version" }).click();
    assert.equal(
      await page.evaluate(() => localStorage.getItem("velora.update.skipped")),
      "99.1.0",
    );
    const checks = count("manifest");
    await openShell(page);
    await until("the notice's own check", () => count("manifest") > checks);
    // Its answer has reached the page and been drawn.
    await settled(page);
    assert.equal(await notice.count(), 0);

    // A required release of the skipped version still shows, with no skip.
    manifest = { ...manifest, mandatory: true };
    await openShell(page);
    const required = page.getByRole("dialog", {
      name: "Required update available",
    });
    await required.waitFor();
    assert.equal(
      await required.getByRole("button", { name: "Skip this version" }).count(),
      0,
    );
    await required.getByText("This release fixes an issue").waitFor();
    await theme(page, "veloralight");
    await screenshot(page, "update-notice-required-light");
    const logBefore = JSON.parse(
      (await serve.get("/__velora/test/native-log")).text,
    ).value.length;
    await required.getByRole("button", { name: "Get the update" }).click();
    await required.waitFor({ state: "detached" });
    await until("the open-URL call", async () => {
      const log = JSON.parse(
        (await serve.get("/__velora/test/native-log")).text,
      ).value;
      return log.slice(logBefore).some((e) => e.op === "open_url");
    });
    const log = JSON.parse(
      (await serve.get("/__velora/test/native-log")).text,
    ).value;
    assert.deepEqual(
      log
        .slice(logBefore)
        .filter((e) => e.op === "open_url")
        .map((e) => e.args.url),
      [`https://${DOMAIN}/download/velora-99.1.0.msi`],
    );
    assert.deepEqual(errors, []);
  });
});
