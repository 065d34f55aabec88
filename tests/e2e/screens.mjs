// Screenshots of every view in a dark and a light theme, and a pixel comparison of two sets.
// A tool for checking that a change to the page's structure or style sheets draws the same
// pixels; not a test.
//   node tests/e2e/screens.mjs shoot <dir>       every view, both themes, 1280x800
//   node tests/e2e/screens.mjs compare <a> <b>   pixels that differ, per screenshot
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  createProject,
  frames,
  launchBrowser,
  ready,
  settled,
  sidebarRow,
  startServe,
} from "./support.mjs";

const THEMES = ["velora", "veloralight"];

// Every key of the router's table; board views show the project below.
const VIEWS = [
  "home",
  "table",
  "kanban",
  "timeline",
  "calendar",
  "chart",
  "workload",
  "files",
  "dashboard",
  "contacts",
  "automations",
  "audit",
  "raid",
  "baselines",
  "forecast",
  "notes",
  "pnotes",
  "keymilestones",
  "shareable",
  "scrum",
  "docs",
  "portfolio",
  "announcements",
  "tasks",
  "tasksdone",
  "mywork",
  "mycalendar",
  "forum",
  "jobs",
  "friends",
  "space",
  "teamserver",
  "account",
  "teamadmin",
  "chat",
];

// The pages that need no project: the store closes the project when one shows.
const APP_PAGES = new Set([
  "home",
  "portfolio",
  "notes",
  "announcements",
  "tasks",
  "tasksdone",
  "mywork",
  "mycalendar",
  "forum",
  "jobs",
  "friends",
  "chat",
  "space",
  "teamserver",
  "account",
  "teamadmin",
]);

const viewport = { width: 1280, height: 800 };

async function shoot(dir) {
  mkdirSync(dir, { recursive: true });
  const serve = await startServe();
  const browser = await launchBrowser({ viewport });
  try {
    await createProject(browser.context, serve, "Screens", [
      "Plan the launch",
      "Write the brief",
      "Book the venue",
    ]);
    for (const theme of THEMES) {
      const page = await browser.context.newPage();
      await page.addInitScript((th) => {
        localStorage.setItem("velora.theme", th);
      }, theme);
      await page.goto(serve.url);
      await ready(page);
      // Application pages close the project; board views first open it again.
      for (const view of VIEWS) {
        if (
          !APP_PAGES.has(view) &&
          (await page.locator(".vtb-tab").count()) === 0
        ) {
          await sidebarRow(page, "Screens").click();
          await page.locator(".vtb-tab").first().waitFor();
        }
        await page.evaluate((k) => window.__VELORA_SHELL__.setView(k), view);
        await page.locator(`main.content[data-view="${view}"]`).waitFor();
        await page.waitForLoadState("networkidle");
        // What the view asked for has been answered and drawn, in its own fonts.
        await settled(page);
        await page.evaluate(() => document.fonts.ready);
        await frames(page);
        await page.mouse.move(1279, 799);
        await page.screenshot({
          path: join(dir, `${theme}-${view}.png`),
          animations: "disabled",
          caret: "hide",
        });
      }
      await page.close();
    }
  } finally {
    await browser.close();
    await serve.stop();
  }
}

// Counts differing pixels in the browser's own canvas, so no image package is needed.
async function compare(a, b) {
  const browser = await launchBrowser({ viewport });
  const page = await browser.context.newPage();
  let changed = 0;
  try {
    for (const name of readdirSync(a)
      .filter((n) => n.endsWith(".png"))
      .sort()) {
      const urls = [a, b].map(
        (d) =>
          "data:image/png;base64," +
          readFileSync(join(d, name)).toString("base64"),
      );
      const diff = await page.evaluate(async ([ua, ub]) => {
        const load = (u) =>
          new Promise((ok, fail) => {
            const img = new Image();
            img.onload = () => ok(img);
            img.onerror = fail;
            img.src = u;
          });
        const [ia, ib] = await Promise.all([load(ua), load(ub)]);
        if (ia.width !== ib.width || ia.height !== ib.height) return -1;
        const pixels = (img) => {
          const c = document.createElement("canvas");
          c.width = img.width;
          c.height = img.height;
          const g = c.getContext("2d");
          g.drawImage(img, 0, 0);
          return g.getImageData(0, 0, c.width, c.height).data;
        };
        const pa = pixels(ia);
        const pb = pixels(ib);
        let n = 0;
        for (let i = 0; i < pa.length; i += 4) {
          if (
            pa[i] !== pb[i] ||
            pa[i + 1] !== pb[i + 1] ||
            pa[i + 2] !== pb[i + 2] ||
            pa[i + 3] !== pb[i + 3]
          )
            n++;
        }
        return n;
      }, urls);
      if (diff !== 0) changed++;
      console.log(`${diff === 0 ? "same" : `DIFF ${diff}`}\t${name}`);
    }
  } finally {
    await browser.close();
  }
  console.log(changed ? `${changed} screenshots differ` : "all the same");
}

const [mode, ...dirs] = process.argv.slice(2);
if (mode === "shoot" && dirs.length === 1) await shoot(dirs[0]);
else if (mode === "compare" && dirs.length === 2) await compare(...dirs);
else {
  console.error("usage: screens.mjs shoot <dir> | compare <a> <b>");
  process.exit(2);
}
