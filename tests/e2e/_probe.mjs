import { startServe, launchBrowser, invoke, ready } from "./support.mjs";
const serve = await startServe();
const b = await launchBrowser({ viewport: { width: 1280, height: 800 } });
const page = await b.context.newPage();
await page.goto(serve.url);
const boardId = await invoke(page, "create_board", { name: "Probe", scaffold: true });
await invoke(page, "create_column", { boardId, title: "Budget", kind: "number", settings: { agg: "sum", unit: "£" } });
await page.evaluate((id) => localStorage.setItem("velora.lastBoardId", id), boardId);
await page.reload(); await ready(page);
await page.evaluate(() => window.__VELORA_SHELL__.setView("table"));
await page.locator(".vt-hcell[data-col]").first().waitFor();
const r = await page.$$eval(".vt-hcell[data-col]", (els) => els.map((e) => {
  const t = e.querySelector(".vt-htitle");
  const cs = getComputedStyle(t);
  return [t.textContent, e.clientWidth, t.clientWidth, t.scrollWidth, [...e.children].map(c => Math.round(c.getBoundingClientRect().width)).join("/"), cs.fontSize, cs.fontWeight];
}));
console.log(r.map((x) => x.join(" ")).join("\n"));
await b.close(); await serve.stop();
