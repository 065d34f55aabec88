// A person changes statuses while the team server is gone: killed with kill -9, stopped cleanly,
// or cut off from this browser while it keeps running. Meanwhile another person changes one of
// the same statuses on the server. Back online, the review shows that clash every time, with
// the labels the cells show, and sends what the person chose. A reload while the server is down
// shows the waiting changes as soon as the board is back.
// Run: VELORA_SERVE_BIN=build/velora-serve VELORA_BUILD_DIR=build \
//   node --test --test-concurrency=1 tests/e2e/team_offline_outage.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  checkLink,
  offlineProject,
  setStatus,
  startOfflineCopy,
  statusOf,
} from "./offlineEdits.mjs";
import { themedShots } from "./shots.mjs";
import { ready, serveAndBrowser, withPage } from "./support.mjs";
import { openBoard, rowNamed, signedInTab, teamSession } from "./teamPages.mjs";

const viewport = { width: 1280, height: 800 };
const CYCLES = Number(process.env.VELORA_OUTAGE_CYCLES ?? 3);

// The team server is killed and started again on the same data and port.
const env = serveAndBrowser({ viewport, teamServer: true });

const OUTAGES = ["kill", "stop", "cut"];

test(`the review shows another person's change after every outage (${CYCLES} of each kind)`, async (t) => {
  if (env.missing) return t.skip(env.missing);
  const team = env.team;
  const cycles = OUTAGES.flatMap((kind) =>
    Array.from({ length: CYCLES }, (_, n) => ({ kind, n })),
  );
  const names = cycles.map(({ kind, n }) => `Task ${kind} ${n + 1}`);
  const { person, project, col, server } = await offlineProject(team, [
    ...names,
    "Order scaffolding",
  ]);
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

  await withPage(
    env.browser.context,
    "team-offline-outage",
    async (a, errors) => {
      await signedInTab(a, env.serve.url, person.owner);
      await startOfflineCopy(a);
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
