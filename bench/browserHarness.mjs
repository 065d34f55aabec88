// What the browser benchmarks against a velora-team-server share: the servers and browsers they
// start (stopped again, last first, by `stop`), a sign-in, the team server's API and the stored
// session a page starts from.
import {
  launchBrowser,
  startServe,
  startTeamServer,
} from "../tests/e2e/support.mjs";

export function benchHarness() {
  const stops = [];
  return {
    async teamServer() {
      const team = await startTeamServer();
      stops.push(() => team.stop());
      return team;
    },
    async serve(team) {
      const serve = await startServe({ teamServer: team.address });
      stops.push(() => serve.stop());
      return serve;
    },
    async browser() {
      const browser = await launchBrowser({
        viewport: { width: 1400, height: 900 },
      });
      stops.push(() => browser.close());
      return browser;
    },
    async stop() {
      while (stops.length) await stops.pop()();
    },
  };
}

// A call on the team server's API with the user's token; a refusal stops the benchmark.
export async function teamApi(team, token, method, path, body) {
  const res = await fetch(team.address + path, {
    method,
    headers: {
      "Content-Type": "application/json",
      Authorization: "Bearer " + token,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
  return JSON.parse(text);
}

// The session (token and user) of one of the users a reset made.
export async function signIn(team, person) {
  const res = await fetch(`${team.address}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      email: person.email,
      password: person.password,
      remember: true,
    }),
  });
  const session = await res.json();
  if (!session.token)
    throw new Error(`sign-in failed: ${JSON.stringify(session)}`);
  return session;
}

// Runs in the page before its scripts: the session a sign-in left, set once per tab so that a
// reload keeps what the app stored since.
export function storeSession([token, user]) {
  if (sessionStorage.getItem("bench-session")) return;
  localStorage.clear();
  localStorage.setItem("velora.server.token", token);
  localStorage.setItem("velora.server.user", user);
  sessionStorage.setItem("bench-session", "1");
}
