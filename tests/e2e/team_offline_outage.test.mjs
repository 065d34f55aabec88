// A person changes statuses while the team server is gone: killed with kill -9, stopped cleanly,
// or cut off from this browser while it keeps running. Meanwhile another person changes one of
// the same statuses on the server. Back online, the review shows that clash every time, with
// the labels the cells show, and sends what the person chose. A reload while the server is down
// shows the waiting changes as soon as the board is back.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_offline_outage.test.mjs
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { themedShots } from "./shots.mjs";
import {
  firstLine,
  launchBrowser,
  missingBackend,
  ready,
  startServe,
  stopProcess,
  teamServerBin,
  withPage,
} from "./support.mjs";
import {
  openBoard,
  rowNamed,
  sharedProject,
  signedInTab,
  teamSession,
} from "./teamPages.mjs";

const viewport = { width: 1280, height: 800 };
const CYCLES = Number(process.env.VELORA_OUTAGE_CYCLES ?? 3);

// A team server that can be killed and started again on the same data and port, as a company
// server restarts under the address built into the program.
function restartableTeamServer() {
  const dir = mkdtempSync(join(tmpdir(), "velora-team-outage-"));
  let proc = null;
  let port = 0;
  let address = "";
  const server = {
    get address() {
      return address;
    },
    async start() {
      let stderr = "";
      proc = spawn(
        teamServerBin,
        [
          "--test-hooks",
          "--port",
          String(port),
          "--data-dir",
          join(dir, "data"),
        ],
        { stdio: ["ignore", "pipe", "pipe"] },
      );
      proc.stderr.on("data", (d) => (stderr += d));
      const first = await firstLine(proc, "velora-team-server", () => stderr);
      proc.stdout.resume();
      const m =
        /^velora-team-server listening on (http:\/\/127\.0\.0\.1:(\d+))\/$/.exec(
          first,
        );
      if (!m) throw new Error(`unexpected first line: ${first}`);
      address = m[1];
      port = Number(m[2]);
    },
    // "kill" is kill -9; "stop" a clean stop.
    async end(how) {
      const exited = new Promise((ok) => proc.once("exit", ok));
      if (how === "kill") proc.kill("SIGKILL");
      else proc.kill("SIGTERM");
      await exited;
    },
    async control(method, path, body) {
      const res = await fetch(address + path, {
        method,
        headers:
          body === undefined ? {} : { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    async close() {
      if (proc) await stopProcess(proc);
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return server;
}

const env = { team: null, serve: null, browser: null, missing: "" };
before(async () => {
  env.team = restartableTeamServer();
  await env.team.start();
  env.serve = await startServe({ teamServer: env.team.address });
  env.browser = await launchBrowser({ viewport });
  env.missing = await missingBackend(env.browser.context, env.serve);
});
after(async () => {
  await env.browser?.close();
  await env.serve?.stop();
  await env.team?.close();
});

// The page's own check of the link, as the browser makes when the network comes back.
const checkLink = (page) =>
  page.evaluate(() => window.dispatchEvent(new Event("online")));

const statusOf = (page, statusCol, item) =>
  rowNamed(page, item).locator(`.vt-cell[data-col="${statusCol}"]`);

async function setStatus(page, statusCol, item, label) {
  await statusOf(page, statusCol, item).locator(".vx-label-cell").click();
  await page.locator(".vx-chip", { hasText: label }).last().click();
  await statusOf(page, statusCol, item)
    .getByText(label, { exact: true })
    .waitFor();
}

const OUTAGES = ["kill", "stop", "cut"];

test(`the review shows another person's change after every outage (${CYCLES} of each kind)`, async (t) => {
  if (env.missing) return t.skip(env.missing);
  const team = env.team;
  const { users } = await team.control("POST", "/__test/reset", {
    fixture: "team",
  });
  const person = Object.fromEntries(users.map((u) => [u.role, u]));
  const cycles = OUTAGES.flatMap((kind) =>
    Array.from({ length: CYCLES }, (_, n) => ({ kind, n })),
  );
  const names = cycles.map(({ kind, n }) => `Task ${kind} ${n + 1}`);
  const project = await sharedProject(
    team.address,
    person.owner,
    "Depot refit",
    [...names, "Order scaffolding"],
  );
  const col = project.status;
  const board = await project.call("GET", `/api/boards/${project.id}`);
  const itemId = Object.fromEntries(board.items.map((i) => [i.name, i.id]));
  const labels = board.columns.find((c) => c.id === col).settings.labels;
  const labelId = (text) => labels.find((l) => l.text === text).id;
  const other_label = (not) => labels.find((l) => !not.includes(l.text)).text;
  // The other person writes over HTTP, as their own program does; a session is kept across
  // restarts by the server's store.
  const other = await teamSession(team.address, person.editor, {
    fingerprint: "dev-other-person-0000000000",
    name: "Other person's laptop",
  });
  const theirWrite = (item, text) =>
    other.call("POST", `/api/boards/${project.id}/cells`, {
      edits: [
        { item_id: itemId[item], column_id: col, value: { id: labelId(text) } },
      ],
    });
  const serverLabel = async (item) => {
    const b = await project.call("GET", `/api/boards/${project.id}`);
    const cell = b.cells.find(
      (c) => c.item_id === itemId[item] && c.column_id === col,
    );
    return labels.find((l) => l.id === cell?.value?.id)?.text ?? null;
  };
  const server = `${team.address}/**`;

  await withPage(
    env.browser.context,
    "team-offline-outage",
    async (a, errors) => {
      await signedInTab(a, env.serve.url, person.owner);
      // The offline copy's sync loop starts with a page load that finds the user signed in.
      await a.reload();
      await ready(a);
      let scaffold = await serverLabel("Order scaffolding");
      for (const [index, { kind, n }] of cycles.entries()) {
        const item = names[index];
        const what = `${kind} cycle ${n + 1}`;
        const initial = await serverLabel(item);
        await openBoard(a, "Depot refit");
        await rowNamed(a, item).waitFor();
        assert.equal(await a.locator(".offline-chip").count(), 0, what);

        if (kind === "cut") await a.route(server, (route) => route.abort());
        else await team.end(kind);
        // Every other cycle the changes are made at once, before the page has said it is offline.
        if (n % 2 === 0) {
          await checkLink(a);
          await a.getByText("Server unreachable", { exact: true }).waitFor();
        }
        // Two changes on this computer: one the other person also makes, one only here.
        await setStatus(a, col, item, "Done");
        const next = scaffold === "Working on it" ? "Stuck" : "Working on it";
        await setStatus(a, col, "Order scaffolding", next);
        await a
          .locator(".offline-chip", { hasText: "⟳ 2 offline changes" })
          .waitFor();

        if (kind === "kill" && n === 0) {
          // A reload while the server is down: the waiting changes show with the board.
          await a.reload();
          await ready(a);
          await openBoard(a, "Depot refit");
          await statusOf(a, col, item)
            .getByText("Done", { exact: true })
            .waitFor();
          assert.equal(
            await a
              .locator(".offline-chip", { hasText: "⟳ 2 offline changes" })
              .count(),
            1,
            "the chip shows as soon as the board does",
          );
        }

        const review = a.getByRole("dialog", { name: "You're back online" });
        const checked = () =>
          review
            .getByText("Checking your changes against the server…")
            .waitFor({ state: "detached" });
        const clashes = review.locator(".offline-row-conflict");
        const quick = n % 2 === 1;
        if (quick) {
          // The review opened while the server is still away (as the chip offers it while the
          // page has not yet said it is offline): nothing can be checked, nothing is claimed.
          await a.evaluate(() =>
            window.dispatchEvent(new CustomEvent("velora:offline-review")),
          );
          await review.waitFor();
          await checked();
          assert.equal(
            await review.getByText(/^Not checked yet/).count(),
            2,
            `${what}: both changes wait unchecked`,
          );
          assert.equal(await clashes.count(), 0, what);
          if (n === 1 && kind === "kill")
            await themedShots(a, "offline-review-unchecked", review);
        }

        if (kind === "cut") await a.unroute(server);
        else await team.start();
        await theirWrite(item, "Stuck");
        // The page finds the server again and checks the changes against it.
        await checkLink(a);
        await clashes.first().waitFor();
        await checked();
        await review
          .getByText("You made 2 changes while offline.", { exact: false })
          .waitFor();
        let theirs = "Stuck";
        if (quick) {
          // The other person changes it once more while the review is open: Sync reads the
          // server again first, shows the newer value and sends nothing.
          theirs = other_label(["Done", "Stuck", initial]);
          await theirWrite(item, theirs);
          await review.getByRole("button", { name: "Sync 2 changes" }).click();
          await review
            .getByText(
              /^Something changed on the server since this review opened/,
            )
            .waitFor();
          assert.equal(
            await serverLabel(item),
            theirs,
            `${what}: nothing sent`,
          );
        }
        assert.equal(await clashes.count(), 1, `${what}: one clash`);
        const text = await clashes.first().innerText();
        assert.match(text, new RegExp(item), what);
        assert.match(
          text,
          new RegExp(`Keep mine: Done\\s+Keep theirs: ${theirs}$`),
          what,
        );
        // The change only made here reads in labels, as the cells show them.
        const plain = review.locator(".offline-row:not(.offline-row-conflict)");
        assert.match(
          await plain.locator(".offline-row-values").innerText(),
          new RegExp(`^${scaffold ?? "\\(empty\\)"} → ${next}$`),
          what,
        );
        if (index === 0) await themedShots(a, "offline-review-outage", review);
        if (quick && n === 1 && kind === "kill")
          await themedShots(a, "offline-review-changed", review);

        // Alternately keep mine and theirs; the server ends with the choice.
        const keepTheirs = index % 2 === 1;
        if (keepTheirs)
          await clashes
            .first()
            .getByRole("radio", { name: /Keep theirs/ })
            .check();
        const reloaded = a.waitForEvent("load");
        await review.getByRole("button", { name: "Sync 2 changes" }).click();
        await reloaded;
        await ready(a);
        assert.equal(
          await serverLabel(item),
          keepTheirs ? theirs : "Done",
          what,
        );
        assert.equal(await serverLabel("Order scaffolding"), next, what);
        scaffold = next;
      }
      assert.deepEqual(errors, []);
    },
  );
});
