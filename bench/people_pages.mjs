// Browser benchmark of the people pages at a large company, in headless Chromium against
// velora-serve and a velora-team-server with its test hooks, everything seeded through the
// control API and the team server's routes before any timing:
//   (a) Connections with 2,000 people: each keystroke of "person 12" typed into the search (and
//       the field cleared) to the first painted frame of its result;
//   (b) presence: the directory of 2,000 entries read again by the presence service's own
//       timer while Connections is open, 200 of the people shown having changed between online
//       and away: the page's work from taking the directory's answer to the commit that redraws
//       those 200 avatars (one task), and, as second figures, from the answer's arrival to that
//       commit and to the first frame painted after;
//   (c) the page of a workspace holding 500 projects, from the last of its answers (the
//       workspace, its members and the project list) to the first painted frame with every row.
// Run: node bench/people_pages.mjs [PEOPLE [BOARDS]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Targets: (a) under 16 ms a keystroke; (b) under 10 ms; (c) under 300 ms. PROFILE=1 also
//   writes a Chrome trace of one more pass of each to bench-people-<part>.json.
import { loadavg } from "node:os";
import {
  benchHarness,
  chromeTrace,
  keepTrace,
  signIn,
  teamApi,
} from "./browserHarness.mjs";
import { stats } from "./browser_bench.mjs";

const PEOPLE = Number(process.argv[2] ?? 2000);
const BOARDS = Number(process.argv[3] ?? 500);
const CHANGING = 200;
const RUNS = 7;
// Each pass of (b) waits for the directory's next reading, up to 30 s.
const PRESENCE_RUNS = 5;
const TITLES = ["Engineer", "Designer", "Analyst", "Product manager", ""];
const WORD = "person 12";
// Connections draws the first stretch of matches, and the next as the reader scrolls near it.
const STRETCH = 60;

// Runs in the page before its scripts: the session a sign-in left, set once per tab, and room
// for every request in the page's resource timings (the figures read the answers' arrival).
function prepare([token, user]) {
  performance.setResourceTimingBufferSize(100000);
  if (sessionStorage.getItem("bench-session")) return;
  localStorage.clear();
  localStorage.setItem("velora.server.token", token);
  localStorage.setItem("velora.server.user", user);
  // The company's default workspace, empty, until the workspace page's pass.
  localStorage.setItem("velora.server.workspace", "default");
  sessionStorage.setItem("bench-session", "1");
}

// Runs in the page: the helpers the passes call.
function install() {
  // When the page has painted the frame after the one in which `done()` first holds.
  const paintedWhen = (done) =>
    new Promise((resolve) => {
      const watch = () => {
        if (!done()) return requestAnimationFrame(watch);
        // A task posted from this frame's callback runs once its paint is done.
        setTimeout(() => resolve(performance.now()), 0);
      };
      requestAnimationFrame(watch);
    });
  // The latest arrival of an answer whose address ends with one of `paths`.
  const answered = (paths) => {
    let at = -1;
    for (const e of performance.getEntriesByType("resource")) {
      const path = new URL(e.name).pathname;
      if (paths.includes(path)) at = Math.max(at, e.responseEnd);
    }
    return at;
  };
  // When the page's own code takes the directory's answer: the body handed over, just before
  // the reply is parsed; everything after runs in the same task up to the avatars' commit.
  const text = Response.prototype.text;
  Response.prototype.text = function () {
    const body = text.call(this);
    if (!this.url.endsWith("/api/chat/directory")) return body;
    return body.then((t) => {
      window.__directoryTaken = performance.now();
      return t;
    });
  };
  window.__bench = {
    // (a) Types `text` into the search; from the input to its result painted.
    async keystroke(text, rows) {
      const input = document.querySelector(".friends-search");
      const set = Object.getOwnPropertyDescriptor(
        HTMLInputElement.prototype,
        "value",
      ).set;
      const t0 = performance.now();
      set.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      const end = await paintedWhen(
        () => document.querySelectorAll(".friends-row").length === rows,
      );
      return end - t0;
    },
    // (b) Waits for the presence service's next reading of the directory (every 30 s); from
    // its arrival to the commit in which every one of `ids` shows `want`, and to the frame
    // painted after it.
    presence(ids, want) {
      const armed = performance.now();
      window.__directoryTaken = null;
      const watched = ids.map((id) =>
        document.querySelector(`.friends-row[data-person="${id}"] .ui-avatar`),
      );
      if (watched.some((el) => !el))
        throw new Error("a watched row is not drawn");
      const shown = () =>
        watched.every((el) => el.isConnected && el.dataset.presence === want);
      let arrived = null;
      const seen = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (e.startTime > armed && e.name.endsWith("/api/chat/directory"))
            arrived = e.responseEnd;
        }
      });
      seen.observe({ type: "resource" });
      // Told of the avatars' changes as they are made, instead of looking every frame for 30 s.
      // The observer's callback runs in the task that committed the change.
      let committed = 0;
      const drawn = new Promise((resolve) => {
        const changes = new MutationObserver(() => {
          if (!shown()) return;
          changes.disconnect();
          committed = performance.now();
          performance.mark("bench-presence-committed");
          requestAnimationFrame(() =>
            setTimeout(() => resolve(performance.now()), 0),
          );
        });
        changes.observe(document.querySelector(".friends-list"), {
          subtree: true,
          attributes: true,
          attributeFilter: ["data-presence"],
        });
      });
      return drawn.then(async (end) => {
        // The resource entry may be handed over after the frame that drew its answer.
        for (let i = 0; arrived === null && i < 200; i++)
          await new Promise((r) => setTimeout(r, 10));
        seen.disconnect();
        if (arrived === null) throw new Error("the directory was not read");
        return {
          work: committed - window.__directoryTaken,
          committed: committed - arrived,
          painted: end - arrived,
        };
      });
    },
    // (c) Opens the workspace page; from the last of its answers to every row painted.
    async space(id, rows) {
      performance.clearResourceTimings();
      window.__VELORA_SHELL__.setView("space");
      const end = await paintedWhen(
        () => document.querySelectorAll(".ws-table tbody tr").length === rows,
      );
      const at = answered([
        `/api/workspaces/${id}`,
        `/api/workspaces/${id}/members`,
        "/api/boards",
      ]);
      if (at < 0) throw new Error("the workspace was not read");
      return end - at;
    },
  };
}

// One more pass of `act` under Chrome's tracing: the trace written to bench-people-<name>.json
// and its summary printed. Answers the events.
async function traced(page, name, act) {
  if (!process.env.PROFILE) return [];
  const events = await chromeTrace(page, act);
  keepTrace(`bench-people-${name}.json`, events, name);
  return events;
}

// The page thread's time in each traced pass of (b), from the directory's answer reaching the
// page to the mark set in the commit that drew the avatars: the sum of its tasks, clipped, in
// wall time and in the thread's own CPU time (which a busy machine inflates less).
function presenceWork(events) {
  const directory = new Set(
    events
      .filter(
        (e) =>
          e.name === "ResourceSendRequest" &&
          e.args?.data?.url?.endsWith("/api/chat/directory"),
      )
      .map((e) => e.args.data.requestId),
  );
  const finished = events
    .filter(
      (e) =>
        e.name === "ResourceFinish" && directory.has(e.args?.data?.requestId),
    )
    .map((e) => e.ts);
  const marks = events.filter((e) => e.name === "bench-presence-committed");
  return marks.flatMap((mark) => {
    const from = Math.max(...finished.filter((ts) => ts < mark.ts));
    if (!Number.isFinite(from)) return [];
    let wall = 0;
    let cpu = 0;
    for (const e of events) {
      if (e.ph !== "X" || e.name !== "RunTask") continue;
      if (e.pid !== mark.pid || e.tid !== mark.tid) continue;
      const part = Math.min(e.ts + e.dur, mark.ts) - Math.max(e.ts, from);
      if (part <= 0) continue;
      wall += part;
      cpu += (e.tdur ?? e.dur) * (part / e.dur);
    }
    return [
      { span: (mark.ts - from) / 1000, wall: wall / 1000, cpu: cpu / 1000 },
    ];
  });
}

const load = () =>
  loadavg()
    .map((x) => x.toFixed(1))
    .join(" / ");

const bench = benchHarness();
try {
  const team = await bench.teamServer();
  const { owner } = await team.reset("team");
  const me = await signIn(team, owner);
  const t0 = Date.now();

  // The company: PEOPLE colleagues with job titles, named so that their order is known.
  const made = [];
  for (let i = 0; i < PEOPLE; i += 250) {
    const batch = [];
    for (let k = i; k < Math.min(PEOPLE, i + 250); k++) {
      batch.push({
        email: `person${k}@example.test`,
        name: `Person ${String(k).padStart(4, "0")}`,
        role: "editor",
        job_title: TITLES[k % TITLES.length],
        password: "a long bench passphrase",
      });
    }
    made.push(...(await team.addUsers(batch)).users);
  }
  // The first people by name, whose presence changes between passes.
  const changing = [];
  for (const u of made.slice(0, CHANGING)) changing.push(await signIn(team, u));

  const listed = await teamApi(team, me.token, "GET", "/api/nexa/people");
  console.log(`seeded ${PEOPLE} people in ${Date.now() - t0} ms`);

  const serve = await bench.serve(team);
  const browser = await bench.browser();
  const page = await browser.context.newPage();
  // Drawing thousands of rows on a shared machine can hold the page longer than a click waits.
  page.setDefaultTimeout(180000);
  await page.addInitScript(prepare, [me.token, JSON.stringify(me.user)]);
  await page.goto(serve.url);
  await page.locator(".app-shell").waitFor();
  await page.evaluate(install);
  await page.evaluate(() => window.__VELORA_SHELL__.setView("friends"));
  await page
    .locator(".friends-row")
    .nth(Math.min(PEOPLE, STRETCH) - 1)
    .waitFor();

  // (a) each keystroke of the word, then the field cleared.
  const people = listed.people;
  const matching = (text) => {
    const q = text.trim().toLowerCase();
    return people.filter(
      (p) =>
        q === "" ||
        p.name.toLowerCase().includes(q) ||
        p.role.toLowerCase().includes(q),
    ).length;
  };
  const steps = [...WORD].map((_, i) => WORD.slice(0, i + 1)).concat("");
  const typed = [];
  const typeWord = async (keep) => {
    for (const text of steps) {
      const ms = await page.evaluate(
        ([text, rows]) => window.__bench.keystroke(text, rows),
        [text, Math.min(STRETCH, matching(text))],
      );
      if (keep) typed.push(ms);
    }
  };
  for (let run = 0; run <= RUNS; run++) await typeWord(run > 0);
  await traced(page, "keystrokes", () => typeWord(false));

  // (b) the directory read again with the first CHANGING people's presence changed, drawn
  // after scrolling far enough.
  while ((await page.locator(".friends-row").count()) < CHANGING + 20) {
    await page.locator(".friends-more").scrollIntoViewIfNeeded();
    await page.waitForTimeout(100);
  }
  const ids = changing.map((s) => s.user.id);
  const work = [];
  const committed = [];
  const redrawn = [];
  const flip = async (run) => {
    const want = run % 2 ? "away" : "online";
    for (const s of changing)
      await teamApi(team, s.token, "POST", "/api/chat/presence", {
        status: want,
      });
    return page.evaluate(
      ([ids, want]) => window.__bench.presence(ids, want),
      [ids, want],
    );
  };
  for (let run = 0; run <= PRESENCE_RUNS; run++) {
    const ms = await flip(run);
    if (run > 0) {
      work.push(ms.work);
      committed.push(ms.committed);
      redrawn.push(ms.painted);
    }
  }
  // Traced: three more passes.
  const busy = presenceWork(
    await traced(page, "presence", async () => {
      for (let run = 1; run <= 3; run++) await flip(PRESENCE_RUNS + run);
    }),
  );
  for (const b of busy)
    console.log(
      `(presence), traced: from the answer to the commit ${b.span.toFixed(1)} ms, the page thread busy ${b.wall.toFixed(1)} ms, ${b.cpu.toFixed(1)} ms of its CPU`,
    );

  // (c) the workspace page, opened from Account each pass. Its projects are made only now:
  // the sidebar lists every project while the current workspace holds none, and (a) and (b)
  // time Connections alone.
  const ws = await teamApi(team, me.token, "POST", "/api/workspaces", {
    name: "Bench space",
    visibility: "private",
    description: "Every project of the benchmark.",
  });
  for (let i = 0; i < BOARDS; i++) {
    await teamApi(team, me.token, "POST", "/api/boards", {
      name: `Project ${String(i).padStart(3, "0")}`,
      workspace_id: ws.id,
      seed: false,
    });
  }
  await page.evaluate((id) => {
    localStorage.setItem("velora.server.workspace", id);
    window.dispatchEvent(new Event("velora:ws-current"));
  }, ws.id);
  const painted = [];
  const openSpace = async () => {
    await page.evaluate(() => window.__VELORA_SHELL__.setView("account"));
    await page.locator(".ws-table").waitFor({ state: "detached" });
    return page.evaluate(
      ([id, rows]) => window.__bench.space(id, rows),
      [ws.id, BOARDS],
    );
  };
  for (let run = 0; run <= RUNS; run++) {
    const ms = await openSpace();
    if (run > 0) painted.push(ms);
  }
  await traced(page, "space", openSpace);

  const show = (name, list, target) => {
    const s = stats(list);
    console.log(
      `${name}: median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(1)} ms (target ${target} ms)`,
    );
  };
  console.log(`load average (1 / 5 / 15 min) after the passes: ${load()}`);
  show(`Connections with ${PEOPLE} people, a keystroke`, typed, 16);
  show(
    `presence of ${PEOPLE} read, the page's work from taking the answer to the ${CHANGING} avatars' commit`,
    work,
    10,
  );
  show(
    `presence of ${PEOPLE} read, answer's arrival to the avatars' commit (span)`,
    committed,
    "-",
  );
  show(
    `presence of ${PEOPLE} read, answer to the frame painted (span)`,
    redrawn,
    "-",
  );
  show(`workspace page of ${BOARDS} projects painted`, painted, 300);
} finally {
  await bench.stop();
}
