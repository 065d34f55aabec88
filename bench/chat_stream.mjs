// Browser benchmark of a conversation growing through the chat stream, in headless Chromium
// against velora-serve and a velora-team-server: one user's chat page open on a group while the
// other user sends messages one after another.
// Run: node bench/chat_stream.mjs [messages]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Targets at 5,000 messages: each message added and painted under 8 ms of main-thread time;
//   scrolling under 16 ms a frame with a p95 frame spacing under 20 ms; a message sent painted
//   in the other context under 200 ms at p95.
import {
  benchHarness,
  chatGroupPage,
  chromeTrace,
  keepTrace,
  loadAverage,
  teamApi,
} from "./browserHarness.mjs";
import { busyMeter, stats } from "./browser_bench.mjs";

const MESSAGES = Number(process.argv[2] ?? 5000);
// After the flood, messages at a person's pace: the latency target is for one message, not for
// a queue of thousands sent as fast as the server takes them.
const PACED = 100;
const PACE_MS = 150;
// From the flood's end to the idle page's measure.
const SETTLE_MS = 32000;

// The renderer's main-thread CPU time so far, in seconds: unlike the busy time it does not grow
// when the machine's other work keeps the thread waiting.
async function threadMeter(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  return async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find(
      (m) => m.name === "ThreadTime",
    ).value;
}

// With PROFILE set, `act` runs under Chrome's tracing: the trace written to
// bench-chat-<name>.json and its summary printed.
async function traced(page, name, act) {
  if (!process.env.PROFILE) return act();
  let answer;
  const events = await chromeTrace(page, async () => {
    answer = await act();
  });
  keepTrace(`bench-chat-${name}.json`, events, name);
  return answer;
}

// Runs in the page: scrolls the list from its top down, 400 px a frame, and answers the spacing
// of the frames.
async function scrollFrames(selector) {
  const box = document.querySelector(selector);
  box.scrollTop = 0;
  // A frame at the top, where the list draws a page more.
  await new Promise((r) => requestAnimationFrame(r));
  const spacing = [];
  let prev = performance.now();
  for (let i = 0; i < 240; i++) {
    box.scrollTop += 400;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    spacing.push(now - prev);
    prev = now;
  }
  return spacing;
}

// Runs in the page: when each message row appears, and the main thread's long tasks.
function watchMessages() {
  const w = (window.__chat = { seen: new Map(), busy: 0, tasks: 0 });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      w.busy += e.duration;
      w.tasks += 1;
    }
  }).observe({ type: "longtask", buffered: true });
  const watch = () => {
    const box = document.querySelector(".chat-messages");
    if (!box) return requestAnimationFrame(watch);
    new MutationObserver((records) => {
      for (const r of records) {
        // Rows come one by one or inside a new block of rows.
        const bubbles = [...r.addedNodes].flatMap((n) => [
          ...(n.querySelectorAll?.(".chat-bubble") ?? []),
        ]);
        for (const b of bubbles) {
          const m = /^bench (\d+)$/.exec(b.textContent ?? "");
          if (m) {
            const at = performance.timeOrigin + performance.now();
            requestAnimationFrame(() =>
              w.seen.set(Number(m[1]), {
                added: at,
                painted: performance.timeOrigin + performance.now(),
              }),
            );
          }
        }
      }
    }).observe(box, { childList: true, subtree: true });
  };
  requestAnimationFrame(watch);
}

const bench = benchHarness();
try {
  const { team, a, group, page } = await chatGroupPage(bench, watchMessages);

  const busy = await busyMeter(page);
  const cpu = await threadMeter(page);
  const busyBefore = await busy();
  const cpuBefore = await cpu();
  const sentAt = new Map();
  for (let i = 1; i <= MESSAGES; i++) {
    sentAt.set(i, Date.now());
    await teamApi(
      team,
      a.token,
      "POST",
      `/api/chat/channels/${group.id}/messages`,
      {
        body: `bench ${i}`,
      },
    );
  }
  await page
    .waitForFunction((n) => window.__chat.seen.has(n), MESSAGES, {
      timeout: 300000,
    })
    .catch(async (e) => {
      const n = await page.evaluate(() => [
        window.__chat.seen.size,
        document.querySelectorAll(".chat-msg").length,
        document.querySelector(".chat-msg:last-child .chat-bubble")
          ?.textContent,
      ]);
      throw new Error(
        `painted ${JSON.stringify(n)} of ${MESSAGES}: ${e.message}`,
      );
    });
  // The flood's garbage is collected now and counted with the flood, not left to land on the
  // paced messages.
  const heap = await page.context().newCDPSession(page);
  await heap.send("HeapProfiler.collectGarbage");
  await heap.detach();
  const busyGrowing = (await busy()) - busyBefore;
  const cpuGrowing = (await cpu()) - cpuBefore;
  // The page's own upkeep while nothing arrives (timers, polls), to tell from a message's cost,
  // once the flood is over: its toasts gone, and the engine's own collections that shrink the
  // heap it left, which come some 20 to 30 s after it and took 50 to 200 ms. Taken over as long
  // as the paced messages take, since the members' and lists' reloads come every 10 to 20 s.
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const idleBusy = await busy();
  const idleCpu = await cpu();
  const idleStart = Date.now();
  await new Promise((r) => setTimeout(r, PACED * PACE_MS + 2000));
  const idleSeconds = (Date.now() - idleStart) / 1000;
  const idle = {
    busy: ((await busy()) - idleBusy) / idleSeconds,
    cpu: ((await cpu()) - idleCpu) / idleSeconds,
  };
  const busyPacedBefore = await busy();
  const cpuPacedBefore = await cpu();
  const pacedStart = Date.now();
  await traced(page, "paced", async () => {
    for (let i = MESSAGES + 1; i <= MESSAGES + PACED; i++) {
      sentAt.set(i, Date.now());
      await teamApi(
        team,
        a.token,
        "POST",
        `/api/chat/channels/${group.id}/messages`,
        { body: `bench ${i}` },
      );
      await new Promise((r) => setTimeout(r, PACE_MS));
    }
    await page.waitForFunction(
      (n) => window.__chat.seen.has(n),
      MESSAGES + PACED,
      { timeout: 60000 },
    );
  });
  const busyPaced = (await busy()) - busyPacedBefore;
  const cpuPaced = (await cpu()) - cpuPacedBefore;
  const pacedSeconds = (Date.now() - pacedStart) / 1000;
  const perPaced = (total, perSecond) =>
    (((total - perSecond * pacedSeconds) * 1000) / PACED).toFixed(2);
  const result = await page.evaluate(() => ({
    seen: [...window.__chat.seen.entries()],
    busy: window.__chat.busy,
  }));
  // A burst that arrives at once beyond the drawn window is drawn only on scrolling up, so the
  // latency counts the messages that were painted as they came.
  const latency = result.seen
    .sort((x, y) => x[0] - y[0])
    .map(([i, t]) => t.painted - sentAt.get(i));
  const flood = stats(latency.slice(-PACED - 500, -PACED));
  const paced = stats(latency.slice(-PACED));

  // Scrolling through the whole conversation, then through a static copy of the same rows
  // (no script, no observers): what the copy's frames cost is the machine's share.
  const busyScroll = await busy();
  const frames = await traced(page, "scroll", () =>
    page.evaluate(scrollFrames, ".chat-messages"),
  );
  const scrollBusy = ((await busy()) - busyScroll) * 1000;
  const rowsDrawn = await page.evaluate(() => {
    const copy = document.querySelector(".chat-page").cloneNode(true);
    copy.querySelector(".chat-messages").classList.add("bench-static");
    document.body.replaceChildren(copy);
    return document.querySelectorAll(".chat-msg").length;
  });
  const busyStatic = await busy();
  const staticFrames = await page.evaluate(scrollFrames, ".bench-static");
  const staticBusy = ((await busy()) - busyStatic) * 1000;
  const fs = stats(staticFrames);
  const f = stats(frames);
  console.log(
    `messages painted as they came: ${result.seen.length} of ${MESSAGES + PACED}`,
  );
  console.log(
    `sent → painted, one every ${PACE_MS} ms: median ${paced.median.toFixed(0)} ms, p95 ${paced.p95.toFixed(0)} ms (target p95 < 200 ms)`,
  );
  console.log(
    `sent → painted, last 500 of the flood: median ${flood.median.toFixed(0)} ms, p95 ${flood.p95.toFixed(0)} ms`,
  );
  console.log(
    `long-task time per message: ${(result.busy / (MESSAGES + PACED)).toFixed(2)} ms (target < 8 ms)`,
  );
  console.log(
    `main-thread time per message (all of the page's work while it grew): ${((busyGrowing * 1000) / MESSAGES).toFixed(2)} ms (target < 8 ms)`,
  );
  console.log(
    `  of it on the CPU: ${((cpuGrowing * 1000) / MESSAGES).toFixed(2)} ms`,
  );
  console.log(
    `the idle page, per second: ${(idle.busy * 1000).toFixed(1)} ms main-thread time, ${(idle.cpu * 1000).toFixed(1)} ms on the CPU`,
  );
  console.log(
    `main-thread time per message, one every ${PACE_MS} ms, above the idle page: ${perPaced(busyPaced, idle.busy)} ms (target < 8 ms); on the CPU ${perPaced(cpuPaced, idle.cpu)} ms; with the upkeep ${((busyPaced * 1000) / PACED).toFixed(2)} ms, on the CPU ${((cpuPaced * 1000) / PACED).toFixed(2)} ms`,
  );
  console.log(
    `main-thread time per scrolled frame: ${(scrollBusy / frames.length).toFixed(1)} ms (target < 16 ms)`,
  );
  console.log(
    `scroll frame spacing: median ${f.median.toFixed(1)} ms, p95 ${f.p95.toFixed(1)} ms (target p95 < 20 ms)`,
  );
  console.log(
    `static copy of the ${rowsDrawn} drawn rows: ${(staticBusy / staticFrames.length).toFixed(1)} ms a frame, spacing median ${fs.median.toFixed(1)} ms, p95 ${fs.p95.toFixed(1)} ms`,
  );
  console.log(`load average: ${loadAverage()}`);
} finally {
  await bench.stop();
}
