// Browser benchmark of the forum and the jobs board in headless Chromium against velora-serve
// and a velora-team-server with its test hooks:
//   (a) the thread list of 1,000 threads: from the list's answer having arrived to the first
//       frame painted with its first stretch of rows (every row before the windowed drawing);
//   (b) a thread of 500 replies, each drawn body through the sanitiser: the same span;
//   (c) applying with a 10 MB C.V.: from the press on "Apply" to the dialog closed on the
//       server's answer, with the longest main-thread task in that span.
// Run: node bench/forum_jobs.mjs [RUNS]
//   env FORUM_JOBS_TRACE=1 prints a summary of a Chrome trace of each case in the last run;
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Targets: (a) under 150 ms, (b) under 300 ms, (c) under 2 s with no task over 100 ms.
import {
  benchHarness,
  chromeTrace,
  signIn,
  storeSession,
  teamApi,
  traceSummary,
} from "./browserHarness.mjs";
import { stats } from "./browser_bench.mjs";

const RUNS = Number(process.argv[2] ?? 5);
const THREADS = 1000;
const REPLIES = 500;
const CV_BYTES = 10 * 1024 * 1024;
// Long lists draw a first stretch of rows (more than a screen holds) and the rest as the reader
// scrolls, so a list counts as drawn once that many rows are painted: 60 thread rows, 20 replies.
const LIST_STRETCH = 60;
const REPLY_STRETCH = 20;
const TRACE = process.env.FORUM_JOBS_TRACE === "1";

// Runs `act`, traced (with the summary printed under `name`) when asked for in the last run.
async function maybeTraced(page, traced, name, act) {
  if (!traced) return act();
  let out;
  const events = await chromeTrace(page, async () => {
    out = await act();
  });
  console.log(`trace of ${name}:\n${traceSummary(events, 15)}`);
  return out;
}

// Runs in the page before its scripts: the resource timing of forum and job answers, and the
// long tasks.
function instrument() {
  const marks = (window.__bench = { arrived: {}, tasks: [] });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      const path = new URL(e.name).pathname;
      marks.arrived[path] = e.responseEnd;
    }
  }).observe({ type: "resource", buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      marks.tasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: "longtask", buffered: true });
}

// Runs in the page: the time of the first frame painted once `count` elements match.
function paintedWhen([selector, count]) {
  return new Promise((resolve) => {
    const done = () => {
      observer.disconnect();
      requestAnimationFrame(() =>
        requestAnimationFrame(() => resolve(performance.now())),
      );
    };
    const observer = new MutationObserver(() => {
      if (document.querySelectorAll(selector).length >= count) done();
    });
    observer.observe(document.body, { childList: true, subtree: true });
    if (document.querySelectorAll(selector).length >= count) done();
  });
}

const bench = benchHarness();
try {
  const team = await bench.teamServer();
  const users = await team.reset("team");
  const owner = await signIn(team, users.owner);
  const applicant = await signIn(team, users.editor);
  const body = "<p>A <b>thread</b> body with <i>some</i> formatting.</p>";
  for (let i = 0; i < THREADS; i++) {
    await teamApi(team, owner.token, "POST", "/api/nexa/threads", {
      title: `Thread ${i}`,
      body,
      category: ["general", "help", "projects"][i % 3],
    });
  }
  const { id: thread } = await teamApi(
    team,
    owner.token,
    "POST",
    "/api/nexa/threads",
    {
      title: "The long one",
      body,
    },
  );
  for (let i = 0; i < REPLIES; i++) {
    await teamApi(
      team,
      owner.token,
      "POST",
      `/api/nexa/threads/${thread}/posts`,
      {
        body: `<p>Reply <b>${i}</b> <img src=x onerror=alert(1)> with text.</p>`,
      },
    );
  }
  const closing = new Date(Date.now() + 30 * 86_400_000)
    .toISOString()
    .slice(0, 10);
  const job = {
    title: "Bench role",
    location: "Leeds",
    contract: "Permanent",
    salary: "£1",
    summary: "s",
    responsibilities: "r",
    qualifications: "q",
    closing_date: closing,
  };
  const serve = await bench.serve(team);
  const browser = await bench.browser();

  const list = [];
  const long = [];
  const apply = [];
  const applyTask = [];
  for (let run = 0; run < RUNS + 1; run++) {
    const page = await browser.context.newPage();
    await page.addInitScript(storeSession, [
      owner.token,
      JSON.stringify(owner.user),
    ]);
    await page.addInitScript(instrument);
    await page.goto(serve.url);
    await page.locator(".app-shell").waitFor({ timeout: 60000 });

    // (a) the list
    const traced = TRACE && run === RUNS;
    let painted = page.evaluate(paintedWhen, [
      ".forum-row",
      Math.min(THREADS + 1, LIST_STRETCH),
    ]);
    let at = await maybeTraced(page, traced, "the list", async () => {
      await page.evaluate(() => window.__VELORA_SHELL__.setView("forum"));
      return painted;
    });
    let arrived = await page.evaluate(
      () => window.__bench.arrived["/api/nexa/threads"],
    );
    const listMs = at - arrived;
    if (run > 0) list.push(listMs);

    // (b) the long thread
    painted = page.evaluate(paintedWhen, [
      ".forum-post",
      Math.min(REPLIES + 1, REPLY_STRETCH + 1),
    ]);
    at = await maybeTraced(page, traced, "the thread", async () => {
      await page.evaluate(
        (id) =>
          window.dispatchEvent(
            new CustomEvent("velora:forum-open", { detail: id }),
          ),
        thread,
      );
      return painted;
    });
    arrived = await page.evaluate(
      (id) => window.__bench.arrived["/api/nexa/threads/" + id],
      thread,
    );
    if (run > 0) long.push(at - arrived);
    console.log(
      `run ${run}${run ? "" : " (warm-up)"}: list ${listMs.toFixed(0)} ms, thread ${(at - arrived).toFixed(0)} ms`,
    );
    await page.close();

    // (c) an application with a 10 MB C.V., each run on a new job
    const { id: jobId } = await teamApi(
      team,
      owner.token,
      "POST",
      "/api/nexa/jobs",
      job,
    );
    const b = await browser.context.newPage();
    await b.addInitScript(storeSession, [
      applicant.token,
      JSON.stringify(applicant.user),
    ]);
    await b.addInitScript(instrument);
    await b.goto(serve.url);
    await b.locator(".app-shell").waitFor({ timeout: 60000 });
    await b.evaluate(
      (id) => sessionStorage.setItem("velora.job-open", id),
      jobId,
    );
    // The shell may draw the jobs page again while the boards load, which reads the waiting
    // key only once; the event opens the job then, sent again until the job shows.
    await b.evaluate(() => window.__VELORA_SHELL__.setView("jobs"));
    const applyButton = b.getByRole("button", { name: "Apply for this job" });
    for (let tries = 0; ; tries++) {
      await b
        .locator('[data-view-module="JobsView"]')
        .waitFor({ timeout: 60000 });
      await b.evaluate(
        (id) =>
          window.dispatchEvent(
            new CustomEvent("velora:job-open", { detail: id }),
          ),
        jobId,
      );
      try {
        await applyButton.waitFor({ timeout: 10000 });
        break;
      } catch (e) {
        if (tries === 5) throw e;
      }
    }
    await applyButton.click();
    await b.getByLabel(/^About you/).fill("Me");
    await b.getByLabel(/^Your experience/).fill("Lots");
    await b.getByTestId("cv-input").setInputFiles({
      name: "cv.pdf",
      mimeType: "application/pdf",
      buffer: Buffer.alloc(CV_BYTES, 7),
    });
    const [start, end] = await maybeTraced(
      b,
      traced,
      "the application",
      async () => {
        const start = await b.evaluate(() => performance.now());
        await b.getByRole("button", { name: "Apply", exact: true }).click();
        await b.getByText(/^✓ You applied on /).waitFor({ timeout: 60000 });
        return [start, await b.evaluate(() => performance.now())];
      },
    );
    const worst = await b.evaluate(
      ([s, e]) =>
        Math.max(
          0,
          ...window.__bench.tasks
            .filter((t) => t.start + t.duration >= s && t.start <= e)
            .map((t) => t.duration),
        ),
      [start, end],
    );
    if (run > 0) {
      apply.push(end - start);
      applyTask.push(worst);
    }
    await b.close();
  }
  const line = (name, xs, target) => {
    const s = stats(xs);
    console.log(
      `${name}: median ${s.median.toFixed(0)} ms, max ${s.max.toFixed(0)} ms  (target ${target})`,
    );
  };
  line(`forum list of ${THREADS} threads drawn`, list, "< 150 ms");
  line(`thread of ${REPLIES} replies sanitised and drawn`, long, "< 300 ms");
  line("apply with a 10 MB C.V. on loopback", apply, "< 2000 ms");
  line("  its longest main-thread task", applyTask, "< 100 ms");
} finally {
  await bench.stop();
}
