// Status edits made while the team server is out of reach: the shared project and its people,
// the status cells, the link's check and the page load that starts the offline copy.
import assert from "node:assert/strict";
import { ready } from "./support.mjs";
import { rowNamed, sharedProject } from "./teamPages.mjs";

// The fixture team on the server (people by role) and the owner's "Depot refit" with the
// items; its status column, and the address pattern a page is cut off from the server by.
export async function offlineProject(team, items) {
  const person = await team.reset("team");
  const project = await sharedProject(
    team.address,
    person.owner,
    "Depot refit",
    items,
  );
  return { person, project, col: project.status, server: `${team.address}/**` };
}

export const statusOf = (page, statusCol, item) =>
  rowNamed(page, item).locator(`.vt-cell[data-col="${statusCol}"]`);

export async function setStatus(page, statusCol, item, label) {
  const picker = await openPicker(
    page,
    statusOf(page, statusCol, item).locator(".vx-label-cell"),
  );
  await picker
    .locator(".vx-chip", { hasText: new RegExp(`^${label}$`) })
    .click();
  await shows(page, statusCol, item, label);
}

// Pressing a cell can miss: scrolling it into view folds the header, and a banner may come at
// any moment; either moves the cell between the press and the release, and the browser then
// sends the click to an element around both places, so the picker stays shut. The cell is
// pressed once the page is still, and again while its picker is not open.
const PRESSES = 5;

async function openPicker(page, cell) {
  const picker = page.locator(".vx-popup");
  for (let press = 1; ; press++) {
    await cell.scrollIntoViewIfNeeded();
    await still(page);
    // The click's own handler has drawn the picker by the time the click returns.
    await cell.click();
    if ((await picker.count()) > 0) return picker;
    assert.ok(press < PRESSES, `the picker did not open in ${PRESSES} presses`);
  }
}

// Two frames on, so that a scroll's own event has been handled, and then no transition running.
const still = (page) =>
  page.evaluate(async () => {
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    await frame();
    await frame();
    // Transitions only: a spinner's animation never ends.
    const moving = () =>
      document
        .getAnimations()
        .some((a) => a instanceof CSSTransition && a.playState === "running");
    while (moving()) await frame();
  });

export const shows = (page, statusCol, item, label) =>
  statusOf(page, statusCol, item).getByText(label, { exact: true }).waitFor();

// The page's own check of the link, as the browser makes when the network comes back.
export const checkLink = (page) =>
  page.evaluate(() => window.dispatchEvent(new Event("online")));

// The offline copy's sync loop starts with a page load that finds the user signed in.
export async function startOfflineCopy(page) {
  await page.reload();
  await ready(page);
}
