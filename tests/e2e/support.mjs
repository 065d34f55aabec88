// Shared pieces of the browser tests: a velora-serve per test file, a headless Chromium with a
// fresh profile, and screenshots under the build folder.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { request } from "node:http";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const { chromium } = await import(
  join(root, "web/node_modules/playwright-core/index.mjs")
);

export const buildDir = process.env.VELORA_BUILD_DIR ?? join(root, "build");
export const serveBin =
  process.env.VELORA_SERVE_BIN ?? join(buildDir, "velora-serve");
export const teamServerBin =
  process.env.VELORA_TEAM_SERVER_BIN ?? join(buildDir, "velora-team-server");

// How long a wait for a page's condition or a program's start goes on before it counts as a
// hang: on a busy machine a step may take many times its quiet time, and that is no fault.
export const HANG = 120_000;

// Asks `check` again until it answers something truthy, and answers that; fails naming `what`
// once HANG has passed.
export async function until(what, check) {
  const end = Date.now() + HANG;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// Reads until the answer equals `want` (deeply); fails with the last difference once HANG has
// passed. The page often writes after it has drawn.
export async function eventually(read, want) {
  const end = Date.now() + HANG;
  for (;;) {
    const got = await read();
    try {
      assert.deepEqual(got, want);
      return;
    } catch (e) {
      if (Date.now() > end) throw e;
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// Two animation frames of the page: what it was asked to draw is drawn, and the effects that
// drawing starts have run.
export const frames = (page) =>
  page.evaluate(
    () =>
      new Promise((ok) =>
        requestAnimationFrame(() => requestAnimationFrame(() => ok())),
      ),
  );

// The page's requests (fetch and XHR; event streams stay open and do not count) still waiting
// for their answers, watched from the page's start when withPage or openApp made it.
const watched = new WeakMap();
export function watchRequests(page) {
  let w = watched.get(page);
  if (w) return w;
  w = { open: new Set(), sent: 0, wake: () => {} };
  const watch = w;
  page.on("request", (r) => {
    if (r.resourceType() !== "fetch" && r.resourceType() !== "xhr") return;
    watch.open.add(r);
    watch.sent += 1;
  });
  const done = (r) => {
    if (watch.open.delete(r)) watch.wake();
  };
  page.on("requestfinished", done);
  page.on("requestfailed", done);
  watched.set(page, w);
  return w;
}

// Waits until the page has settled: drawn, every request it sent answered, and the answers
// drawn, with none sent meanwhile. A check that something does not happen looks after this,
// once the request that would make it happen has had its answer. Timers still to run are not
// waited for.
export async function settled(page) {
  const w = watchRequests(page);
  const end = Date.now() + HANG;
  for (;;) {
    const sent = w.sent;
    await frames(page);
    while (w.open.size > 0) {
      if (Date.now() > end)
        throw new Error(
          `still waiting for ${[...w.open].map((r) => r.url()).join(", ")}`,
        );
      await new Promise((ok) => {
        const timer = setTimeout(ok, Math.max(0, end - Date.now()));
        w.wake = () => {
          clearTimeout(timer);
          ok();
        };
      });
    }
    await frames(page);
    if (w.sent === sent && w.open.size === 0) return;
  }
}

// The answer to the page's next call of a backend command, to be asked for before the step
// that sends it.
export const answerOf = (page, cmd) =>
  page.waitForResponse((r) => new URL(r.url()).pathname === `/ipc/${cmd}`);

// The first line of a started program, or its failure with what it wrote to standard error.
export async function firstLine(proc, name, stderr) {
  let timer;
  return new Promise((ok, fail) => {
    timer = setTimeout(() => fail(new Error(`${name} did not start`)), HANG);
    createInterface({ input: proc.stdout }).once("line", ok);
    proc.once("error", fail);
    proc.once("exit", (code) =>
      fail(new Error(`${name} exited (${code}): ${stderr()}`)),
    );
  }).finally(() => clearTimeout(timer));
}

export async function stopProcess(proc) {
  if (proc.exitCode === null && proc.signalCode === null) {
    const exited = new Promise((ok) => proc.once("exit", ok));
    proc.kill("SIGTERM");
    await exited;
  }
}

// A velora-serve on a fresh data folder (or the given one, which the caller then owns), on a
// free port. Test hooks (on unless a test turns them off) let a test answer the native dialogs,
// raise backend events and read the native calls. With test hooks the page opens working on
// this computer only, unless `teamServer` (an address) is given: then the page talks to that
// team server and opens behind the sign-in gate. `bin` runs another build of the host.
export async function startServe({
  bin = serveBin,
  testHooks = true,
  dataDir,
  extraArgs = [],
  teamServer,
  startLocal = testHooks && !teamServer,
} = {}) {
  const ownDir = !dataDir;
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), "velora-e2e-"));
  // Tests reach no update server: the start-up check is switched off in the preference file.
  const prefs = join(dir, "update-prefs.json");
  mkdirSync(dir, { recursive: true });
  if (!existsSync(prefs)) writeFileSync(prefs, '{\n  "auto_check": false\n}\n');
  const args = [
    "--data-dir",
    dir,
    "--port",
    "0",
    ...(testHooks ? ["--test-hooks"] : []),
    ...(teamServer ? ["--team-server", teamServer] : []),
    ...(startLocal ? ["--start-local"] : []),
    ...extraArgs,
  ];
  const proc = spawn(bin, args, { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  const first = await firstLine(proc, "velora-serve", () => stderr);
  const m =
    /^velora-serve listening on (http:\/\/127\.0\.0\.1:(\d+)\/)#token=([0-9a-f]+)$/.exec(
      first,
    );
  if (!m) throw new Error(`unexpected first line: ${first}`);
  const [, base, port, token] = m;
  return {
    base,
    port: Number(port),
    token,
    url: `${base}#token=${token}`,
    stderr: () => stderr,
    async post(path, body, headers = { "X-Velora-Token": token }) {
      const res = await fetch(base + path.replace(/^\//, ""), {
        method: "POST",
        headers: { "Content-Type": "application/json", ...headers },
        body: body === undefined ? "" : JSON.stringify(body),
      });
      return { status: res.status, text: await res.text() };
    },
    async get(path) {
      const res = await fetch(base + path.replace(/^\//, ""), {
        headers: { "X-Velora-Token": token },
      });
      return { status: res.status, text: await res.text() };
    },
    // A raw request, for headers fetch will not send as given (Host).
    raw(path, headers, body = "") {
      return new Promise((ok, fail) => {
        const req = request(
          {
            host: "127.0.0.1",
            port: Number(port),
            path,
            method: "POST",
            headers,
          },
          (res) => {
            res.resume();
            res.on("end", () => ok(res.statusCode));
          },
        );
        req.on("error", fail);
        req.end(body);
      });
    },
    async stop() {
      await stopProcess(proc);
      if (ownDir) rmSync(dir, { recursive: true, force: true });
      return proc.exitCode;
    },
  };
}

// A velora-team-server with its control API on a fresh data folder and a free port. `control`
// calls the control API (`/__test/...`) and answers its JSON; the helpers below name the calls
// the browser tests use. `end` takes it away (kill -9 or a clean stop) and `start` brings it
// back on the same data and port, as a company server restarts under the address built into
// the program.
export async function startTeamServer() {
  const dir = mkdtempSync(join(tmpdir(), "velora-team-"));
  let proc;
  let stderr = "";
  let address = "";
  async function launch(port) {
    stderr = "";
    proc = spawn(
      teamServerBin,
      [
        "--test-hooks",
        "--port",
        String(port),
        "--data-dir",
        join(dir, "data"),
      ],
      { stdio: ["ignore", "pipe", "pipe"] },
    );
    proc.stderr.on("data", (d) => (stderr += d));
    const first = await firstLine(proc, "velora-team-server", () => stderr);
    proc.stdout.resume(); // nothing more is expected, but a full pipe would stall the server
    const m =
      /^velora-team-server listening on (http:\/\/127\.0\.0\.1:(\d+))\/$/.exec(
        first,
      );
    if (!m) throw new Error(`unexpected first line: ${first}`);
    address = m[1];
  }
  await launch(0);
  async function control(method, path, body) {
    const res = await fetch(address + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }
  return {
    get address() {
      return address;
    },
    stderr: () => stderr,
    control,
    // "kill" is kill -9; "stop" a clean stop.
    async end(how) {
      const exited = new Promise((ok) => proc.once("exit", ok));
      proc.kill(how === "kill" ? "SIGKILL" : "SIGTERM");
      await exited;
    },
    start: () => launch(Number(new URL(address).port)),
    // Empties the server (`empty`, unclaimed) or gives it the fixture team: owner, admin,
    // editor and viewer with their passwords, by role.
    async reset(fixture = "empty") {
      const { users = [] } =
        (await control("POST", "/__test/reset", { fixture })) ?? {};
      return Object.fromEntries(users.map((u) => [u.role, u]));
    },
    // Adds users ({email, name, role, status, password?, must_change_password, mfa?,
    // mfa_secret?}); answers them with their passwords.
    addUsers: (users) => control("POST", "/__test/users", { users }),
    team: (settings) => control("POST", "/__test/team", settings),
    faults: (rules) => control("POST", "/__test/faults", rules),
    clearFaults: () => control("DELETE", "/__test/faults"),
    async outbox() {
      return (await control("GET", "/__test/outbox")).messages;
    },
    clearOutbox: () => control("DELETE", "/__test/outbox"),
    // The six-digit code of the last message sent to the address.
    async lastCode(to) {
      const mine = (await this.outbox()).filter((msg) => msg.to === to);
      const code = /\b(\d{6})\b/.exec(mine.at(-1)?.text ?? "")?.[1];
      if (!code) throw new Error(`no code mailed to ${to}`);
      return code;
    },
    async stop() {
      await stopProcess(proc);
      rmSync(dir, { recursive: true, force: true });
      return proc.exitCode;
    },
  };
}

// A quiet headless browser: no updates, sync or background requests of its own. The headless
// shell draws the same pages with about a third less work than the whole browser.
export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launchBrowser({
  viewport = { width: 1280, height: 860 },
} = {}) {
  const profile = mkdtempSync(join(tmpdir(), "velora-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium-headless-shell",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport,
  });
  context.setDefaultTimeout(HANG);
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Screenshots are a record for people to look at, not a check: VELORA_E2E_SHOTS=0 (the test
// script's default) takes only those of failed steps, which saves the suite minutes on two cores.
export const keepShots = process.env.VELORA_E2E_SHOTS !== "0";

export async function screenshot(page, name, { always = false } = {}) {
  if (!keepShots && !always) return;
  const dir = join(buildDir, "e2e-shots");
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`), fullPage: true });
}

// A command through the page's host adapter; rejects with the error text.
export const invoke = (page, cmd, args) =>
  page.evaluate(([c, a]) => window.__VELORA_HOST__.invoke(c, a), [cmd, args]);

// The same, settled: { ok, value } or { ok: false, error }.
export const tryInvoke = (page, cmd, args) =>
  page.evaluate(
    ([c, a]) =>
      window.__VELORA_HOST__.invoke(c, a).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error: String(error) }),
      ),
    [cmd, args],
  );

// Items made in one group, each with its timeline value: `plan` maps a name to [from, to].
// Their ids by name.
export async function timedItems(page, boardId, groupId, columnId, plan) {
  const ids = {};
  for (const [name, [from, to]] of Object.entries(plan)) {
    ids[name] = await invoke(page, "create_item", {
      boardId,
      groupId,
      parentId: null,
      name,
    });
    await invoke(page, "set_cell", {
      itemId: ids[name],
      columnId,
      value: { from, to },
    });
  }
  return ids;
}

// A default project (every standard column, three groups) with the given items in its first
// group, made through the backend; its id and its bundle after the items.
export async function createProject(context, serve, name, items = []) {
  const page = await context.newPage();
  try {
    await page.goto(serve.url);
    const id = await invoke(page, "create_board", { name, scaffold: true });
    const bundle = await invoke(page, "get_board", { boardId: id });
    const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
    for (const item of items) {
      await invoke(page, "create_item", {
        boardId: id,
        groupId: group.id,
        parentId: null,
        name: item,
      });
    }
    return { id, bundle: await invoke(page, "get_board", { boardId: id }) };
  } finally {
    await page.close();
  }
}

// A fresh page that collects its errors; the screenshot of its last state is kept whatever
// happens.
export async function withPage(context, shot, body) {
  const page = await context.newPage();
  watchRequests(page);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  let failed = true;
  try {
    const result = await body(page, errors);
    failed = false;
    return result;
  } finally {
    await screenshot(page, shot, { always: failed }).catch(() => {});
    await page.close();
  }
}

// Why the scenarios cannot run on this build ('' when they can): no host adapter on the page,
// or a command the backend does not have.
export async function missingBackend(context, serve, commands = []) {
  const page = await context.newPage();
  try {
    await page.goto(serve.url);
    if (!(await page.evaluate(() => Boolean(window.__VELORA_HOST__)))) {
      return "velora-serve does not serve the front end with its host adapter";
    }
    const absent = [];
    for (const name of commands) {
      const r = await tryInvoke(page, name, {});
      if (!r.ok && r.error === `Command ${name} not found`) absent.push(name);
    }
    return absent.length ? `the backend lacks ${absent.join(", ")}` : "";
  } finally {
    await page.close();
  }
}

// The policy as the hosts must send it, built here from the embedded scripts themselves.
export async function expectedPolicy(serve) {
  const manifest = JSON.parse(
    readFileSync(join(buildDir, "generated/assets_manifest.json"), "utf8"),
  );
  const hashes = [];
  for (const key of manifest.keys.filter((k) => k.endsWith(".js"))) {
    const body = Buffer.from(
      await (await fetch(serve.base + key.slice(1))).arrayBuffer(),
    );
    hashes.push(
      `'sha256-${createHash("sha256").update(body).digest("base64")}'`,
    );
  }
  return [
    "default-src 'self'",
    ["script-src 'self'", ...hashes].join(" "),
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob: velora: http://127.0.0.1:*",
    "font-src 'self' data:",
    "connect-src 'self' velora: http://127.0.0.1:* http: https:",
    "media-src 'self' velora: http://127.0.0.1:*",
    "frame-src 'self' data:",
    "worker-src 'self' blob:",
    "child-src 'self' blob:",
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'none'",
    "frame-ancestors 'none'",
  ].join("; ");
}

// Opens the page and waits until its probe has been through the bridge.
export async function openApp(context, serve) {
  const page = await context.newPage();
  watchRequests(page);
  const response = await page.goto(serve.url);
  await page.waitForSelector("html[data-bridge]");
  return { page, response };
}

// One velora-serve and one browser for a whole test file, started before its tests and gone
// after them. `missing` says why the scenarios cannot run ('' when they can); `prepare` runs
// only when they can. `scratch` names a folder for the files the native dialogs answer with
// (`home`), and `dataFolder` one the server keeps its data in (`dataDir`); both go afterwards.
// The page works on this computer only, unless `teamServer` is set: then a velora-team-server
// (`team`, see startTeamServer) starts first and the page opens behind the sign-in gate.
export function serveAndBrowser({
  viewport,
  needed = [],
  scratch,
  dataFolder,
  teamServer = false,
  prepare,
} = {}) {
  const env = {
    serve: undefined,
    browser: undefined,
    team: undefined,
    missing: "",
    home: undefined,
    dataDir: undefined,
  };
  before(async () => {
    if (dataFolder) env.dataDir = mkdtempSync(join(tmpdir(), dataFolder));
    if (teamServer) env.team = await startTeamServer();
    env.serve = await startServe({
      dataDir: env.dataDir,
      teamServer: env.team?.address,
    });
    env.browser = await launchBrowser({ viewport });
    env.missing = await missingBackend(env.browser.context, env.serve, needed);
    if (scratch) env.home = mkdtempSync(join(tmpdir(), scratch));
    if (!env.missing && prepare) await prepare(env);
  });
  after(async () => {
    await env.browser?.close();
    await env.serve?.stop();
    await env.team?.stop();
    for (const dir of [env.home, env.dataDir]) {
      if (dir) rmSync(dir, { recursive: true, force: true });
    }
  });
  return env;
}

// The next answers of the native open and save dialogs (null is a cancelled dialog).
export async function answerDialogs(serve, ...answers) {
  const r = await serve.post("/__velora/dialog-script", answers);
  assert.equal(r.status, 200, r.text);
}

// Switches the shell to a view by its key.
export const setView = (page, key) =>
  page.evaluate((k) => window.__VELORA_SHELL__.setView(k), key);

// Opens the settings on a tab, as the app's own links to them do.
export const openSettings = (page, tab) =>
  page.evaluate(
    (t) =>
      window.dispatchEvent(
        new CustomEvent("velora:open-settings", { detail: { tab: t } }),
      ),
    tab,
  );

// Waits for the app shell and for the projects to have loaded into it.
export async function ready(page) {
  await page.locator(".app-shell").waitFor();
  await page.getByText("Loading your boards…").waitFor({ state: "detached" });
}

// A scenario on a fresh page of the app in the given theme: skipped with the reason when the
// backend lacks a command, and failed by any error the page throws.
export async function appScenario(t, env, shot, body, { theme } = {}) {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, shot, async (page, errors) => {
    if (theme) {
      await page.addInitScript(
        (th) => localStorage.setItem("velora.theme", th),
        theme,
      );
    }
    await page.goto(env.serve.url);
    await ready(page);
    await body(page);
    assert.deepEqual(errors, []);
  });
}

// Matches the whole of a name, whatever characters it holds.
const exactly = (name) =>
  new RegExp("^" + name.replace(/[.*+?^$()[\]{}|\\]/g, "\\$&") + "$");

// A project's row in the sidebar, by its whole name.
export const sidebarRow = (page, name) =>
  page.locator("nav.sidebar .sb-project", {
    has: page.locator(".sb-project-name", { hasText: exactly(name) }),
  });

// Opens a project's menu in the sidebar, and picks the entry when one is given.
export async function projectMenu(page, name, entry) {
  const row = sidebarRow(page, name);
  await row.hover();
  await row.getByRole("button", { name: `More actions for ${name}` }).click();
  if (entry) await page.getByRole("menuitem", { name: entry }).click();
}

// A view's tab in the project header, by its whole name.
export const viewTab = (page, name) =>
  page.locator(".vtb-tab", {
    has: page.locator(".vtb-name", { hasText: exactly(name) }),
  });

export const toastOf = (page, text) =>
  page.locator(".toast", { hasText: text });
// Waits for the one toast that holds the text.
export const toast = (page, text) => toastOf(page, text).waitFor();
