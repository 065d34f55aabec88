// The first run of a team, as the README tells it: the run script's team server on a fresh data
// folder, claimed through the gate's set-up in Chromium, a project made with an item, the team
// server stopped (the open page says so) and started again on the same folder (the page says
// so without a reload), and the project found by the same session.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/first_run.test.mjs
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import {
  firstLine,
  launchBrowser,
  ready,
  sidebarRow,
  startServe,
  stopProcess,
  teamServerBin,
  withPage,
} from "./support.mjs";
import {
  button,
  field,
  freshTab,
  heading,
  pageToken,
  teamCall,
} from "./teamPages.mjs";

const script = resolve(
  dirname(fileURLToPath(import.meta.url)),
  "../../scripts/team-server.sh",
);

const OWNER = {
  name: "Ada Owner",
  email: "ada@example.test",
  password: "a long first-run passphrase",
};

// A port nothing listens on now: the server must come back on the address the page knows.
function freePort() {
  return new Promise((ok, fail) => {
    const probe = createServer();
    probe.once("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => ok(port));
    });
  });
}

// The team server as the run script starts it; resolves once it listens.
async function runScriptServer(dataDir, port) {
  const proc = spawn("bash", [script, "--data-dir", dataDir, "--port", port], {
    env: { ...process.env, VELORA_TEAM_SERVER_BIN: teamServerBin },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  const line = await firstLine(proc, "scripts/team-server.sh", () => stderr);
  proc.stdout.resume();
  assert.equal(
    line,
    `velora-team-server listening on http://127.0.0.1:${port}/`,
  );
  return {
    async stop() {
      await stopProcess(proc);
      return proc.exitCode;
    },
  };
}

const mode = (path) => statSync(path).mode & 0o777;

test("a fresh team server is claimed, keeps a project across a restart, and keeps the session", async () => {
  const scratch = mkdtempSync(join(tmpdir(), "velora-first-run-"));
  const dataDir = join(scratch, "team-server");
  const port = String(await freePort());
  const address = `http://127.0.0.1:${port}`;
  let team = await runScriptServer(dataDir, port);
  const serve = await startServe({ teamServer: address });
  const browser = await launchBrowser({
    viewport: { width: 1280, height: 860 },
  });
  try {
    await withPage(browser.context, "first-run", async (page, errors) => {
      await freshTab(page, serve.url);
      await heading(page, "Set up your team").waitFor();
      await field(page, "Company name (optional)").fill("Harbour Works");
      await field(page, "Your full name").fill(OWNER.name);
      await field(page, "Your email").fill(OWNER.email);
      await field(page, "Choose a password").fill(OWNER.password);
      await field(page, "Confirm password").fill(OWNER.password);
      await button(page, "Claim server and become administrator").click();
      await ready(page);

      await page.getByRole("button", { name: "Add to workspace" }).click();
      await page.getByRole("menuitem", { name: /New project/ }).click();
      const dialog = page.getByRole("dialog", { name: "New project" });
      await dialog.getByLabel("Project name").fill("Quay repairs");
      await dialog.getByRole("button", { name: "Create project" }).click();
      await page.locator(".ph-name", { hasText: "Quay repairs" }).waitFor();
      const first = page.locator(".vt-section").first();
      await first.getByRole("button", { name: "Add item" }).click();
      await first.getByLabel("New item name").fill("Survey the quay wall");
      await first.getByLabel("New item name").press("Enter");
      await first.getByLabel("New item name").press("Escape");
      await page.getByText("Survey the quay wall", { exact: true }).waitFor();
      const session = await pageToken(page);
      assert.ok(session);

      assert.equal(await team.stop(), 0);
      // The folder is the owner's alone, and its log names no session or password.
      assert.equal(mode(dataDir), 0o700);
      assert.equal(mode(join(dataDir, "team.db")), 0o600);
      const log = readFileSync(join(dataDir, "requests.log"), "utf8");
      assert.match(log, /POST \/api\/setup 200/);
      assert.match(log, /POST \/api\/boards 200/);
      assert.ok(!log.includes(session), "the request log holds the token");
      assert.ok(
        !log.includes(OWNER.password),
        "the request log holds the password",
      );

      // The open page notices the server is gone...
      const unreachable = page.getByText("Server unreachable").first();
      const syncOffline = page.getByText(
        "Working offline — your changes are saved on this device.",
      );
      await unreachable.waitFor();
      await syncOffline.waitFor();

      // ...and, once it is back, says so in both banners without a reload.
      team = await runScriptServer(dataDir, port);
      await unreachable.waitFor({ state: "detached" });
      await syncOffline.waitFor({ state: "detached" });
      await page.getByText("Survey the quay wall", { exact: true }).waitFor();

      // A new start of the page finds the project with the same session.
      await page.reload();
      await ready(page);
      await sidebarRow(page, "Quay repairs").click();
      await page.locator(".ph-name", { hasText: "Quay repairs" }).waitFor();
      await page.getByText("Survey the quay wall", { exact: true }).waitFor();
      assert.equal(await pageToken(page), session);
      assert.equal(await heading(page, "Velora Nexa").count(), 0);
      const me = await teamCall(address, "/api/auth/me", session);
      assert.equal(me.status, 200);
      assert.equal(me.body.email, OWNER.email);
      assert.equal(me.body.role, "owner");
      assert.deepEqual(errors, []);
    });
  } finally {
    await browser.close();
    await serve.stop();
    await team.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
