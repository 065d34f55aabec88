// How serverReplies.test.ts plays its scene on a real team server: requests on the server's own
// clock, each reply kept under a name, the event streams read as the client opens them.
import { createHmac } from 'node:crypto';
import type { TeamServer } from './servers';

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- replies are read field by field
export type Any = any;

export interface Kept {
  route: string;
  reply: unknown;
}

/** The server's clock while the scene plays: fixed, and moved on by a second per request, so
 *  that times and orders come out the same on every run. */
export const SCENE_START_MS = Date.UTC(2031, 0, 6, 9, 0, 0);

export const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
export const DEVICE = {
  device_fingerprint: 'replies-test',
  device_name: 'Replies test',
  os: 'linux',
  app_version: '1.5.0',
};

// The authenticator's code of a base32 key at a time in seconds.
export function totp(secret: string, seconds: number): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const ch of secret.replace(/[\s=]/g, '').toUpperCase()) {
    bits += alphabet.indexOf(ch).toString(2).padStart(5, '0');
  }
  const key = Buffer.from(bits.match(/.{8}/g)!.map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(seconds / 30)));
  const mac = createHmac('sha1', key).update(counter).digest();
  const at = mac[mac.length - 1] & 15;
  return String((mac.readUInt32BE(at) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}

export type Recorder = ReturnType<typeof makeRecorder>;

/** The scene's means of calling the server and keeping its replies. */
export function makeRecorder(team: TeamServer) {
  const kept = new Map<string, Kept>();
  const tick = (ms = 1000) => team.control('POST', '/__test/clock', { advance_ms: ms });

  async function call(token: string, method: string, path: string, body?: unknown): Promise<Any> {
    await tick();
    const headers: Record<string, string> = {};
    if (token) headers.Authorization = 'Bearer ' + token;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const res = await fetch(team.address + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }
  /** Calls the route and keeps its reply under the name. */
  async function record(
    name: string,
    route: string,
    token: string,
    path: string,
    body?: unknown,
  ): Promise<Any> {
    const reply = await call(token, route.split(' ')[0], path, body);
    if (kept.has(name)) throw new Error(`${name} is kept twice`);
    kept.set(name, { route, reply });
    return reply;
  }
  /** Opens the event stream as the client does (with a ticket), makes something happen, and
   *  keeps the first event `wanted` picks, as its name and data. */
  async function recordEvent(
    name: string,
    route: string,
    token: string,
    path: string,
    happen: () => Promise<unknown>,
    wanted: (event: string, data: Any) => boolean,
  ): Promise<void> {
    const { ticket } = await call(token, 'POST', '/api/streams/ticket', {});
    const stop = new AbortController();
    const res = await fetch(`${team.address}${path}?ticket=${encodeURIComponent(ticket)}`, {
      signal: stop.signal,
    });
    if (!res.ok) throw new Error(`GET ${path}: ${res.status}`);
    const reader = res.body!.getReader();
    const decoder = new TextDecoder();
    let text = '';
    let open = false;
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) throw new Error(`${path} ended before its event`);
        text += decoder.decode(value, { stream: true });
        for (let at = text.indexOf('\n\n'); at >= 0; at = text.indexOf('\n\n')) {
          const frame = text.slice(0, at);
          text = text.slice(at + 2);
          // The stream's first bytes say it listens: only then is something made to happen.
          if (!open && frame.startsWith(': open')) {
            open = true;
            await happen();
            continue;
          }
          let event = 'message';
          const data: string[] = [];
          for (const line of frame.split('\n')) {
            if (line.startsWith('event:')) event = line.slice(6).trim();
            else if (line.startsWith('data:')) data.push(line.slice(5).replace(/^ /, ''));
          }
          if (data.length === 0) continue;
          const parsed: Any = JSON.parse(data.join('\n'));
          if (!wanted(event, parsed)) continue;
          kept.set(name, { route, reply: { event, data: parsed } });
          return;
        }
      }
    } finally {
      stop.abort();
    }
  }
  async function signIn(email: string, password: string, device = DEVICE): Promise<string> {
    const r = await call('', 'POST', '/api/auth/login', { email, password, ...device });
    return r.token as string;
  }
  async function nowSeconds(): Promise<number> {
    const { now_ms } = (await team.control('GET', '/__test/clock')) as { now_ms: number };
    return now_ms / 1000;
  }
  /** A code of the authenticator from a step no code was taken from yet. */
  async function freshCode(secret: string): Promise<string> {
    await tick(30_000);
    return totp(secret, await nowSeconds());
  }
  async function mailedCode(): Promise<string> {
    const { messages } = (await team.control('GET', '/__test/outbox')) as { messages: Any[] };
    const text = JSON.stringify(messages[messages.length - 1]);
    return /\b(\d{6})\b/.exec(text)![1];
  }
  return { kept, tick, call, record, recordEvent, signIn, nowSeconds, freshCode, mailedCode };
}

/** What the later parts of the scene work with: the people, their sessions and the project. */
export interface SceneContext {
  rec: Recorder;
  team: TeamServer;
  owner: SceneUser;
  admin: SceneUser;
  editor: SceneUser;
  viewer: SceneUser;
  O: string;
  A: string;
  E: string;
  V: string;
  b: string;
  item: Any;
  t: string;
}

export interface SceneUser {
  id: string;
  email: string;
  password: string;
  role: string;
}
