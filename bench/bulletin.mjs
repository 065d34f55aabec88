// Browser benchmark of the task list and the notifications panel in headless Chromium against
// velora-serve and a velora-team-server with its test hooks:
//   (a) the task list of 2,000 tasks: from a press on a chip to the next frame painted, over
//       the chips "Assigned to me", "Sent by me", "All" and "Completed" in turn;
//   (b) the notifications panel with 500 entries: from the press on the bell to the first frame
//       painted with every entry.
// Run: node bench/bulletin.mjs [RUNS]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Targets: (a) under 50 ms, (b) under 100 ms. PROFILE=1 also writes a Chrome trace of one
//   more round of the chips to bench-bulletin-chips.json and prints its summary.
import {
  benchHarness,
  chromeTrace,
  keepTrace,
  signIn,
  storeSession,
  teamApi,
} from "./browserHarness.mjs";
import { stats } from "./browser_bench.mjs";

const RUNS = Number(process.argv[2] ?? 5);
const TASKS = 2000;
const NOTES = 500;
const CHIPS = [/^Sent by me/, /^All/, /^Completed/, /^Assigned to me/];

// Runs in the page: presses the element and answers the time to the next painted frame. A task
// posted from the frame's callback runs once its paint is done; a second frame's callback
// would add a whole frame's wait.
function pressToPaint(selector) {
  const el = document.querySelector(selector);
  const start = performance.now();
  el.click();
  return new Promise((resolve) =>
    requestAnimationFrame(() =>
      setTimeout(() => resolve(performance.now() - start), 0),
    ),
  );
}

// Runs in the page: presses the bell and answers the time to the first frame painted with
// `count` entries.
function bellToPaint(count) {
  return new Promise((resolve) => {
    const start = performance.now();
    const done = () => {
      observer.disconnect();
      requestAnimationFrame(() =>
        requestAnimationFrame(() => resolve(performance.now() - start)),
      );
    };
    const ready = () =>
      document.querySelectorAll(".ntf-panel:not([hidden]) .ntf-entry").length >=
      count;
    const observer = new MutationObserver(() => {
      if (ready()) done();
    });
    observer.observe(document.body, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ["hidden"],
    });
    document.querySelector(".ntf-bell").click();
  });
}

const bench = benchHarness();
try {
  const team = await bench.teamServer();
  const users = await team.reset("team");
  const me = await signIn(team, users.admin);
  const other = await signIn(team, users.editor);
  // Half the tasks assigned to the user by someone else (each a notification), a quarter
  // sent by the user, a quarter done.
  const day = 86_400_000;
  for (let i = 0; i < TASKS; i++) {
    const mine = i % 2 === 0;
    const from = mine ? other : me;
    const { id } = await teamApi(team, from.token, "POST", "/api/tasks", {
      title: `Task ${i}`,
      body: "Details of the task.",
      assignee_id: mine ? users.admin.id : users.editor.id,
      priority: ["low", "medium", "high", "critical"][i % 4],
      due_at: i % 5 === 0 ? null : Date.now() + ((i % 40) - 10) * day,
    });
    if (i % 4 === 3) {
      await teamApi(team, from.token, "POST", `/api/tasks/${id}/complete`, {
        done: true,
      });
    }
  }
  const serve = await bench.serve(team);
  const browser = await bench.browser();

  const chips = [];
  const panel = [];
  for (let run = 0; run < RUNS + 1; run++) {
    const page = await browser.context.newPage();
    await page.addInitScript(storeSession, [me.token, JSON.stringify(me.user)]);
    await page.goto(serve.url);
    await page.locator(".app-shell").waitFor({ timeout: 60000 });

    // (a) the chips
    await page.evaluate(() => window.__VELORA_SHELL__.setView("tasks"));
    await page.locator(".tasks-table tbody tr").first().waitFor();
    const pressChips = async (keep) => {
      for (const name of CHIPS) {
        const chip = page.locator(".bulletin-chip", { hasText: name });
        await chip.evaluate((el) => el.setAttribute("data-bench", "chip"));
        const ms = await page.evaluate(pressToPaint, '[data-bench="chip"]');
        await chip.evaluate((el) => el.removeAttribute("data-bench"));
        if (keep) chips.push(ms);
      }
    };
    await pressChips(run > 0);
    if (run === RUNS && process.env.PROFILE) {
      const events = await chromeTrace(page, () => pressChips(false));
      keepTrace("bench-bulletin-chips.json", events, "a");
    }

    // (b) the panel, its list already read once
    await page.locator(".ntf-bell[aria-label$='unread']").waitFor();
    if (run > 0) panel.push(await page.evaluate(bellToPaint, NOTES));
    await page.close();
  }
  const line = (name, xs, target) => {
    const s = stats(xs);
    console.log(
      `${name}: median ${s.median.toFixed(0)} ms, max ${s.max.toFixed(0)} ms  (target ${target})`,
    );
  };
  line(
    `task list of ${TASKS} tasks, a chip to the next frame`,
    chips,
    "< 50 ms",
  );
  line(`notifications panel of ${NOTES} entries opened`, panel, "< 100 ms");
} finally {
  await bench.stop();
}
