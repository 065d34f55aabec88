// The team roles in the interface, against one team server: owner, administrator, editor and
// viewer each see the entries and tabs their role gives them; a viewer is offered no cell editor
// and a viewer's new project is refused by the server with its message, while the owner's edits
// keep reaching the viewer.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_roles.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  openSettings,
  serveAndBrowser,
  setView,
  sidebarRow,
  toastOf,
  withPage,
} from "./support.mjs";
import {
  button,
  heading,
  moreBrowsers,
  openBoard,
  rowNamed,
  signedInTab,
  twoSignedIn,
} from "./teamPages.mjs";

const viewport = { width: 1360, height: 860 };
const env = serveAndBrowser({ viewport, teamServer: true });
// Filled before the tests run: the viewer's browser.
const others = moreBrowsers(1, viewport);

const ADMIN_TABS = [
  "Sign-in security",
  "People",
  "Access & sign-up",
  "Workspaces & permissions",
  "Projects & ownership",
  "Template manager",
  "Chat",
  "Forum",
  "Backups & retention",
  "Computers",
  "Branding",
  "Activity",
];

// What each team role is offered: the administration entry and page, the edit-access chip on a
// project everyone in the company sees, posting jobs, inviting to the default workspace, and the
// privacy tools among the settings.
const ROLES = [
  {
    role: "owner",
    admin: true,
    chip: false,
    postJob: true,
    invite: true,
    privacy: true,
  },
  {
    role: "admin",
    admin: true,
    chip: false,
    postJob: true,
    invite: true,
    privacy: true,
  },
  {
    role: "editor",
    admin: false,
    chip: false,
    postJob: true,
    invite: false,
    privacy: false,
  },
  {
    role: "viewer",
    admin: false,
    chip: true,
    postJob: false,
    invite: false,
    privacy: false,
  },
];

async function seededProject(owner, name) {
  return env.team.control("POST", "/__test/seed-board", {
    items: 3,
    name,
    owner: owner.email,
    visibility: "company",
  });
}

test("each role sees the entries and tabs its role gives", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const users = await env.team.reset("team");
  await seededProject(users.owner, "Harbour wall");

  for (const want of ROLES) {
    const person = users[want.role];
    await withPage(
      env.browser.context,
      `team-roles-${want.role}`,
      async (page, errors) => {
        await signedInTab(page, env.serve.url, person);

        await page.locator(".um-button").click();
        const menu = page.getByRole("menu", { name: "Account menu" });
        await menu.waitFor();
        assert.equal(
          await menu.locator(".um-email").textContent(),
          person.email +
            (want.role === "owner" ? " · Owner" : want.admin ? " · Admin" : ""),
          want.role,
        );
        assert.equal(
          await menu.getByText("Team administration").count(),
          want.admin ? 1 : 0,
          want.role,
        );
        await page.locator(".um-button").click();
        await menu.waitFor({ state: "detached" });

        await setView(page, "teamadmin");
        if (want.admin) {
          await heading(page, "Team administration").waitFor();
          assert.deepEqual(
            await page.getByRole("tab").allTextContents(),
            ADMIN_TABS,
            want.role,
          );
        } else {
          await heading(page, "Administrator access required").waitFor();
          assert.equal(await page.getByRole("tab").count(), 0, want.role);
        }

        // Asked for by name, the privacy tab opens only for those it is offered to.
        await openSettings(page, "privacy");
        await page.locator('main[data-view="settings"]').waitFor();
        const privacy = page.getByRole("tab", { name: "Privacy & data" });
        if (want.privacy) {
          await heading(page, "Privacy & data").waitFor();
          assert.equal(await privacy.getAttribute("aria-selected"), "true");
        } else {
          await page
            .getByRole("tab", { name: "Appearance", selected: true })
            .waitFor();
          assert.equal(await privacy.count(), 0, want.role);
        }

        await setView(page, "jobs");
        await page
          .getByText(
            want.postJob
              ? "Be the first to share a role with the community."
              : "Check back soon.",
          )
          .waitFor();
        assert.equal(
          await button(page, "+ Post a job").count(),
          want.postJob ? 1 : 0,
          want.role,
        );

        await setView(page, "space");
        await button(
          page,
          want.invite ? "+ Invite people" : "View members",
        ).waitFor();

        await openBoard(page, "Harbour wall");
        await rowNamed(page, "Item 1").waitFor();
        const chip = page.getByRole("button", { name: /Request edit access/ });
        if (want.chip) await chip.waitFor();
        else assert.equal(await chip.count(), 0, want.role);
        assert.deepEqual(errors, []);
      },
    );
  }
});

test("a viewer is offered no cell editor, a viewer's new project is refused with the server's message, and the owner's edits still reach the viewer", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { owner, viewer } = await env.team.reset("team");
  const board = await seededProject(owner, "Harbour wall");
  const notes = board.columns[4];
  const notesOf = (page) =>
    rowNamed(page, "Item 1").locator(`.vt-cell[data-col="${notes}"]`);

  await twoSignedIn(
    env,
    others[0],
    ["team-roles-owner-edits", "team-roles-viewer-refused"],
    [owner, viewer],
    async (a, b, errorsA, errorsB) => {
      await openBoard(a, "Harbour wall");
      await openBoard(b, "Harbour wall");
      await notesOf(a).getByText("Note for item 0").waitFor();
      await notesOf(b).getByText("Note for item 0").waitFor();

      // The viewer's cells are shown without their editors: a press opens none.
      await notesOf(b).locator(".vx-inline").click({ force: true });
      assert.equal(await b.locator(".vx-inline-input").count(), 0);
      await notesOf(b).getByText("Note for item 0").waitFor();

      // A new project is refused as well, and none appears for anyone.
      await b.getByRole("button", { name: "Add to workspace" }).click();
      await b.getByRole("menuitem", { name: /New project/ }).click();
      const dialog = b.getByRole("dialog", { name: "New project" });
      await dialog.getByLabel("Project name").fill("Viewer's own plan");
      await dialog.getByRole("button", { name: "Create project" }).click();
      await toastOf(
        b,
        "Could not create the project: Your role does not let you create projects.",
      ).waitFor();
      assert.equal(await sidebarRow(b, "Viewer's own plan").count(), 0);

      await notesOf(a).locator(".vx-inline").click();
      await a.locator(".vx-inline-input").fill("Checked by the owner");
      await a.locator(".vx-inline-input").press("Enter");
      await notesOf(b).getByText("Checked by the owner").waitFor();
      assert.deepEqual(errorsA, []);
      assert.deepEqual(errorsB, []);
    },
  );
});
