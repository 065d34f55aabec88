// Working on this computer alone, the screens speak of this computer: no company-server errors
// or words, Home tells "no projects" from a backend that does not answer, the backup reminder
// waits for something to back up, the team pages without a local store say what they need
// and how to connect, and tasks and announcements are kept on this computer.
// Run: VELORA_SERVE_BIN=build/velora-serve node --test tests/e2e/local_mode.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";

const { openSettings, ready, serveAndBrowser, setView, settled, withPage } =
  await import("./support.mjs");
const { themedShots } = await import("./shots.mjs");

const env = serveAndBrowser({ viewport: { width: 1280, height: 800 } });

test("a fresh install speaks of this computer", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "local-fresh", async (page, errors) => {
    await page.goto(env.serve.url);
    await ready(page);
    const main = page.locator("main.content");
    await main.getByText(/^There are no projects yet\. Create/).waitFor();
    // The reminder's check runs at start: look once it has been answered.
    await settled(page);
    assert.equal(await page.getByText("Backup Reminder").count(), 0);
    assert.equal(await page.getByText(/on this server/).count(), 0);
    await themedShots(page, "local-home");

    await openSettings(page, "templates");
    const manager = page.locator("section.tm");
    await manager.getByText("PRINCE2 project").waitFor();
    // Every list the manager asked for has been answered and drawn.
    await settled(page);
    assert.doesNotMatch(
      await manager.textContent(),
      /not found|company server|Couldn’t/,
    );
    await themedShots(page, "local-templates");

    await page.getByRole("tab", { name: "About" }).click();
    const about = page.locator(".st-about");
    assert.match(
      await about.locator("tr", { hasText: "Storage" }).textContent(),
      /This computer only/,
    );
    assert.doesNotMatch(await about.textContent(), /Company server/);
    await themedShots(page, "local-about");
    await page.keyboard.press("Escape");
    assert.deepEqual(errors, []);
  });
});

test("chat and connections say they need a team server and lead there", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "local-team-pages",
    async (page, errors) => {
      await page.goto(env.serve.url);
      await ready(page);
      const main = page.locator("main.content");
      const pages = [
        ["chat", "Chat"],
        ["friends", "Connections"],
      ];
      for (const [view, title] of pages) {
        await setView(page, view);
        await main
          .getByRole("heading", { name: `${title} needs a team server` })
          .waitFor();
        assert.match(
          await main.textContent(),
          /To connect, open Team server/,
          view,
        );
        if (view === "chat") await themedShots(page, `local-team-${view}`);
      }
      await main.getByRole("button", { name: "Open Team server" }).click();
      await page.locator('[data-view-module="TeamServerView"]').waitFor();
      assert.deepEqual(errors, []);
    },
  );
});

test("tasks and announcements are kept on this computer", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(
    env.browser.context,
    "local-bulletin",
    async (page, errors) => {
      await page.goto(env.serve.url);
      await ready(page);
      const main = page.locator("main.content");
      await setView(page, "tasks");
      await main.getByRole("heading", { name: "Tasks", exact: true }).waitFor();
      await main.getByRole("button", { name: "New task", exact: true }).click();
      await page
        .getByLabel("Task", { exact: true })
        .fill("Order the site hoarding");
      await page
        .getByRole("button", { name: "Send task", exact: true })
        .click();
      await main.getByText("Order the site hoarding").waitFor();
      await setView(page, "announcements");
      await main.getByRole("button", { name: "New announcement" }).click();
      await page
        .getByLabel("Title", { exact: true })
        .fill("Office closed Friday");
      await page.getByRole("button", { name: "Post", exact: true }).click();
      await main.getByText("Office closed Friday").waitFor();
      // Both stay after a restart of the page.
      await page.reload();
      await ready(page);
      await setView(page, "mywork");
      await main.getByText("Order the site hoarding").waitFor();
      assert.doesNotMatch(await main.textContent(), /needs a team server/);
      assert.deepEqual(errors, []);
    },
  );
});

test("the forum keeps its threads on this computer, and jobs ask for a sign-in", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "local-forum", async (page, errors) => {
    await page.goto(env.serve.url);
    await ready(page);
    const main = page.locator("main.content");
    await setView(page, "forum");
    await main
      .getByText(/Everyone in this workspace can read and post\./)
      .waitFor();
    await main.getByRole("button", { name: "+ New thread" }).first().click();
    await page.getByLabel("Title", { exact: true }).fill("Local notice");
    await page.getByRole("textbox", { name: "First post" }).click();
    await page.keyboard.type("Kept in this browser.");
    await page.getByRole("button", { name: "Post thread" }).click();
    await main.getByRole("heading", { name: "Local notice" }).waitFor();
    await main.getByRole("textbox", { name: "Reply" }).click();
    await page.keyboard.type("A reply");
    await page.keyboard.press("Control+Enter");
    await main
      .locator(".forum-post:not(.first)", { hasText: "A reply" })
      .waitFor();
    await main.getByRole("button", { name: "‹ Forum" }).click();
    await main
      .getByRole("button", { name: "Local notice" })
      .getByText("1 reply")
      .waitFor();
    await themedShots(page, "local-forum");

    await setView(page, "jobs");
    await main.getByText("Sign in to Velora Nexa to see jobs.").waitFor();
    assert.deepEqual(errors, []);
  });
});

test("home says when the backend cannot be reached, and tries again", async (t) => {
  if (env.missing) return t.skip(env.missing);
  await withPage(env.browser.context, "local-unreachable", async (page) => {
    await page.route("**/ipc/**", (route) => route.abort("connectionrefused"));
    await page.goto(env.serve.url);
    const main = page.locator("main.content");
    await main
      .getByRole("heading", { name: "Velora's backend cannot be reached" })
      .waitFor();
    assert.equal(await main.getByText(/no projects/).count(), 0);
    await themedShots(page, "local-unreachable");

    await page.unroute("**/ipc/**");
    await main.getByRole("button", { name: "Try again" }).click();
    await main.getByText(/^There are no projects yet\. Create/).waitFor();
  });
});
