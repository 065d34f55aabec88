// Browser benchmark of the team administration page at a large company, in headless Chromium
// against velora-serve and a velora-team-server, with the people, the sign-in report and the
// content directory answered from generated lists held in the page (its own work is measured):
// (a) People with 5,000 users, from the list's arrival to the first painted frame with the
// rows the tab draws (the first 100 until asked for all); (b) the sign-in report of 5,000 rows
// exported as CSV, from the report's arrival to the file handed over; (c) Projects & ownership
// with 10,000 projects, each keystroke of a search to the first painted frame of its result.
// Run: node bench/admin_pages.mjs [USERS [PROJECTS]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Targets: (a) under 300 ms; (b) under 200 ms; (c) under 50 ms a keystroke. PROFILE=1 also
//   prints the functions with the most own time of one more drawing of People, and writes a
//   Chrome trace of one more typing of the search to bench-admin-search.json.
import { ready } from "../tests/e2e/support.mjs";
import {
  benchHarness,
  chromeTrace,
  keepTrace,
  signIn,
  storeSession,
} from "./browserHarness.mjs";
import { printOwnTime, stats } from "./browser_bench.mjs";

const USERS = Number(process.argv[2] ?? 5000);
// The rows a long administration table draws until asked for all (`FIRST_ROWS` of the page).
const FIRST_ROWS = 100;
const PROJECTS = Number(process.argv[3] ?? 10000);
const RUNS = 7;
const ROLES = ["viewer", "commenter", "editor", "admin"];
const DAY = 86_400_000;
const NOW = Date.now();

const users = Array.from({ length: USERS }, (_, i) => ({
  id: "u" + i,
  name: "Person " + i,
  email: `person${i}@example.test`,
  role: ROLES[i % 4],
  status: i % 97 === 0 ? "suspended" : "active",
  created_at: NOW - (i % 400) * DAY,
  last_seen_at: i % 3 ? NOW - (i % 50) * 3_600_000 : null,
}));
const report = users.map((u, i) => ({
  ...u,
  job_title: i % 2 ? "Engineer" : null,
  last_login_at: u.last_seen_at,
  last_failed_login_at: i % 7 ? null : NOW - DAY,
  logins_30d: i % 31,
  failed_logins_30d: i % 5,
  workspaces: i % 4,
  projects_owned: i % 9,
}));
const boards = Array.from({ length: PROJECTS }, (_, i) => ({
  id: "b" + i,
  name: `Project ${i} ${["roadmap", "launch", "audit", "survey"][i % 4]}`,
  icon: null,
  workspace_name: "Workspace " + (i % 40),
  visibility: ["private", "workspace", "company"][i % 3],
  owner_id: i % 61 ? "u" + (i % USERS) : null,
  owner_name: i % 61 ? "Person " + (i % USERS) : null,
  owner_email: i % 61 ? `person${i % USERS}@example.test` : null,
  owner_active: i % 13 !== 0,
  items: i % 300,
  members: i % 6,
  archived: i % 50 === 0,
  deleted: false,
  orphaned: i % 13 === 0 || i % 61 === 0,
  updated_at: NOW - i * 60_000,
}));

// Runs in the page before its scripts: the three lists come from memory instead of the team
// server (the page's own work is measured, not a server's or the browser's interception), and
// the moment each answer is handed to the page is kept.
function answerFromMemory(answers) {
  window.__answered = {};
  const real = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = String(input instanceof Request ? input.url : input);
    const path = Object.keys(answers).find((p) => url.endsWith(p));
    if (!path) return real(input, init);
    window.__answered[path] = performance.now();
    return Promise.resolve(
      new Response(answers[path], {
        status: 200,
        headers: { "Content-Type": "application/json" },
      }),
    );
  };
}

// Runs in the page: when the first frame is painted once `done()` holds, after `act()`; as
// the time since `act()`, or, with `since` (a path), since that answer was handed over.
function timeToPaint(act, done, since) {
  return new Promise((resolve) => {
    const t0 = performance.now();
    act();
    const watch = () => {
      if (!done()) return requestAnimationFrame(watch);
      setTimeout(() => {
        const end = performance.now();
        resolve(end - (since ? window.__answered[since] : t0));
      }, 0);
    };
    requestAnimationFrame(watch);
  });
}

const bench = benchHarness();
try {
  const team = await bench.teamServer();
  const { owner } = await team.reset("team");
  const session = await signIn(team, owner);
  const serve = await bench.serve(team);
  const browser = await bench.browser();
  const page = await browser.context.newPage();
  // Drawing thousands of rows on a shared machine can hold the page longer than a click waits.
  page.setDefaultTimeout(180000);
  await page.addInitScript(answerFromMemory, {
    "/api/users": JSON.stringify({ users }),
    "/api/admin/users/report": JSON.stringify({ users: report }),
    "/api/admin/content": JSON.stringify({ workspaces: [], boards }),
  });
  await page.addInitScript(storeSession, [
    session.token,
    JSON.stringify(session.user),
  ]);
  await page.goto(serve.url);
  await ready(page);
  await page.evaluate(() => window.__VELORA_SHELL__.setView("teamadmin"));
  await page.getByRole("tab", { name: "People", exact: true }).waitFor();
  await page.evaluate(
    timeToPaint.toString().replace(/^function /, "window.__time = function "),
  );

  // (a) People drawn, from the list's arrival.
  const drawn = [];
  for (let run = 0; run <= RUNS; run++) {
    await page.getByRole("tab", { name: "Activity", exact: true }).click();
    await page
      .getByRole("heading", { name: "Activity", exact: true })
      .waitFor();
    const ms = await page.evaluate(
      (n) =>
        window.__time(
          () =>
            [...document.querySelectorAll('[role="tab"]')]
              .find((b) => b.textContent === "People")
              .click(),
          () => document.querySelectorAll("tr[data-person]").length === n,
          "/api/users",
        ),
      Math.min(USERS, FIRST_ROWS),
    );
    if (run > 0) drawn.push(ms);
  }

  if (process.env.PROFILE) {
    // One more drawing of People under the CPU profiler: the functions with the most own time.
    await page.getByRole("tab", { name: "Activity", exact: true }).click();
    await page
      .getByRole("heading", { name: "Activity", exact: true })
      .waitFor();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
    await page.getByRole("tab", { name: "People", exact: true }).click();
    await page.waitForFunction(
      (n) => document.querySelectorAll("tr[data-person]").length === n,
      Math.min(USERS, FIRST_ROWS),
    );
    const { profile } = await cdp.send("Profiler.stop");
    printOwnTime(profile);
  }

  // (b) The sign-in report as CSV, from its arrival to the file handed to the browser.
  await page.evaluate(() => {
    const made = URL.createObjectURL.bind(URL);
    URL.createObjectURL = (blob) => {
      window.__csv = { at: performance.now(), size: blob.size };
      return made(blob);
    };
  });
  const exported = [];
  for (let run = 0; run <= RUNS; run++) {
    const r = await page.evaluate(async () => {
      window.__csv = null;
      [...document.querySelectorAll("button")]
        .find((b) => b.textContent === "⬇ Export sign-in report (CSV)")
        .click();
      while (!window.__csv) await new Promise((r) => setTimeout(r, 1));
      return {
        ms: window.__csv.at - window.__answered["/api/admin/users/report"],
        size: window.__csv.size,
      };
    });
    if (r.size < USERS * 50)
      throw new Error(`the report holds ${r.size} bytes`);
    if (run > 0) exported.push(r.ms);
  }

  // (c) Projects & ownership: each keystroke of "survey 1" to its painted result.
  await page
    .getByRole("tab", { name: "Projects & ownership", exact: true })
    .click();
  await page.locator("tr[data-project]").first().waitFor({ timeout: 120000 });
  const typed = [];
  const word = "survey 1";
  const matching = (text) => {
    const needle = text.trim().toLowerCase();
    return boards.filter((p) =>
      [p.name, p.workspace_name, p.owner_name ?? "", p.owner_email ?? ""].some(
        (t) => t.toLowerCase().includes(needle),
      ),
    ).length;
  };
  // Each step's times, by the text typed, to tell which steps are slow.
  const steps = [...word].map((_, i) => word.slice(0, i + 1)).concat("");
  const byStep = new Map(steps.map((t) => [t, []]));
  const typeWord = async (keep) => {
    for (const text of steps) {
      const ms = await page.evaluate(
        ([text, want]) =>
          window.__time(
            () => {
              const input = document.querySelector(
                'input[placeholder="Project, workspace or owner"]',
              );
              const set = Object.getOwnPropertyDescriptor(
                HTMLInputElement.prototype,
                "value",
              ).set;
              set.call(input, text);
              input.dispatchEvent(new Event("input", { bubbles: true }));
            },
            () => document.querySelectorAll("tr[data-project]").length === want,
          ),
        // The tab draws the first FIRST_ROWS matches until asked for all; the last step clears the
        // field, back to every project.
        [text, Math.min(matching(text), FIRST_ROWS)],
      );
      if (keep) {
        typed.push(ms);
        byStep.get(text).push(ms);
      }
    }
  };
  for (let run = 0; run <= RUNS; run++) await typeWord(run > 0);
  if (process.env.PROFILE) {
    const events = await chromeTrace(page, () => typeWord(false));
    keepTrace("bench-admin-search.json", events, "c");
  }

  const show = (name, list, target) => {
    const s = stats(list);
    console.log(
      `${name}: median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(1)} ms (target ${target} ms)`,
    );
  };
  show(`People with ${USERS} users drawn`, drawn, 300);
  show(`sign-in report of ${USERS} rows as CSV`, exported, 200);
  show(
    `Projects & ownership with ${PROJECTS} projects, a keystroke`,
    typed,
    50,
  );
  console.log(
    "  by step: " +
      [...byStep]
        .map(([t, ms]) => `"${t}" ${stats(ms).median.toFixed(1)}`)
        .join(", ") +
      " ms (medians)",
  );
} finally {
  await bench.stop();
}
