// Screenshots of one screen in a dark and a light theme at the two window sizes people use,
// written under the build folder's e2e-shots.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { buildDir, frames, keepShots } from "./support.mjs";

export const THEMES = ["velora", "veloralight"];
export const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 700 },
];

// The theme is put on the page the way the store does it, so the screen is not rebuilt; the
// page's own theme and size come back afterwards. `focus`, a locator, is scrolled into view in
// each shot.
export async function themedShots(page, name, focus) {
  if (!keepShots) return;
  const dir = join(buildDir, "e2e-shots");
  mkdirSync(dir, { recursive: true });
  const size = page.viewportSize();
  const theme = await page.evaluate(() =>
    document.documentElement.getAttribute("data-theme"),
  );
  for (const t of THEMES) {
    await page.evaluate(
      (th) => document.documentElement.setAttribute("data-theme", th),
      t,
    );
    for (const s of SIZES) {
      await page.setViewportSize(s);
      // A row drawn again under a new theme can leave the old element behind: the locator
      // finds the new one on a second try. The shot is a record, not a check.
      if (focus)
        await focus
          .scrollIntoViewIfNeeded()
          .catch(() => focus.scrollIntoViewIfNeeded())
          .catch(() => undefined);
      // The new size and theme are laid out and painted.
      await frames(page);
      await page.screenshot({
        path: join(dir, `${name}-${t}-${s.width}x${s.height}.png`),
      });
    }
  }
  if (size) await page.setViewportSize(size);
  await page.evaluate(
    (th) => document.documentElement.setAttribute("data-theme", th ?? "velora"),
    theme,
  );
}
