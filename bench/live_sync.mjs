// Browser benchmark of the live sync between two users on one board, in two headless Chromium
// browsers against velora-serve and a velora-team-server with its test hooks: user A edits a
// text cell in the table, and the span runs from the moment A presses Enter to the first frame
// user B's table paints with the new text. 50 edits, one after another, after 3 to warm up.
// Run: node bench/live_sync.mjs [EDITS [ITEMS]]
//   env VELORA_SERVE_BIN (default build/velora-serve), VELORA_TEAM_SERVER_BIN (default
//   build/velora-team-server).
//   Target: p95 under 1000 ms.
import { benchHarness, signIn, storeSession } from "./browserHarness.mjs";
import { stats } from "./browser_bench.mjs";

const EDITS = Number(process.argv[2] ?? 50);
const ITEMS = Number(process.argv[3] ?? 30);
const WARM_UP = 3;
const BOARD = "Live bench";

// Runs in B's page: resolves with the time of the first frame painted after a cell of the table
// holds the text.
function paintedWith(text) {
  return new Promise((resolve) => {
    const has = () =>
      [...document.querySelectorAll(".vt-cell")].some((c) =>
        c.textContent.includes(text),
      );
    const done = () => {
      observer.disconnect();
      requestAnimationFrame(() => resolve(Date.now()));
    };
    const observer = new MutationObserver(() => {
      if (has()) done();
    });
    observer.observe(document.body, {
      childList: true,
      subtree: true,
      characterData: true,
    });
    if (has()) done();
  });
}

async function login(team, person) {
  const session = await signIn(team, person);
  return [session.token, JSON.stringify(session.user)];
}

async function openBoard(serve, browser, session) {
  const page = await browser.context.newPage();
  await page.addInitScript(storeSession, session);
  await page.goto(serve.url);
  await page.locator(".app-shell").waitFor({ timeout: 60000 });
  await page
    .locator("nav.sidebar .sb-project-name", { hasText: BOARD })
    .click({ timeout: 60000 });
  await page.locator(".vt-section").first().waitFor({ timeout: 60000 });
  return page;
}

const bench = benchHarness();
try {
  const team = await bench.teamServer();
  const users = await team.reset("team");
  const board = await team.control("POST", "/__test/seed-board", {
    items: ITEMS,
    name: BOARD,
    owner: users.owner.email,
  });
  const notes = board.columns[4];
  const serve = await bench.serve(team);
  const first = await bench.browser();
  const second = await bench.browser();
  const a = await openBoard(serve, first, await login(team, users.owner));
  const b = await openBoard(serve, second, await login(team, users.editor));

  // The items of the first group, at the top of both tables.
  const rows = [];
  for (let n = 1; n <= ITEMS; n += 10) rows.push(`Item ${n}`);
  const cellOf = (page, name) =>
    page
      .locator(".vt-row", {
        has: page.locator(".vt-itemname", {
          hasText: new RegExp(`^${name}$`),
        }),
      })
      .locator(`.vt-cell[data-col="${notes}"]`);

  const spans = [];
  for (let i = 0; i < WARM_UP + EDITS; i++) {
    const text = `Edit ${i} of the live bench`;
    const cell = cellOf(a, rows[i % rows.length]);
    await cell.locator(".vx-inline").click();
    await a.locator(".vx-inline-input").fill(text);
    const painted = b.evaluate(paintedWith, text);
    const sent = await a.evaluate(() => Date.now());
    await a.locator(".vx-inline-input").press("Enter");
    const at = await painted;
    if (i >= WARM_UP) spans.push(at - sent);
    // A's own table settles before the next edit.
    await cell.getByText(text).waitFor();
  }
  const s = stats(spans);
  console.log(
    `live sync, A's edit painted in B's table (${EDITS} edits, ${ITEMS} items): ` +
      `median ${s.median.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms, max ${s.max.toFixed(0)} ms` +
      `  (target p95 < 1000 ms)`,
  );
} finally {
  await bench.stop();
}
