// What the browser tests of the team pages share: exact locators, a tab whose storage starts
// empty, signing in through the gate, and browsers of their own for more people.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import {
  launchBrowser,
  ready,
  setView,
  sidebarRow,
  withPage,
} from "./support.mjs";

export const field = (page, label) => page.getByLabel(label, { exact: true });
export const button = (page, name) =>
  page.getByRole("button", { name, exact: true });
export const heading = (page, name) =>
  page.getByRole("heading", { name, exact: true });

// Opens the app on a tab with nothing of an earlier test in its storage (cleared once per tab,
// so a reload keeps what the page stored).
export async function freshTab(page, url) {
  await page.addInitScript(() => {
    if (!sessionStorage.getItem("team-test-cleared")) {
      localStorage.clear();
      sessionStorage.setItem("team-test-cleared", "1");
    }
  });
  await page.goto(url);
}

export async function signIn(page, email, password) {
  await field(page, "Email").fill(email);
  await field(page, "Password").fill(password);
  await button(page, "Sign in").click();
}

// A fresh tab signed in as `person` ({email, password}), with the shell ready.
export async function signedInTab(page, url, person) {
  await freshTab(page, url);
  await signIn(page, person.email, person.password);
  await ready(page);
}

// Two people at once, each signed in on a page of their own browser (`env`'s and `other`'s):
// `body(a, b, errorsA, errorsB)`. Each page is shot under its own name when the body fails.
export function twoSignedIn(
  env,
  other,
  [shotA, shotB],
  [personA, personB],
  body,
) {
  return withPage(env.browser.context, shotA, (a, errorsA) =>
    withPage(other.context, shotB, async (b, errorsB) => {
      await signedInTab(a, env.serve.url, personA);
      await signedInTab(b, env.serve.url, personB);
      return body(a, b, errorsA, errorsB);
    }),
  );
}

export const go = (page, key) =>
  page.locator(`nav.sidebar [data-nav="${key}"]`).click();

// A page of a fresh browser profile signed in as `person`.
export async function signedIn(page, url, person) {
  await page.goto(url);
  await signIn(page, person.email, person.password);
  await ready(page);
}

// The team server's own answer to a call, with a session token or none.
export async function teamCall(address, path, bearer, init = {}) {
  const res = await fetch(address + path, {
    ...init,
    headers: {
      "Content-Type": "application/json",
      ...(bearer ? { Authorization: "Bearer " + bearer } : {}),
    },
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

// Signs in over HTTP from a named computer; the whole answer.
export const teamLogin = (address, email, password, device) =>
  teamCall(address, "/api/auth/login", null, {
    method: "POST",
    body: JSON.stringify({
      email,
      password,
      remember: false,
      device_fingerprint: device.fingerprint,
      device_name: device.name,
      os: "Linux",
      app_version: "1.5.0",
    }),
  });

// The session token the page holds.
export const pageToken = (page) =>
  page.evaluate(() => localStorage.getItem("velora.server.token"));

// A call of the team server's API as the user signed in on the page; its JSON.
export async function asPageUser(address, page, method, path, body) {
  const res = await fetch(address + path, {
    method,
    headers: {
      "Content-Type": "application/json",
      Authorization: "Bearer " + (await pageToken(page)),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(res.ok, `${method} ${path}: ${res.status}`);
  return res.json();
}

// `person`'s session over HTTP from a named computer: its token and a call of the API that
// answers the JSON and throws on a refusal.
export async function teamSession(address, person, device) {
  const login = await teamLogin(address, person.email, person.password, device);
  if (login.status !== 200) throw new Error(JSON.stringify(login.body));
  const call = async (method, path, body) => {
    const r = await teamCall(address, path, login.body.token, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (r.status !== 200)
      throw new Error(
        `${method} ${path}: ${r.status} ${JSON.stringify(r.body)}`,
      );
    return r.body;
  };
  return { token: login.body.token, call };
}

// Browsers of their own (each with its own storage) for the other people of a scenario,
// started before the file's tests and closed after them.
export function moreBrowsers(count, viewport) {
  const list = [];
  before(async () => {
    for (let i = 0; i < count; i++)
      list.push(await launchBrowser({ viewport }));
  });
  after(async () => {
    for (const b of list) await b.close();
  });
  return list;
}

// Opens a project from the sidebar and waits for its header.
export async function openBoard(page, name) {
  await sidebarRow(page, name).click();
  await page.locator(".ph-name", { hasText: name }).waitFor();
}

// A table row by its item's whole name.
export const rowNamed = (page, name) =>
  page.locator(".vt-row", {
    has: page.locator(".vt-itemname", { hasText: new RegExp(`^${name}$`) }),
  });

// The program's default project made on the team server by `owner` over HTTP, with `items` in
// its first group: its id, its status column and a call of the API as the owner.
export async function sharedProject(address, owner, name, items) {
  const { call } = await teamSession(address, owner, {
    fingerprint: "dev-seeding-script-000000000",
    name: "Seeding script",
  });
  const made = await call("POST", "/api/boards", {
    name,
    seed: true,
    visibility: "company",
  });
  const board = await call("GET", `/api/boards/${made.id}`);
  const group = board.groups.slice().sort((x, y) => x.pos - y.pos)[0];
  for (const item of items)
    await call("POST", `/api/boards/${made.id}/items`, {
      name: item,
      group_id: group.id,
    });
  return {
    id: made.id,
    status: board.columns.find((c) => c.type === "status").id,
    call,
  };
}

// The team administration page, opened from the shell.
export async function openAdmin(page) {
  await setView(page, "teamadmin");
  await heading(page, "Team administration").waitFor();
}
