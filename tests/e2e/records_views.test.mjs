// Browser test of the notes board with its reminder pop-up, projects made from every built-in
// and from a saved template, the RAID log with its update trail, and contacts, against
// velora-serve in headless Chromium, in the dark and the light theme.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/records_views.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  invoke,
  screenshot,
  serveAndBrowser,
  toast,
  viewTab,
  withPage,
} from "./support.mjs";

const NEEDED = [
  "notes_list",
  "note_save",
  "notes_due",
  "list_raid",
  "upsert_raid",
  "add_raid_update",
  "list_contacts",
  "upsert_contact",
  "list_templates",
  "save_as_template",
  "apply_saved_template",
];

const THEMES = ["velora", "veloralight"];

const env = serveAndBrowser({
  viewport: { width: 1360, height: 900 },
  needed: NEEDED,
});

async function scenario(t, name, body, { theme = "velora", before: prep } = {}) {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, `records-${name}`, async (page, errors) => {
    await page.addInitScript((th) => localStorage.setItem("velora.theme", th), theme);
    if (prep) await prep(page);
    await page.goto(env.serve.url);
    await page.locator(".app-shell").waitFor();
    await page.getByText("Loading your boards…").waitFor({ state: "detached" });
    await body(page);
    assert.deepEqual(errors, []);
  });
}

const shot = (page, name) => screenshot(page, `records-${name}`);

async function openProject(page, name) {
  await page
    .locator("nav.sidebar .sb-project", {
      has: page.locator(".sb-project-name", { hasText: new RegExp(`^${name}$`) }),
    })
    .click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
}

async function boardByName(page, name) {
  const boards = await invoke(page, "list_boards", {});
  const b = boards.find((x) => x.name === name);
  assert.ok(b, `board ${name} exists`);
  return invoke(page, "get_board", { boardId: b.id });
}

// Columns, groups in order, items per group and each item's status text.
function shape(bundle) {
  const groups = bundle.groups.slice().sort((a, b) => a.pos - b.pos);
  const status = bundle.columns.find((c) => c.type === "status");
  const labelOf = (item) => {
    const cell = bundle.cells.find((c) => c.item_id === item.id && c.column_id === status?.id);
    return status?.settings?.labels?.find((l) => l.id === cell?.value?.id)?.text;
  };
  return {
    columns: bundle.columns
      .slice()
      .sort((a, b) => a.pos - b.pos)
      .map((c) => c.title),
    groups: groups.map((g) => g.title),
    items: Object.fromEntries(
      groups.map((g) => [
        g.title,
        bundle.items
          .filter((i) => i.group_id === g.id && !i.deleted_at)
          .sort((a, b) => a.pos - b.pos)
          .map((i) => [i.name, labelOf(i)]),
      ]),
    ),
  };
}

async function newProject(page, template, name) {
  await page.evaluate(() => window.dispatchEvent(new CustomEvent("velora:new-project")));
  const dlg = page.locator(".dlg-newproj");
  await dlg.waitFor();
  await dlg.locator(".np-template", { hasText: template }).first().click();
  await dlg.getByLabel("Project name").fill(name);
  return dlg;
}

const pad = (n) => String(n).padStart(2, "0");
const localInput = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

for (const theme of THEMES) {
  test(`a note with a reminder a minute ahead pops up and survives a reload (${theme})`, async (t) => {
    // The page runs just under a minute behind the backend, so "a minute ahead" on the page (to
    // the minute, as the field takes it) is already due for the backend and still recent enough
    // to be shown: the reminder fires on the next poll with no waiting.
    const pageNow = Math.floor(Date.now() / 60_000) * 60_000 - 55_000;
    await scenario(
      t,
      `notes-${theme}`,
      async (page) => {
        const title = `Call the surveyor ${theme}`;
        await page.locator("nav.sidebar").getByTitle("Notes — pin, colour and set reminders").click();
        await page.locator(".notes-view").waitFor();
        if (theme === THEMES[0]) await page.getByText("Nothing here yet.").waitFor();
        await shot(page, `notes-empty-${theme}`);
        await page.getByRole("button", { name: "New note" }).click();
        await page.getByPlaceholder("Note title").fill(title);
        await page.getByRole("textbox", { name: "Note", exact: true }).click();
        await page.keyboard.type("Ask about the <b>boundary</b> wall");
        const when = localInput((await page.evaluate(() => Date.now())) + 60_000);
        await page.getByLabel("Reminder").fill(when);
        await page.getByLabel("Repeat").selectOption("weekly");
        await shot(page, `notes-editor-${theme}`);
        await page.getByRole("button", { name: "Save" }).first().click();
        await toast(page, "Note saved");
        const card = page.locator(".note-card", { hasText: title });
        await card.waitFor();
        // Typed angle brackets stay text: nothing of them becomes markup.
        assert.match(await card.locator(".note-body").innerText(), /<b>boundary<\/b>/);
        assert.match(await card.innerText(), /Weekly/);
        const pop = page.locator(".reminder-card", { hasText: title });
        await pop.waitFor();
        await shot(page, `notes-reminder-${theme}`);
        await pop.getByRole("button", { name: "Dismiss" }).click();
        await pop.waitFor({ state: "detached" });

        // A new note left with text becomes a draft card; an empty one leaves nothing.
        const drafts = await page.locator(".note-draft").count();
        await page.getByRole("button", { name: "New note" }).click();
        await page.getByRole("button", { name: "All notes" }).click();
        assert.equal(await page.locator(".note-draft").count(), drafts);
        await page.getByRole("button", { name: "New note" }).click();
        await page.getByPlaceholder("Note title").fill(`Half a thought ${theme}`);
        await page.getByRole("button", { name: "Keep as draft" }).first().click();
        await toast(page, "Kept as a draft");
        await page.locator(".note-draft", { hasText: `Half a thought ${theme}` }).waitFor();
        await shot(page, `notes-list-${theme}`);

        await page.reload();
        await page.locator(".app-shell").waitFor();
        await page.locator("nav.sidebar").getByTitle("Notes — pin, colour and set reminders").click();
        await page.locator(".note-card", { hasText: title }).waitFor();
        await page.locator(".note-draft", { hasText: `Half a thought ${theme}` }).waitFor();
      },
      {
        theme,
        before: (page) => page.clock.install({ time: pageNow }),
      },
    );
  });
}

const BUILTINS = [
  ["Project tracker", ["Owner", "Status", "Timeline", "Priority", "Budget", "Progress"], {
    Planning: [["Scope of works", "Not Started"], ["Site survey", "Not Started"], ["Programme sign-off", "Not Started"]],
    "In progress": [["Groundworks", "Working on it"], ["First fix", "Working on it"]],
    Complete: [["Pre-construction meeting", "Done"]],
  }],
  ["Task list", ["Owner", "Status", "Priority", "Due date"], {
    "This week": [["Draft weekly report", "Working on it"], ["Chase supplier quote", "Working on it"]],
    "Next week": [["Update risk register", "Not Started"]],
    Done: [["Issue site instruction", "Done"]],
  }],
  ["Client pipeline", ["Contact", "Stage", "Value", "Next action", "Owner", "Email", "Phone"], {
    Enquiry: [["New build enquiry", "Enquiry"], ["Extension enquiry", "Enquiry"]],
    Quoted: [["Office refurbishment", "Quoted"]],
    Won: [["Warehouse fit-out", "Won"]],
    Lost: [],
  }],
  ["Snag list", ["Location", "Severity", "Status", "Reported", "Owner", "Notes"], {
    Open: [["Cracked tile — Unit 4", "Open"], ["Door not closing — Plot 12", "Open"]],
    "In progress": [["Paint touch-up — hallway", "In progress"]],
    Closed: [],
  }],
  ["PRINCE2 project", ["Owner", "Status", "Stage", "Timeline", "Product desc", "Tolerance", "Budget", "Actual cost", "Progress", "Sign-off"], null],
  ["PMBOK project", ["Owner", "Status", "Knowledge area", "Timeline", "Priority", "Planned cost", "Actual cost", "Progress", "Deliverable"], null],
  ["Agile / Scrum", ["Owner", "Status", "Story points", "Epic", "Priority", "Sprint dates", "Acceptance criteria", "Progress"], null],
  ["Scrum programme", ["Owner", "Status", "Story points", "Epic", "Priority", "Sprint dates", "Progress"], null],
];

test("a project from each built-in has its columns, groups and sample items", async (t) => {
  await scenario(t, "builtins", async (page) => {
    for (const [label, columns, items] of BUILTINS) {
      const name = `From ${label}`;
      const dlg = await newProject(page, label, name);
      if (label === "Project tracker") await shot(page, "newproj-velora");
      await dlg.getByRole("button", { name: "Create project" }).click();
      await toast(page, `Created from ${label}`);
      await page.locator(".ph-name", { hasText: name }).waitFor();
      const s = shape(await boardByName(page, name));
      assert.deepEqual(s.columns, columns, label);
      if (items) {
        assert.deepEqual(s.groups, Object.keys(items), label);
        assert.deepEqual(s.items, items, label);
      }
      // Every sample item starts with its group's label.
      for (const [group, list] of Object.entries(s.items)) {
        for (const [item, status] of list) assert.ok(status, `${label}: ${group} / ${item}`);
      }
      if (label === "Scrum programme") {
        const b = await boardByName(page, name);
        const views = (await invoke(page, "list_views", { boardId: b.board.id }))
          .sort((a, c) => a.pos - c.pos)
          .map((v) => v.name);
        assert.deepEqual(views, [
          "Scrum board", "Table", "Timeline", "Calendar", "Workload", "Chart", "RAID log", "Dashboard",
        ]);
      }
    }
    await page.locator(".ph-name", { hasText: "From Scrum programme" }).waitFor();
    await page.reload();
    await page.locator("nav.sidebar .sb-project-name", { hasText: "From PRINCE2 project" }).waitFor();
  });
});

test("a project saved as a template gives a new project its structure and items", async (t) => {
  await scenario(
    t,
    "saved-template",
    async (page) => {
      const dlg = await newProject(page, "Task list", "Fit-out plan");
      await dlg.getByRole("button", { name: "Create project" }).click();
      await toast(page, "Created from Task list");
      await page.locator(".ph-name", { hasText: "Fit-out plan" }).waitFor();
      const source = shape(await boardByName(page, "Fit-out plan"));

      await page
        .locator("nav.sidebar .sb-project", { has: page.getByText("Fit-out plan", { exact: true }) })
        .click({ button: "right" });
      await page.getByRole("menuitem", { name: /Save as template/ }).click();
      await page.locator(".dlg").getByRole("button", { name: "Save template" }).click();
      await shot(page, "save-as-choice-veloralight");
      await page.locator(".dlg-choice", { hasText: "Structure and items" }).click();
      await toast(page, 'Saved "Fit-out plan template" as a template, with items');

      const again = await newProject(page, "Fit-out plan template", "Second fit-out");
      await again
        .locator(".np-template", { hasText: "Fit-out plan template" })
        // Saved on this computer, it is the user's own.
        .getByText("Your personal template — structure and items, exactly as saved")
        .waitFor();
      await shot(page, "newproj-saved-veloralight");
      await again.getByRole("button", { name: "Create project" }).click();
      await toast(page, "Created from Fit-out plan template");
      await page.locator(".ph-name", { hasText: "Second fit-out" }).waitFor();
      const copy = shape(await boardByName(page, "Second fit-out"));
      assert.deepEqual(copy, source);

      await page.reload();
      await openProject(page, "Second fit-out");
    },
    { theme: "veloralight" },
  );
});

for (const theme of THEMES) {
  test(`a RAID entry keeps two updates in its trail and a contact is listed (${theme})`, async (t) => {
    await scenario(
      t,
      `raid-contacts-${theme}`,
      async (page) => {
        const name = `Records ${theme}`;
        const dlg = await newProject(page, "Default project", name);
        await dlg.getByRole("button", { name: "Create project" }).click();
        await page.locator(".ph-name", { hasText: name }).waitFor();
        await viewTab(page, "RAID log").click();
        await page.getByText("Nothing logged yet").waitFor();
        await shot(page, `raid-empty-${theme}`);
        await page.getByRole("button", { name: "Log the first risk" }).click();
        const form = page.getByRole("dialog", { name: "New log entry" });
        await form.getByPlaceholder("What could go wrong, or what is true?").fill("Crane hire <img src=x onerror=window.__raidHit=1> late");
        await form.getByPlaceholder("Who owns this?").fill("Priya Shah");
        await form.getByLabel(/^Impact/).fill("5");
        await form.getByText("Critical · 15").waitFor();
        await form.getByPlaceholder("What are we doing about it?").fill("Second supplier on standby");
        await shot(page, `raid-form-${theme}`);
        await form.getByRole("button", { name: "Add to log" }).click();
        await toast(page, "RAID log updated");
        const card = page.locator(".raid-card", { hasText: "Crane hire" });
        await card.waitFor();
        // Stored markup goes through the sanitiser: no image, no handler run.
        assert.equal(await card.locator("img").count(), 0);
        assert.equal(await page.evaluate(() => window.__raidHit), undefined);

        await card.getByRole("button", { name: "Add update" }).click();
        const trail = page.getByRole("dialog", { name: "Update trail" });
        await trail.getByText("Nothing recorded yet.", { exact: false }).waitFor();
        await trail.getByPlaceholder("What has changed since the last review?").fill("Supplier confirmed a slot");
        await trail.getByRole("button", { name: "Post update" }).click();
        await toast(page, "Update posted");
        await trail.getByPlaceholder("What has changed since the last review?").fill("Slot moved a week");
        await trail.getByLabel("Also move status to").selectOption("monitoring");
        await trail.getByRole("button", { name: "Post update" }).click();
        await trail.getByText("3 entries").waitFor();
        await trail.getByText("Slot moved a week").waitFor();
        await trail.getByText("status changed").waitFor();
        await shot(page, `raid-trail-${theme}`);
        await trail.getByRole("button", { name: "Close" }).last().click();
        await card.getByText("🕘 3 updates").waitFor();
        await shot(page, `raid-log-${theme}`);

        const b = await boardByName(page, name);
        await invoke(page, "save_view", {
          boardId: b.board.id,
          name: "Contacts",
          kind: "contacts",
          config: {},
          pos: 20,
        });
        await page.reload();
        await openProject(page, name);
        await viewTab(page, "Contacts").click();
        await page.getByText("No contacts yet.", { exact: false }).waitFor();
        await page.getByRole("button", { name: "+ New contact" }).click();
        const cform = page.getByRole("dialog", { name: "New contact" });
        await cform.getByLabel("Name").fill("Morgan Ellis-Price");
        await cform.getByLabel("Job role").selectOption("__custom__");
        await cform.getByLabel("Custom role").fill("  Site agent  ");
        await cform.getByLabel("Email").fill("morgan@example.com");
        await shot(page, `contact-form-${theme}`);
        await cform.getByRole("button", { name: "Save contact" }).click();
        const row = page.locator(".contacts-table tbody tr", { hasText: "Morgan Ellis-Price" });
        await row.waitFor();
        assert.match(await row.innerText(), /ME\s+Morgan Ellis-Price\s+Site agent\s+m•••@example\.com/);
        await row.getByRole("button", { name: "More" }).click();
        await shot(page, `contacts-${theme}`);
        await page.getByRole("menuitem", { name: "Message" }).click();
        await page.getByText("Morgan Ellis-Price has no email address yet", { exact: false }).waitFor();

        // A note started from the project's notes view is linked to the project.
        await invoke(page, "save_view", {
          boardId: b.board.id,
          name: "Notes",
          kind: "pnotes",
          config: {},
          pos: 21,
        });
        await page.reload();
        await openProject(page, name);
        await viewTab(page, "Notes").click();
        await page.getByText("No notes tagged to this project yet.").waitFor();
        await page.getByRole("button", { name: "＋ New note" }).click();
        await page.locator(".note-link", { hasText: name }).waitFor();
        await page.getByPlaceholder("Note title").fill(`Handover for ${name}`);
        await page.getByRole("button", { name: "Save" }).first().click();
        await toast(page, "Note saved");
        await openProject(page, name);
        await viewTab(page, "Notes").click();
        await page.locator(".note-card", { hasText: `Handover for ${name}` }).waitFor();
        await shot(page, `project-notes-${theme}`);

        await page.reload();
        await openProject(page, name);
        await viewTab(page, "Contacts").click();
        await page.locator(".contacts-table", { hasText: "Morgan Ellis-Price" }).waitFor();
        await viewTab(page, "RAID log").click();
        await page.locator(".raid-card", { hasText: "Crane hire" }).getByText("🕘 3 updates").waitFor();
      },
      { theme },
    );
  });
}
