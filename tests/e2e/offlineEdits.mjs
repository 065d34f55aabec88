// Status edits made while the team server is out of reach: the shared project and its people,
// the status cells, the link's check and the page load that starts the offline copy.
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
  await statusOf(page, statusCol, item).locator(".vx-label-cell").click();
  await page.locator(".vx-chip", { hasText: label }).last().click();
  await shows(page, statusCol, item, label);
}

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
