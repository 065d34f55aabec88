// Browser benchmark of Home and My work signed in, in headless Chromium against velora-serve and
// a velora-team-server with its test hooks: the user owns 50 server boards of 1,000 items (the
// control API's seeded board), each with a people column naming the user on every tenth item,
// all seeded before any timing.
//   (a) Home: from the page's start to the first painted frame with a card, each start in a
//       fresh tab of the same browser profile (its offline copy kept, as for a returning user);
//   (b) My work, opened as the app starts: from the last of its answers (the boards' bundles
//       and the tasks) to the first painted frame whose groups count every assigned item.
// Run: node bench/team_home.mjs [BOARDS [ITEMS]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Targets: (a) under 1,500 ms; (b) under 1,000 ms. PROFILE=1 also writes a Chrome trace of
//   one more start of each to bench-team-home-<part>.json and prints its summary, and of My
//   work's span from its last answer to its paint alone (bench-team-home-mywork-span.json).
import { loadavg } from "node:os";
import {
  benchHarness,
  chromeTrace,
  keepTrace,
  signIn,
  teamApi,
} from "./browserHarness.mjs";
import { stats } from "./browser_bench.mjs";

const BOARDS = Number(process.argv[2] ?? 50);
const ITEMS = Number(process.argv[3] ?? 1000);
const EVERY = 10;
const RUNS = 5;

// Runs in the page before its scripts: the session (once per profile, so that the offline copy
// stays between starts), room for every request in the resource timings, the marks (the first
// frame painted with a home card, and the first painted with My work's groups counting
// `assigned` items) and the answers' arrival.
function prepare([token, user, assigned]) {
  performance.setResourceTimingBufferSize(100000);
  if (!localStorage.getItem("bench-session")) {
    localStorage.clear();
    localStorage.setItem("velora.server.token", token);
    localStorage.setItem("velora.server.user", user);
    localStorage.setItem("bench-session", "1");
  }
  const marks = (window.__marks = { card: null, work: null });
  const counted = () =>
    [...document.querySelectorAll(".work-group h3 .ui-dim")].reduce(
      (n, el) => n + Number(el.textContent),
      0,
    );
  const watch = () => {
    if (
      marks.card === null &&
      document.querySelector(".hg-card") &&
      !document.querySelector(".hp-empty")
    ) {
      // A task posted from this frame's callback runs once its paint is done.
      setTimeout(() => (marks.card ??= performance.now()), 0);
    }
    if (marks.work === null && counted() === assigned)
      setTimeout(() => (marks.work ??= performance.now()), 0);
    if (marks.card === null || marks.work === null)
      requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

// Every resource timing of the page and of its workers (board bodies are fetched by one), as
// paths and times on the page's clock.
async function resourceTimes(page) {
  const read = () =>
    performance.getEntriesByType("resource").map((e) => ({
      path: new URL(e.name).pathname,
      start: e.startTime + performance.timeOrigin,
      end: e.responseEnd + performance.timeOrigin,
    }));
  const origin = await page.evaluate(() => performance.timeOrigin);
  const lists = [await page.evaluate(read)];
  for (const worker of page.workers())
    lists.push(await worker.evaluate(read).catch(() => []));
  return lists.flat().map((e) => ({
    path: e.path,
    start: e.start - origin,
    end: e.end - origin,
  }));
}

// The board reads of this start: whole boards and deltas.
function boardReads(times) {
  const reads = { full: 0, delta: 0 };
  for (const { path } of times) {
    if (/^\/api\/boards\/[^/]+$/.test(path)) reads.full++;
    if (/^\/api\/boards\/[^/]+\/changes$/.test(path)) reads.delta++;
  }
  return reads;
}

// The last arrival, before `end`, of a board's bundle or the task list.
function lastAnswer(times, end) {
  let at = -1;
  for (const e of times) {
    if (!/^\/api\/(boards\/[^/]+|boards\/[^/]+\/changes|tasks)$/.test(e.path))
      continue;
    if (e.end <= end) at = Math.max(at, e.end);
  }
  return at;
}

// The trace's events within the page's span `from`..`to` (performance.now() times, placed by
// the user-timing mark `bench-sync` taken at `sync`): timeline events cut to the span and the
// sampler's samples taken in it.
function between(events, { sync, from, to }) {
  const mark = events.find((e) => e.name === "bench-sync");
  if (!mark) return [];
  const shift = mark.ts - sync * 1000;
  const [a, b] = [from * 1000 + shift, to * 1000 + shift];
  const out = [];
  const clock = new Map();
  for (const e of events) {
    if (e.name === "Profile")
      clock.set(`${e.pid}|${e.id}`, e.args.data.startTime);
    if (e.name === "ProfileChunk") {
      const key = `${e.pid}|${e.id}`;
      let t = clock.get(key) ?? 0;
      const cpu = e.args.data.cpuProfile ?? {};
      const deltas = e.args.data.timeDeltas ?? [];
      const samples = [];
      const kept = [];
      (cpu.samples ?? []).forEach((id, k) => {
        t += deltas[k] ?? 0;
        if (t >= a && t <= b) {
          samples.push(id);
          kept.push(deltas[k] ?? 0);
        }
      });
      clock.set(key, t);
      out.push({
        ...e,
        args: {
          data: { cpuProfile: { nodes: cpu.nodes, samples }, timeDeltas: kept },
        },
      });
    } else if (e.ph === "X") {
      const s = Math.max(e.ts, a);
      const f = Math.min(e.ts + (e.dur ?? 0), b);
      if (f > s) out.push({ ...e, ts: s, dur: f - s });
    } else if (e.ph === "M") out.push(e);
  }
  return out;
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
  for (let b = 0; b < BOARDS; b++) {
    const { id } = await team.control("POST", "/__test/seed-board", {
      items: ITEMS,
      owner: owner.email,
      name: `Project ${b + 1}`,
    });
    const column = await teamApi(
      team,
      me.token,
      "POST",
      `/api/boards/${id}/columns`,
      { title: "Assignee", kind: "people" },
    );
    const { items } = await teamApi(team, me.token, "GET", `/api/boards/${id}`);
    const edits = items
      .filter((_, i) => i % EVERY === 0)
      .map((it) => ({
        item_id: it.id,
        column_id: column.id,
        value: { ids: [me.user.id] },
      }));
    await teamApi(team, me.token, "POST", `/api/boards/${id}/cells`, { edits });
  }
  const assigned = BOARDS * Math.ceil(ITEMS / EVERY);
  console.log(
    `seeded ${BOARDS} boards of ${ITEMS} items (${assigned} assigned) in ${Date.now() - t0} ms`,
  );

  const serve = await bench.serve(team);
  const browser = await bench.browser();
  const session = [me.token, JSON.stringify(me.user), assigned];

  const reads = { full: [], delta: [] };
  const countReads = (times) => {
    const n = boardReads(times);
    reads.full.push(n.full);
    reads.delta.push(n.delta);
  };

  // One start in a fresh tab; `onShell` runs once the app's frame is up.
  const start = async (onShell) => {
    const page = await browser.context.newPage();
    page.setDefaultTimeout(600000);
    await page.addInitScript(prepare, session);
    await page.goto(serve.url);
    await page.locator(".app-shell").waitFor();
    if (onShell) await onShell(page);
    return page;
  };

  // (a) Home.
  const fromNavigation = [];
  const fromApp = [];
  const firstAsked = [];
  const firstArrived = [];
  const homeRun = async (keep) => {
    const page = await start();
    await page.waitForFunction(() => window.__marks.card !== null);
    // Every project in, so that the next start finds the same offline copy.
    await page.waitForFunction(
      (n) => document.querySelectorAll(".hc-project").length === n,
      BOARDS,
    );
    const [card, app] = await page.evaluate(() => [
      window.__marks.card,
      performance.getEntriesByType("navigation")[0].domInteractive,
    ]);
    const bundles = (await resourceTimes(page)).filter((e) =>
      /^\/api\/boards\/[^/]+(\/changes)?$/.test(e.path),
    );
    const asked = Math.min(...bundles.map((e) => e.start));
    const first = Math.min(...bundles.map((e) => e.end));
    if (keep) {
      fromNavigation.push(card);
      fromApp.push(card - app);
      firstAsked.push(asked);
      firstArrived.push(first);
    }
    await page.close();
  };
  for (let run = 0; run <= RUNS; run++) await homeRun(run > 0);

  // (b) My work, opened as soon as the app's frame is up.
  const openMyWork = (page) =>
    page.evaluate(() => window.__VELORA_SHELL__.setView("mywork"));
  const afterAnswers = [];
  const workFromApp = [];
  const workRun = async (keep) => {
    const page = await start(openMyWork);
    await page.waitForFunction(() => window.__marks.work !== null);
    const [work, app] = await page.evaluate(() => [
      window.__marks.work,
      performance.getEntriesByType("navigation")[0].domInteractive,
    ]);
    const times = await resourceTimes(page);
    if (keep) {
      afterAnswers.push(work - lastAnswer(times, work));
      workFromApp.push(work - app);
      countReads(times);
    }
    await page.close();
  };
  for (let run = 0; run <= RUNS; run++) await workRun(run > 0);

  if (process.env.PROFILE) {
    for (const [name, onShell, mark] of [
      ["home", null, "card"],
      ["mywork", openMyWork, "work"],
    ]) {
      const page = await browser.context.newPage();
      await page.addInitScript(prepare, session);
      let span = null;
      const events = await chromeTrace(page, async () => {
        await page.goto(serve.url);
        await page.locator(".app-shell").waitFor();
        if (onShell) await onShell(page);
        await page.waitForFunction((m) => window.__marks[m] !== null, mark, {
          timeout: 600000,
        });
        if (mark === "work") {
          const [work, sync] = await page.evaluate(() => [
            window.__marks.work,
            performance.mark("bench-sync").startTime,
          ]);
          const from = lastAnswer(await resourceTimes(page), work);
          span = { sync, from, to: work };
        }
      });
      keepTrace(`bench-team-home-${name}.json`, events, name);
      if (span) {
        const within = between(events, span);
        keepTrace(
          `bench-team-home-${name}-span.json`,
          within,
          `${name}, from the last answer to the paint, ${(span.to - span.from).toFixed(0)} ms`,
          20,
        );
      }
      await page.close();
    }
  }

  const show = (name, list, target) => {
    const s = stats(list);
    console.log(
      `${name}: median ${s.median.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms, max ${s.max.toFixed(0)} ms (target ${target} ms)`,
    );
  };
  console.log(`load average (1 / 5 / 15 min) after the passes: ${load()}`);
  show(`Home, first card painted from the navigation`, fromNavigation, 1500);
  show(`Home, first card painted from the app's start`, fromApp, 1500);
  const at = (list) => stats(list).median.toFixed(0);
  console.log(
    `  medians from the navigation: the first board asked for at ${at(firstAsked)} ms, ` +
      `its bundle in at ${at(firstArrived)} ms`,
  );
  show(
    `My work of ${assigned} items painted after the answers`,
    afterAnswers,
    1000,
  );
  console.log(
    `  My work painted from the app's start: median ${at(workFromApp)} ms (no target)`,
  );
  console.log(
    `  board reads of a My work start: ${at(reads.full)} whole, ${at(reads.delta)} deltas (medians)`,
  );
} finally {
  await bench.stop();
}
