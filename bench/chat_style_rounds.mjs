// Browser benchmark of what a style costs a paced chat message: one chat page, a conversation
// grown to MESSAGES, then ROUNDS of PER paced messages traced one round at a time, with the
// style STYLE added to the page in every other round (the first round has it). Being one page
// on one machine at one time, the rounds tell apart what two builds alternated at this load
// cannot. Figures a round and the medians: CPU time a message of the main thread's top-level
// tasks, own CPU time of the timeline's kinds, and of the paint the page outside the list
// (the document's own paint) and the list's.
// Run: node bench/chat_style_rounds.mjs [MESSAGES [PER [ROUNDS]]]
//   env STYLE (default: the shell's sidebar and top bar not stacked, as before they were),
//   TRACE=0 (rounds untraced: the thread's CPU time a message only),
//   VELORA_SERVE_BIN, VELORA_TEAM_SERVER_BIN as for chat_stream.mjs.
import {
  benchHarness,
  chatGroupPage,
  chromeTrace,
  loadAverage,
  teamApi,
} from "./browserHarness.mjs";

const MESSAGES = Number(process.argv[2] ?? 300);
const PER = Number(process.argv[3] ?? 25);
const ROUNDS = Number(process.argv[4] ?? 8);
const PACE_MS = 150;
// Untraced, a round gives only the page thread's CPU time a message (with its upkeep).
const UNTRACED = process.env.TRACE === "0";
const STYLE =
  process.env.STYLE ??
  ".sidebar:not(.narrow), .header-bar { position: static !important; z-index: auto !important; }";
// The timeline alone: the script sampler's start-up would land on the first round.
const TIMELINE = ["devtools.timeline", "disabled-by-default-devtools.timeline"];
const KINDS = [
  "Paint",
  "PrePaint",
  "Layerize",
  "UpdateLayoutTree",
  "Layout",
  "HitTest",
  "FunctionCall",
  "Commit",
];

// Own CPU time by event name on one thread (each event's less what its children took), and
// the CPU time of the outermost events, the thread's tasks.
function ownTimes(events) {
  const sorted = [...events].sort(
    (a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0),
  );
  const own = new Map();
  const open = [];
  let tasks = 0;
  for (const e of sorted) {
    while (open.length && open.at(-1).ts + (open.at(-1).dur ?? 0) <= e.ts)
      open.pop();
    const cpu = e.tdur ?? 0;
    own.set(e.name, (own.get(e.name) ?? 0) + cpu);
    if (open.length) {
      const parent = open.at(-1).name;
      own.set(parent, own.get(parent) - cpu);
    } else tasks += cpu;
    open.push(e);
  }
  return { own, tasks };
}

// The round's figures, in ms a message, from the page thread's complete events.
function roundFigures(events) {
  const threads = events.filter(
    (e) =>
      e.ph === "M" &&
      e.name === "thread_name" &&
      e.args?.name === "CrRendererMain",
  );
  const on = (t) =>
    events.filter((e) => e.ph === "X" && e.pid === t.pid && e.tid === t.tid);
  const busy = (t) => on(t).reduce((n, e) => n + (e.dur ?? 0), 0);
  const main = on(threads.sort((a, b) => busy(b) - busy(a))[0]);
  const per = (us) => us / 1000 / PER;
  const { own, tasks } = ownTimes(main);
  const figures = { tasks: per(tasks) };
  for (const k of KINDS) figures[k] = per(own.get(k) ?? 0);
  // Paint events nest: the document's holds those of the layers painted apart (the list's
  // scrolled contents, the toast column).
  const paints = main.filter((e) => e.name === "Paint");
  const node = (e) => String(e.args?.data?.nodeName ?? "");
  let page = 0;
  for (const doc of paints.filter((e) => node(e) === "#document")) {
    const inner = paints
      .filter(
        (e) => e !== doc && e.ts >= doc.ts && e.ts + e.dur <= doc.ts + doc.dur,
      )
      .reduce((n, e) => n + (e.tdur ?? 0), 0);
    page += (doc.tdur ?? 0) - inner;
  }
  figures["page paint outside the list"] = per(page);
  figures["list paint"] = per(
    paints
      .filter((e) => node(e).includes("chat-messages"))
      .reduce((n, e) => n + (e.tdur ?? 0), 0),
  );
  return figures;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const line = (f) =>
  Object.entries(f)
    .map(([k, v]) => `${k} ${v.toFixed(2)}`)
    .join(", ");

const bench = benchHarness();
try {
  const { team, a, group, page } = await chatGroupPage(bench);

  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const threadTime = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find(
      (m) => m.name === "ThreadTime",
    ).value;

  let sent = 0;
  const send = () =>
    teamApi(team, a.token, "POST", `/api/chat/channels/${group.id}/messages`, {
      body: `bench ${++sent}`,
    });
  const painted = (n) =>
    page.waitForFunction(
      (k) =>
        [...document.querySelectorAll(".chat-bubble")].some(
          (e) => e.textContent === `bench ${k}`,
        ),
      n,
      { timeout: 120000 },
    );
  for (let i = 0; i < MESSAGES; i++) await send();
  await painted(sent);
  // The flood's toasts leave before the first round.
  await new Promise((r) => setTimeout(r, 6000));

  const rounds = { with: [], without: [] };
  for (let r = 0; r < ROUNDS; r++) {
    const side = r % 2 === 0 ? "with" : "without";
    await page.evaluate(
      ([css, on]) => {
        let el = document.getElementById("bench-style");
        if (!el) {
          el = document.createElement("style");
          el.id = "bench-style";
          document.head.append(el);
        }
        el.textContent = on ? css : "";
      },
      [STYLE, side === "with"],
    );
    await new Promise((r) => setTimeout(r, 500));
    const paced = async () => {
      for (let i = 0; i < PER; i++) {
        await send();
        await new Promise((r) => setTimeout(r, PACE_MS));
      }
      await painted(sent);
    };
    let figures;
    if (UNTRACED) {
      const before = await threadTime();
      await paced();
      figures = { cpu: ((await threadTime()) - before) * (1000 / PER) };
    } else figures = roundFigures(await chromeTrace(page, paced, TIMELINE));
    rounds[side].push(figures);
    console.log(`${side} the style: ${line(figures)}`);
  }
  for (const side of ["with", "without"]) {
    const keys = Object.keys(rounds[side][0]);
    const med = Object.fromEntries(
      keys.map((k) => [k, median(rounds[side].map((f) => f[k]))]),
    );
    console.log(`median, ${side} the style (ms a message): ${line(med)}`);
  }
  console.log(`load average: ${loadAverage()}`);
} finally {
  await bench.stop();
}
