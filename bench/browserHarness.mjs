// What the browser benchmarks against a velora-team-server share: the servers and browsers they
// start (stopped again, last first, by `stop`), a sign-in, the team server's API and the stored
// session a page starts from.
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import {
  launchBrowser,
  startServe,
  startTeamServer,
} from "../tests/e2e/support.mjs";

export function benchHarness() {
  const stops = [];
  return {
    async teamServer() {
      const team = await startTeamServer();
      stops.push(() => team.stop());
      return team;
    },
    async serve(team) {
      const serve = await startServe({ teamServer: team.address });
      stops.push(() => serve.stop());
      return serve;
    },
    async browser() {
      const browser = await launchBrowser({
        viewport: { width: 1400, height: 900 },
      });
      stops.push(() => browser.close());
      return browser;
    },
    async stop() {
      while (stops.length) await stops.pop()();
    },
  };
}

// A call on the team server's API with the user's token; a refusal stops the benchmark.
export async function teamApi(team, token, method, path, body) {
  const res = await fetch(team.address + path, {
    method,
    headers: {
      "Content-Type": "application/json",
      Authorization: "Bearer " + token,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
  return JSON.parse(text);
}

// The session (token and user) of one of the users a reset made.
export async function signIn(team, person) {
  const res = await fetch(`${team.address}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      email: person.email,
      password: person.password,
      remember: true,
    }),
  });
  const session = await res.json();
  if (!session.token)
    throw new Error(`sign-in failed: ${JSON.stringify(session)}`);
  return session;
}

// Runs in the page before its scripts: the session a sign-in left, set once per tab so that a
// reload keeps what the app stored since.
export function storeSession([token, user]) {
  if (sessionStorage.getItem("bench-session")) return;
  localStorage.clear();
  localStorage.setItem("velora.server.token", token);
  localStorage.setItem("velora.server.user", user);
  sessionStorage.setItem("bench-session", "1");
}

// The machine's load average (1, 5 and 15 minutes), as the figures' last line gives it.
export const loadAverage = () =>
  loadavg()
    .map((x) => x.toFixed(1))
    .join(" ");

// Two users of a fresh team with a group of theirs, and the second one's chat page open on it
// (`before`, when given, runs in the page ahead of its scripts).
export async function chatGroupPage(bench, before) {
  const team = await bench.teamServer();
  const { editor, viewer } = await team.reset("team");
  const a = await signIn(team, editor);
  const b = await signIn(team, viewer);
  const group = await teamApi(team, a.token, "POST", "/api/chat/channels", {
    name: "Bench",
    kind: "group",
    members: [b.user.id],
  });
  const serve = await bench.serve(team);
  const browser = await bench.browser();
  const page = await browser.context.newPage();
  await page.addInitScript(
    ([token, user, url]) => {
      localStorage.setItem("velora.server.token", token);
      localStorage.setItem("velora.server.user", user);
      localStorage.setItem("velora.server.url", url);
    },
    [b.token, JSON.stringify(b.user), team.address],
  );
  if (before) await page.addInitScript(before);
  await page.goto(serve.url);
  await page.locator(`nav.sidebar [data-nav="chat"]`).click();
  await page.getByPlaceholder("Message the group…").waitFor();
  return { team, a, b, group, page };
}

const TRACE_CATEGORIES = [
  "devtools.timeline",
  "disabled-by-default-devtools.timeline",
  "blink.user_timing",
  "v8.execute",
  "disabled-by-default-v8.cpu_profiler",
];

// Runs `act` with Chrome tracing the page (by default the timeline and the JavaScript sampler); answers
// the trace's events. Written as JSON (`{traceEvents}`) the trace opens in the browser's
// performance panel.
export async function chromeTrace(page, act, categories = TRACE_CATEGORIES) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const complete = new Promise((done) =>
    cdp.once("Tracing.tracingComplete", done),
  );
  await cdp.send("Tracing.start", {
    transferMode: "ReportEvents",
    traceConfig: { includedCategories: categories },
  });
  try {
    await act();
  } finally {
    await cdp.send("Tracing.end");
    await complete;
    await cdp.detach();
  }
  return events;
}

// Writes a trace where the browser's performance panel opens it and prints its summary under
// `label`.
export function keepTrace(file, events, label, top) {
  writeFileSync(file, JSON.stringify({ traceEvents: events }));
  console.log(`(${label}), traced in ${file}\n${traceSummary(events, top)}`);
}

// What a trace's busiest page thread did: the time of each kind of timeline event (events
// nest, so a layout forced by a script counts under both) and the functions with the most own
// time in the sampler's profile.
export function traceSummary(events, top = 12) {
  const mains = events.filter(
    (e) =>
      e.ph === "M" &&
      e.name === "thread_name" &&
      e.args?.name === "CrRendererMain",
  );
  const busy = (m) =>
    events
      .filter((e) => e.ph === "X" && e.pid === m.pid && e.tid === m.tid)
      .reduce((n, e) => n + (e.dur ?? 0), 0);
  const main = mains.sort((a, b) => busy(b) - busy(a))[0];
  if (!main) return "no page thread in the trace";
  const kinds = new Map();
  for (const e of events) {
    if (e.ph !== "X" || e.pid !== main.pid || e.tid !== main.tid) continue;
    kinds.set(e.name, (kinds.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
  }
  const nodes = new Map();
  const own = new Map();
  for (const e of events) {
    if (e.pid !== main.pid || e.name !== "ProfileChunk") continue;
    const cpu = e.args.data.cpuProfile ?? {};
    for (const n of cpu.nodes ?? []) nodes.set(n.id, n.callFrame);
    const deltas = e.args.data.timeDeltas ?? [];
    (cpu.samples ?? []).forEach((id, k) => {
      const f = nodes.get(id);
      if (!f) return;
      const key = `${f.functionName || "(anon)"} ${(f.url ?? "").split("/").pop()}:${f.lineNumber}:${f.columnNumber}`;
      own.set(key, (own.get(key) ?? 0) + (deltas[k] ?? 0) / 1000);
    });
  }
  const list = (map) =>
    [...map.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, top)
      .map(([k, ms]) => `  ${ms.toFixed(1).padStart(8)} ms  ${k}`)
      .join("\n");
  return `timeline events:\n${list(kinds)}\nown time by function:\n${list(own)}`;
}
