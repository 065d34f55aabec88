// Browser benchmark of the board covers' sync: a velora-team-server with 200 boards, 20 of them
// with an uploaded picture and the rest with catalogue covers, and a signed-in headless Chromium
// on a fresh profile against velora-serve. Times, from the app's start (the document parsed, its
// module scripts about to run) and from the navigation, the moment every cover is stored (the
// sync's closing "velora-cover" event); then starts the page again and counts the pictures
// downloaded by the later syncs, with nothing changed on the server.
// Run: node bench/cover_sync.mjs [BOARDS [PICTURES [STARTS]]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Target: every cover in place under 2,000 ms after the app's start; no picture downloaded
//   again.
import {
  benchHarness,
  chromeTrace,
  keepTrace,
  signIn,
  teamApi,
} from "./browserHarness.mjs";
import { stats } from "./browser_bench.mjs";

const BOARDS = Number(process.argv[2] ?? 200);
const PICTURES = Number(process.argv[3] ?? 20);
const STARTS = Number(process.argv[4] ?? 5);
const CATALOGUE = ["Aurora", "Ocean", "Forest", "Dunes", "Mint", "Hexagons"];

// Runs in the page before its scripts: a profile holding only the session a sign-in left (its
// covers, pictures and first-use mark gone) unless the tab asked to keep it, and a mark at the
// first "*" cover event after which every board has its cover's time stored.
function prepare([token, user, boards]) {
  if (!sessionStorage.getItem("bench-keep")) {
    localStorage.clear();
    localStorage.setItem("velora.server.token", token);
    localStorage.setItem("velora.server.user", user);
    // Queued before the page's own opening of the database, so that waits for it.
    indexedDB.deleteDatabase("velora-covers");
  }
  window.__coversDone = null;
  window.addEventListener("velora-cover", (e) => {
    if (e.detail !== "*" || window.__coversDone !== null) return;
    const at = Object.keys(localStorage).filter((k) =>
      k.startsWith("velora.cover-at."),
    ).length;
    if (at >= boards) window.__coversDone = performance.now();
  });
}

// Runs in a page: `n` different JPEG pictures of the size an upload is kept at.
function pictures(n) {
  const out = [];
  const c = document.createElement("canvas");
  c.width = 1800;
  c.height = 450;
  const g = c.getContext("2d");
  for (let i = 0; i < n; i++) {
    const grad = g.createLinearGradient(0, 0, 1800, 450);
    grad.addColorStop(0, `hsl(${i * 17}, 70%, 40%)`);
    grad.addColorStop(1, `hsl(${i * 17 + 120}, 70%, 70%)`);
    g.fillStyle = grad;
    g.fillRect(0, 0, 1800, 450);
    for (let k = 0; k < 3000; k++) {
      g.fillStyle = `hsla(${(k * 37 + i * 11) % 360}, 60%, 50%, 0.5)`;
      g.fillRect((k * 97) % 1800, (k * 61 + i * 7) % 450, 14, 9);
    }
    out.push(c.toDataURL("image/jpeg", 0.85));
  }
  return out;
}

const bench = benchHarness();
try {
  const team = await bench.teamServer();
  const users = await team.reset("team");
  const login = await signIn(team, users.owner);
  const token = login.token;

  const serve = await bench.serve(team);
  const browser = await bench.browser();
  const maker = await browser.context.newPage();
  await maker.goto("about:blank");
  const images = await maker.evaluate(pictures, PICTURES);
  await maker.close();
  const bytes = images.reduce((n, d) => n + d.length, 0);

  for (let i = 0; i < BOARDS; i++) {
    const { id } = await teamApi(team, token, "POST", "/api/boards", {
      name: `Cover bench ${i + 1}`,
      seed: false,
    });
    const cover =
      i < PICTURES ? images[i] : `c:${CATALOGUE[i % CATALOGUE.length]}`;
    await teamApi(team, token, "POST", "/api/covers", { id, cover });
  }

  const session = [token, JSON.stringify(login.user), BOARDS];
  const firsts = [];
  const fromApp = [];
  const laters = [];
  let downloadsLater = 0;
  for (let run = 0; run < STARTS; run++) {
    const page = await browser.context.newPage();
    await page.addInitScript(prepare, session);
    const start = async () => {
      await page.goto(serve.url);
      await page.waitForFunction(() => window.__coversDone !== null, null, {
        timeout: 60000,
      });
    };
    if (process.env.COVER_TRACE && run === 0) {
      const events = await chromeTrace(page, start);
      keepTrace(process.env.COVER_TRACE, events, "first start");
    } else {
      await start();
    }
    const [done, app] = await page.evaluate(() => [
      window.__coversDone,
      performance.getEntriesByType("navigation")[0].domInteractive,
    ]);
    firsts.push(done);
    fromApp.push(done - app);
    if (process.env.COVER_TIMELINE) {
      const rows = await page.evaluate(() =>
        performance
          .getEntriesByType("resource")
          .filter((e) => /\/api\//.test(e.name))
          .map((e) => [
            e.name.replace(/^.*\/api/, "/api").slice(0, 40),
            e.startTime,
            e.responseStart,
            e.responseEnd,
          ]),
      );
      console.log(`app ${app.toFixed(0)} done ${done.toFixed(0)}`);
      for (const [n, s, rs, re] of rows)
        console.log(
          `  ${n.padEnd(40)} ${s.toFixed(0)} ${rs.toFixed(0)} ${re.toFixed(0)}`,
        );
    }

    // The same tab started again: covers and pictures are kept; nothing changed on the server.
    // Counted from outside: the page's own resource list fills up with the boards' requests.
    let downloads = 0;
    let pulls = 0;
    let pulled = () => {};
    const count = (req) => {
      if (req.url().includes("/api/covers/image")) downloads += 1;
    };
    const pull = (res) => {
      if (!res.url().endsWith("/api/me/prefs")) return;
      pulls += 1;
      pulled();
    };
    const pullsReach = (n) =>
      new Promise((ok) => {
        pulled = () => pulls >= n && ok();
        pulled();
      });
    page.on("request", count);
    page.on("response", pull);
    await page.evaluate(() => sessionStorage.setItem("bench-keep", "1"));
    await page.reload();
    // Two syncs: the one at start and one on the focus a pull listens for.
    await pullsReach(1);
    const started = Date.now();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await pullsReach(2);
    laters.push(Date.now() - started);
    downloadsLater += downloads;
    page.off("request", count);
    page.off("response", pull);
    await page.close();
  }
  const f = stats(firsts);
  const a = stats(fromApp);
  const l = stats(laters);
  console.log(
    `cover sync, ${BOARDS} boards with ${PICTURES} pictures ` +
      `(${(bytes / 1048576).toFixed(1)} MB as data addresses), ${STARTS} fresh starts:\n` +
      `  every cover in place, from the page's navigation: median ${f.median.toFixed(0)} ms, ` +
      `max ${f.max.toFixed(0)} ms\n` +
      `  every cover in place, from the app's start: median ${a.median.toFixed(0)} ms, ` +
      `max ${a.max.toFixed(0)} ms  (target < 2000 ms)\n` +
      `  a later sync with nothing changed: median ${l.median.toFixed(0)} ms; ` +
      `pictures downloaded again: ${downloadsLater}  (target 0)`,
  );
} finally {
  await bench.stop();
}
