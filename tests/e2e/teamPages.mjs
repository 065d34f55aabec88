// What the browser tests of the team pages share: exact locators, a tab whose storage starts
// empty, and signing in through the gate.
import { ready } from "./support.mjs";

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
