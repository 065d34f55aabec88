// A velora-serve (the program's own backend over loopback) and a velora-team-server with its
// control API, each on a fresh data folder and a free port, for tests that compare the two.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.VELORA_BUILD_DIR ?? join(root, 'build');
export const serveBin = process.env.VELORA_SERVE_BIN ?? join(build, 'velora-serve');
export const teamServerBin =
  process.env.VELORA_TEAM_SERVER_BIN ?? join(build, 'velora-team-server');

/** Why the servers cannot start here ('' when they can). */
export const serversMissing =
  existsSync(serveBin) && existsSync(teamServerBin)
    ? ''
    : 'velora-serve and velora-team-server are not built';

interface Started {
  proc: ChildProcess;
  dir: string;
  first: string;
}

async function start(bin: string, args: (dir: string) => string[]): Promise<Started> {
  const dir = mkdtempSync(join(tmpdir(), 'velora-equal-'));
  const proc = spawn(bin, args(dir), { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr!.on('data', (d) => (stderr += d));
  const first = await new Promise<string>((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`${bin} did not start`)), 20000);
    createInterface({ input: proc.stdout! }).once('line', (line) => {
      clearTimeout(timer);
      ok(line);
    });
    proc.once('exit', (code) => fail(new Error(`${bin} exited (${code}): ${stderr}`)));
  });
  proc.stdout!.resume();
  return { proc, dir, first };
}

async function stop({ proc, dir }: Started): Promise<void> {
  if (proc.exitCode === null && proc.signalCode === null) {
    const exited = new Promise((ok) => proc.once('exit', ok));
    proc.kill('SIGTERM');
    await exited;
  }
  rmSync(dir, { recursive: true, force: true });
}

export interface Serve {
  base: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  stop(): Promise<void>;
}

export async function startServe(): Promise<Serve> {
  const s = await start(serveBin, (dir) => [
    '--data-dir',
    dir,
    '--port',
    '0',
    '--test-hooks',
    '--start-local',
  ]);
  const m = /^velora-serve listening on (http:\/\/127\.0\.0\.1:\d+\/)#token=([0-9a-f]+)$/.exec(
    s.first,
  );
  if (!m) throw new Error(`unexpected first line: ${s.first}`);
  const [, base, token] = m;
  return {
    base,
    // As the page's loopback transport does: the command's answer, or its error text thrown.
    async invoke(cmd, args = {}) {
      const res = await fetch(base + 'ipc/' + encodeURIComponent(cmd), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Velora-Token': token },
        body: JSON.stringify(args),
      });
      const r = (await res.json()) as { ok: boolean; value?: unknown; error?: string };
      if (r.ok) return r.value ?? null;
      throw r.error ?? 'velora-serve did not answer.';
    },
    stop: () => stop(s),
  };
}

export interface TeamServer {
  address: string;
  control(method: string, path: string, body?: unknown): Promise<unknown>;
  /** Signs in as the user and answers the session token. */
  signIn(email: string, password: string): Promise<string>;
  stop(): Promise<void>;
}

export async function startTeamServer(): Promise<TeamServer> {
  const s = await start(teamServerBin, (dir) => [
    '--test-hooks',
    '--port',
    '0',
    '--data-dir',
    join(dir, 'data'),
  ]);
  const m = /^velora-team-server listening on (http:\/\/127\.0\.0\.1:\d+)\/$/.exec(s.first);
  if (!m) throw new Error(`unexpected first line: ${s.first}`);
  const address = m[1];
  async function control(method: string, path: string, body?: unknown) {
    const res = await fetch(address + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }
  return {
    address,
    control,
    async signIn(email, password) {
      const reply = (await control('POST', '/api/auth/login', {
        email,
        password,
        remember: false,
        device_fingerprint: 'equal-test',
        device_name: 'Equal test',
        os: 'linux',
        app_version: '1.5.0',
      })) as { token: string };
      return reply.token;
    },
    stop: () => stop(s),
  };
}
