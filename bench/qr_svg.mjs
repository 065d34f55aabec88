// Browser benchmark of the sign-in's QR code: qr_svg of an authenticator address in headless
// Chromium, the module bundled on its own (no server needed).
// Run: node bench/qr_svg.mjs [LENGTH]  (default 213, the most level M holds at version 10)
//   Target: under 5 ms a call.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../tests/e2e/support.mjs";
import { stats } from "./browser_bench.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { rolldown } = await import(
  path.join(root, "web/node_modules/rolldown/dist/index.mjs")
);

const length = Number(process.argv[2] ?? 213);
const head = "otpauth://totp/Velora%20Nexa:ann@example.com?secret=";
const tail = "&issuer=Velora%20Nexa&digits=6&period=30";
const secret = "JBSWY3DPEHPK3PXP"
  .repeat(20)
  .slice(0, Math.max(0, length - head.length - tail.length));
const text = head + secret + tail;

const bundle = await rolldown({
  input: path.join(root, "web/team-server/qrSvg.ts"),
});
const { output } = await bundle.generate({ format: "iife", name: "VeloraQr" });
await bundle.close();

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setContent("<body></body>");
  await page.addScriptTag({ content: output[0].code });
  const times = await page.evaluate((t) => {
    const { qr_svg } = window.VeloraQr;
    for (let i = 0; i < 20; i++) qr_svg(t);
    const out = [];
    for (let i = 0; i < 200; i++) {
      const s = performance.now();
      qr_svg(t);
      out.push(performance.now() - s);
    }
    return out;
  }, text);
  const s = stats(times);
  console.log(
    `qr_svg of ${text.length} characters in Chromium (200 calls):`,
    s,
  );
} finally {
  await browser.close();
}
