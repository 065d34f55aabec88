// Browser benchmark of the start behind the sign-in gate, in headless Chromium against
// velora-serve: the time from the page's start to the first painted frame of the application
// with a stored session (checked against a velora-team-server in the background), beside the
// same start working on this computer only, as the page opened before it had a gate.
// Run: node bench/gate_start.mjs
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Target: the signed-in start's median within 50 ms of the local one.
import {
  launchBrowser,
  startServe,
  startTeamServer,
} from "../tests/e2e/support.mjs";
import { stats } from "./browser_bench.mjs";

const RUNS = 15;

// Runs in the page: the first frame painted after the application's shell exists.
function watchShell() {
  const marks = (window.__gate = { painted: null });
  const watch = () => {
    if (document.querySelector(".app-shell")) {
      requestAnimationFrame(() => {
        marks.painted = performance.now();
      });
    } else requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

// Runs in the page before its scripts: the session a sign-in left.
function storeSession([token, user]) {
  localStorage.setItem("velora.server.token", token);
  localStorage.setItem("velora.server.user", user);
}

let team;
let local;
let signedIn;
let browser;
try {
  team = await startTeamServer();
  const { owner } = await team.reset("team");
  const login = await fetch(`${team.address}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      email: owner.email,
      password: owner.password,
      remember: true,
    }),
  });
  const session = await login.json();
  if (!session.token)
    throw new Error(`sign-in failed: ${JSON.stringify(session)}`);

  local = await startServe();
  signedIn = await startServe({ teamServer: team.address });
  browser = await launchBrowser({ viewport: { width: 1400, height: 900 } });

  const localPage = await browser.context.newPage();
  await localPage.addInitScript(watchShell);
  const signedInPage = await browser.context.newPage();
  await signedInPage.addInitScript(watchShell);
  await signedInPage.addInitScript(storeSession, [
    session.token,
    JSON.stringify(session.user),
  ]);

  async function start(page, url) {
    await page.goto("about:blank");
    await page.goto(url);
    await page.waitForFunction(() => window.__gate?.painted != null, null, {
      timeout: 60000,
    });
    return page.evaluate(() => window.__gate.painted);
  }

  const times = { local: [], signedIn: [] };
  // The first round warms the browser's cache of the page's scripts; it is not counted. The two
  // starts alternate so that a busy spell of the machine falls on both.
  for (let run = 0; run <= RUNS; run++) {
    const a = await start(localPage, local.url);
    const b = await start(signedInPage, signedIn.url);
    if (run === 0) continue;
    times.local.push(a);
    times.signedIn.push(b);
  }
  // The signed-in page really was signed in, and stayed so after its background check.
  const still = await signedInPage.evaluate(() =>
    localStorage.getItem("velora.server.token"),
  );
  if (still !== session.token)
    throw new Error("the stored session did not survive its check");

  const f = (s) =>
    `median ${s.median.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms, max ${s.max.toFixed(0)} ms`;
  const l = stats(times.local);
  const s = stats(times.signedIn);
  console.log(`working locally, first paint:      ${f(l)}`);
  console.log(`stored session, first paint:       ${f(s)}`);
  console.log(
    `difference of the medians:         ${(s.median - l.median).toFixed(0)} ms  (target < 50 ms)`,
  );
} finally {
  await browser?.close();
  await signedIn?.stop();
  await local?.stop();
  await team?.stop();
}
