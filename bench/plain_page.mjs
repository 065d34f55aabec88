// A page of its own Chromium driven over the DevTools protocol with the Network domain left off,
// for timings that include an answer's arrival. Playwright turns that domain on for every page,
// and Chromium then keeps a copy of every response body under 10 MB and decodes it on the page's
// thread once it has arrived: for get_board at 1,000 items (3 MB) that task ran between the
// painted frame and the mark, and took as long as the rest of the opening. A person's browser
// does none of it. The page offers the few calls the benchmarks make of a Playwright page.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { CHROMIUM_ARGS } from "../tests/e2e/support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { WebSocket } = await import(
  path.join(root, "web/node_modules/ws/wrapper.mjs")
);

// The browser's DevTools address, from the line it prints on start.
function devtoolsAddress(proc) {
  return new Promise((resolve, reject) => {
    let text = "";
    proc.stderr.on("data", (d) => {
      text += d;
      const m = /DevTools listening on (ws:\S+)/.exec(text);
      if (m) resolve(m[1]);
    });
    proc.on("exit", (code) =>
      reject(new Error(`chromium exited (${code}): ${text}`)),
    );
  });
}

// One connection: calls answered by id, events handed to listeners by name.
async function connect(address) {
  const ws = new WebSocket(address, { maxPayload: 1 << 30 });
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  let next = 0;
  const waiting = new Map();
  const listeners = new Map();
  ws.on("message", (data) => {
    const m = JSON.parse(data.toString());
    if (m.id !== undefined) {
      const w = waiting.get(m.id);
      waiting.delete(m.id);
      if (m.error) w?.reject(new Error(`${w.method}: ${m.error.message}`));
      else w?.resolve(m.result);
    } else {
      for (const cb of listeners.get(m.method) ?? []) cb(m.params);
    }
  });
  return {
    send(method, params = {}, sessionId = undefined) {
      const id = ++next;
      ws.send(JSON.stringify({ id, method, params, sessionId }));
      return new Promise((resolve, reject) =>
        waiting.set(id, { resolve, reject, method }),
      );
    },
    on(event, cb) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(cb);
    },
    off(event, cb) {
      const list = listeners.get(event) ?? [];
      listeners.set(
        event,
        list.filter((x) => x !== cb),
      );
    },
    close: () => ws.close(),
  };
}

// `fn` is run in the page as Playwright's evaluate runs it: with one argument, its value
// returned by value.
const call = (fn, arg) =>
  `(${fn.toString()})(${arg === undefined ? "" : JSON.stringify(arg)})`;

/**
 * A page on velora-serve of the given viewport, with `setUp` (a function or a list of them) run
 * before the page's own scripts, once the shell has loaded its boards; `{ browser, page }` as
 * `benchPage` gives.
 */
export async function plainPage(serve, setUp, viewport) {
  const profile = mkdtempSync(path.join(tmpdir(), "velora-plain-chromium-"));
  const proc = spawn(
    "/usr/bin/chromium",
    [
      ...CHROMIUM_ARGS,
      "--remote-debugging-port=0",
      `--user-data-dir=${profile}`,
      `--window-size=${viewport.width},${viewport.height}`,
      "about:blank",
    ],
    // Its own process group, so that closing ends its helper processes too.
    { stdio: ["ignore", "ignore", "pipe"], detached: true },
  );
  const stop = () => {
    try {
      process.kill(-proc.pid, "SIGKILL");
    } catch {
      // already gone
    }
  };
  process.once("exit", stop);
  const cdp = await connect(await devtoolsAddress(proc));
  const { targetId } = await cdp.send("Target.createTarget", {
    url: "about:blank",
  });
  const { sessionId } = await cdp.send("Target.attachToTarget", {
    targetId,
    flatten: true,
  });
  const send = (method, params) => cdp.send(method, params, sessionId);
  await send("Page.enable");
  await send("Emulation.setDeviceMetricsOverride", {
    ...viewport,
    deviceScaleFactor: 1,
    mobile: false,
  });
  for (const f of [setUp].flat().filter(Boolean))
    await send("Page.addScriptToEvaluateOnNewDocument", { source: call(f) });

  const evaluate = async (fn, arg) => {
    const r = await send("Runtime.evaluate", {
      expression: call(fn, arg),
      awaitPromise: true,
      returnByValue: true,
    });
    if (r.exceptionDetails)
      throw new Error(
        r.exceptionDetails.exception?.description ?? r.exceptionDetails.text,
      );
    return r.result.value;
  };
  // Polled in the page at each frame (and at least every 100 ms), as Playwright polls.
  const waitForFunction = async (
    fn,
    arg = undefined,
    { timeout = 30000 } = {},
  ) => {
    const done = evaluate(
      ([source, a]) =>
        new Promise((resolve) => {
          const test = new Function("a", `return (${source})(a)`);
          const tick = () => {
            if (test(a)) resolve(true);
            else {
              const t = setTimeout(tick, 100);
              requestAnimationFrame(() => {
                clearTimeout(t);
                tick();
              });
            }
          };
          tick();
        }),
      [fn.toString(), arg ?? null],
    );
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(
        () => reject(new Error(`timed out waiting for ${fn}`)),
        timeout,
      );
    });
    try {
      await Promise.race([done, late]);
    } finally {
      clearTimeout(timer);
    }
  };
  const page = {
    evaluate,
    waitForFunction,
    locator: (selector) => ({
      waitFor: ({ timeout } = {}) =>
        waitForFunction((s) => document.querySelector(s) !== null, selector, {
          timeout,
        }),
      count: () =>
        evaluate((s) => document.querySelectorAll(s).length, selector),
    }),
    // A second protocol session on the same page, as Playwright's newCDPSession gives.
    context: () => ({
      newCDPSession: async () => {
        const own = await cdp.send("Target.attachToTarget", {
          targetId,
          flatten: true,
        });
        const wrap = new Map();
        return {
          send: (method, params) => cdp.send(method, params, own.sessionId),
          on: (event, cb) => {
            const w = (p) => cb(p);
            wrap.set(cb, w);
            cdp.on(event, w);
          },
          once: (event, cb) => {
            const w = (p) => {
              cdp.off(event, w);
              cb(p);
            };
            cdp.on(event, w);
          },
          detach: () =>
            cdp.send("Target.detachFromTarget", { sessionId: own.sessionId }),
        };
      },
    }),
  };

  await send("Page.navigate", { url: serve.url });
  await waitForFunction(() => Boolean(window.__VELORA_SHELL__), undefined, {
    timeout: 60000,
  });
  // The backend's get_board of a large board takes seconds on its own; that is not timed here.
  await waitForFunction(
    () => !document.body.innerText.includes("Loading your boards…"),
    undefined,
    { timeout: 180000 },
  );
  await new Promise((r) => setTimeout(r, 2500));
  const browser = {
    async close() {
      process.off("exit", stop);
      cdp.close();
      const exited = new Promise((r) => proc.once("exit", r));
      stop();
      await exited;
      // Its helper processes may still be writing the profile for a moment.
      rmSync(profile, {
        recursive: true,
        force: true,
        maxRetries: 10,
        retryDelay: 100,
      });
    },
  };
  return { browser, page };
}
