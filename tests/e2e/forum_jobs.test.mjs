// The forum and the jobs board in two real browsers against velora-serve and a
// velora-team-server: an administrator and a member, each in their own browser profile.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/forum_jobs.test.mjs
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { themedShots } from "./shots.mjs";
import { button, go, signedIn } from "./teamPages.mjs";
import { launchBrowser, screenshot, serveAndBrowser } from "./support.mjs";

const env = serveAndBrowser({
  viewport: { width: 1280, height: 800 },
  teamServer: true,
});

// A small PDF with bytes of every value, so that any change on the way shows.
const PDF = Buffer.concat([
  Buffer.from("%PDF-1.4\n% test C.V.\n"),
  Buffer.from(Array.from({ length: 4096 }, (_, i) => i % 256)),
  Buffer.from("\n%%EOF\n"),
]);

test("two people use the forum and the jobs board", async (t) => {
  if (env.missing) return t.skip(env.missing);
  const { admin, editor } = await env.team.reset("team");
  const second = await launchBrowser({
    viewport: { width: 1280, height: 800 },
  });
  const a = await env.browser.context.newPage();
  const b = await second.context.newPage();
  const errors = [];
  for (const p of [a, b]) p.on("pageerror", (e) => errors.push(e.message));
  try {
    await signedIn(a, env.serve.url, admin);
    await signedIn(b, env.serve.url, editor);

    // A posts a thread with a poll.
    await go(a, "forum");
    await a.getByRole("heading", { name: "Forum", exact: true }).waitFor();
    await button(a, "+ New thread").first().click();
    await a.getByLabel("Title", { exact: true }).fill("Where shall we meet?");
    await a.getByRole("textbox", { name: "First post" }).click();
    await a.keyboard.type("Pick the venue for the kick-off.");
    await a.getByLabel("Add a poll to this thread").check();
    await a.getByLabel("Option 1").fill("Leeds");
    await a.getByLabel("Option 2").fill("York");
    await themedShots(a, "forum-new-thread");
    await button(a, "Post thread").click();
    await a.getByRole("heading", { name: "Where shall we meet?" }).waitFor();

    // B votes and replies.
    await go(b, "forum");
    await b.getByRole("button", { name: "Where shall we meet?" }).click();
    await b.getByRole("button", { name: /^Leeds/ }).click();
    await b.getByText("1 person has voted").waitFor();
    await b.getByRole("textbox", { name: "Reply" }).click();
    await b.keyboard.type("Leeds is easier by train.");
    await button(b, "Post reply").click();
    await b
      .locator(".forum-post:not(.first) .forum-body", {
        hasText: "Leeds is easier by train.",
      })
      .waitFor();

    // A pins and locks it; B's page shows the lock at its next reload.
    await a.getByText("Leeds is easier by train.").waitFor();
    await button(a, "Pin").click();
    await a.getByText("📌 Pinned").waitFor();
    await button(a, "Lock").click();
    await a.getByText("🔒 Locked").waitFor();
    await b
      .getByText("🔒 This thread is locked. Only an admin can unlock it.")
      .waitFor();
    await themedShots(a, "forum-thread");

    // B corrects the own reply.
    await b.getByRole("button", { name: "Edit this post" }).click();
    const edit = b.getByRole("textbox", { name: "Edit post" });
    await edit.click();
    await b.keyboard.press("End");
    await b.keyboard.type(" And cheaper.");
    await button(b, "Save").click();
    await b.getByText("(edited)").waitFor();
    await b.getByText("Leeds is easier by train. And cheaper.").waitFor();
    await button(b, "‹ Forum").click();
    await b.getByRole("button", { name: "Where shall we meet?" }).waitFor();
    await themedShots(b, "forum-list");

    // A posts a job.
    await go(a, "jobs");
    await button(a, "+ Post a job").click();
    const fill = (label, value) =>
      a.getByLabel(label, { exact: true }).fill(value);
    await fill("Job title", "Site Planner");
    await fill("Location", "Leeds (hybrid)");
    await fill("Contract type & hours", "Permanent, full-time");
    await fill("Salary range", "£45,000 to £52,000");
    const inAMonth = new Date(Date.now() + 30 * 86_400_000)
      .toISOString()
      .slice(0, 10);
    await fill("Closing date", inAMonth);
    // Shown day first, whatever the platform's own date order.
    const [y, m, d] = inAMonth.split("-");
    await a.locator(".ui-date").getByText(`${d}-${m}-${y}`).waitFor();
    await fill("Role summary", "Plan the sites.");
    await fill("Key responsibilities", "Plans\nReports");
    await fill("Essential qualifications & skills", "Patience");
    await themedShots(a, "jobs-form");
    await button(a, "Post job").click();
    await a.getByRole("heading", { name: "Site Planner" }).waitFor();
    await a.getByText("No applications yet.").waitFor();

    // B applies with a PDF.
    await go(b, "jobs");
    await b.getByRole("button", { name: "Site Planner", exact: true }).click();
    await button(b, "Apply for this job").click();
    await b.getByLabel(/^About you/).fill("I plan sites for a living.");
    await b.getByLabel(/^Your experience/).fill("Eight years.");
    await b.getByTestId("cv-input").setInputFiles({
      name: "Planner CV.pdf",
      mimeType: "application/pdf",
      buffer: PDF,
    });
    await b.getByText("Planner CV.pdf").waitFor();
    await themedShots(b, "jobs-apply");
    await button(b, "Apply").click();
    await b.getByText(/^✓ You applied on /).waitFor();

    // A downloads the C.V.: the same bytes.
    await button(a, "‹ All jobs").click();
    await a.getByText("1 applicant", { exact: true }).waitFor();
    // Exact: the ping of B's application names the job too, whenever it lands.
    await a.getByRole("button", { name: "Site Planner", exact: true }).click();
    const download = a.waitForEvent("download");
    await a.getByRole("button", { name: /^⬇ Planner CV\.pdf/ }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), "Planner CV.pdf");
    assert.deepEqual(readFileSync(await file.path()), PDF);
    await themedShots(a, "jobs-poster");

    // B withdraws; A's count drops.
    await button(b, "Withdraw application").click();
    await button(b, "Withdraw").click();
    await button(b, "Apply for this job").waitFor();
    await button(a, "‹ All jobs").click();
    await a.getByText("0 applicants", { exact: true }).waitFor();
    await themedShots(a, "jobs-list");

    assert.deepEqual(errors, []);
  } finally {
    await screenshot(a, "forum-jobs-a").catch(() => {});
    await screenshot(b, "forum-jobs-b").catch(() => {});
    await second.close();
  }
});
