// Drives a real team server through the routes the client reads and holds each reply's shape
// (keys and kinds of values) to the one recorded in tests/replies/, which the client's own tests
// answer with. A field the server adds, drops or retypes fails here until the recording is made
// again (VELORA_RECORD_REPLIES=1) and the client's tests pass against it.
import { createHmac } from 'node:crypto';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { REPLIES_DIR, recordedNames, recordedReply } from './replies';
import { shapeDifferences, shapeOf } from './replyShape';
import { startTeamServer, teamServerBin, type TeamServer } from './servers';

type Obj = Record<string, unknown>;
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- replies are read field by field
type Any = any;

const RECORD = process.env.VELORA_RECORD_REPLIES === '1';
const missing = existsSync(teamServerBin) ? '' : 'velora-team-server is not built';

let team: TeamServer;
const replies = new Map<string, { route: string; reply: unknown }>();

async function call(token: string, method: string, path: string, body?: unknown): Promise<Any> {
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
  const method = route.split(' ')[0];
  const reply = await call(token, method, path, body);
  replies.set(name, { route, reply });
  return reply;
}

// The authenticator's code of a base32 key at a time in seconds.
function totp(secret: string, seconds: number): string {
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

// The client's own sessions, and a scene with something in every list it reads.
async function playScene(): Promise<void> {
  const { users } = (await team.control('POST', '/__test/reset', { fixture: 'team' })) as {
    users: { id: string; email: string; password: string; role: string }[];
  };
  const who = (role: string) => users.find((u) => u.role === role)!;
  const [owner, editor, viewer] = [who('owner'), who('editor'), who('viewer')];
  const O = await team.signIn(owner.email, owner.password);
  const E = await team.signIn(editor.email, editor.password);
  await team.signIn(viewer.email, viewer.password);

  // Projects, their people and their details.
  const created = await record('boards-create', 'POST /api/boards', O, '/api/boards', {
    name: 'Roof repair',
    description: 'Fix the roof before winter',
    color: '#E2445C',
    visibility: 'private',
  });
  const b = created.id as string;
  await record('board-members-set', 'POST /api/boards/{b}/members', O, `/api/boards/${b}/members`, {
    user_id: editor.id,
    role: 'editor',
  });
  await call(O, 'POST', `/api/boards/${b}/members`, { user_id: viewer.id, role: 'viewer' });
  await record('boards', 'GET /api/boards', E, '/api/boards');
  await record('board-members', 'GET /api/boards/{b}/members', E, `/api/boards/${b}/members`);
  const bundle = await record('board', 'GET /api/boards/{b}', E, `/api/boards/${b}`);
  const seq = Number((bundle.board as Obj)?.seq ?? bundle.seq ?? 0);
  await call(O, 'POST', `/api/boards/${b}/members`, { user_id: who('admin').id, role: 'editor' });
  await record(
    'board-changes',
    'GET /api/boards/{b}/changes',
    E,
    `/api/boards/${b}/changes?since=${seq}`,
  );
  const group = (bundle.groups as Obj[])[0].id as string;
  const item = await call(E, 'POST', `/api/boards/${b}/items`, { name: 'Slates', group_id: group });

  // Connections, a task between the two, a forum thread.
  await call(O, 'POST', '/api/nexa/connections', { user_id: editor.id });
  await call(E, 'POST', '/api/nexa/connections/respond', { user_id: owner.id, action: 'accept' });
  await record('nexa-people', 'GET /api/nexa/people', O, '/api/nexa/people');
  await record('tasks-save', 'POST /api/tasks', O, '/api/tasks', {
    title: 'Order slates',
    assignee_id: editor.id,
    board_id: b,
    priority: 'high',
  });
  await record('tasks', 'GET /api/tasks', E, '/api/tasks');
  await call(O, 'POST', '/api/nexa/threads', {
    title: 'Ladders',
    body: 'Who has the long one?',
    category: 'general',
  });
  await record('nexa-summary', 'GET /api/nexa/summary', E, '/api/nexa/summary');
  await record('nexa-shared', 'GET /api/nexa/shared/{u}', O, `/api/nexa/shared/${editor.id}`);

  // Chat: one mention read, one not yet.
  const channel = await call(O, 'POST', '/api/chat/channels', {
    name: 'site',
    kind: 'channel',
    members: [editor.id],
  });
  const c = channel.id as string;
  const say = (body: string) =>
    call(E, 'POST', `/api/chat/channels/${c}/messages`, { body, mentions: [owner.id] });
  await say('@Owner User the scaffold is up');
  await call(O, 'POST', '/api/chat/mentions/read', {});
  await say('@Owner User and the slates came');
  await record('chat-mentions', 'GET /api/chat/mentions', O, '/api/chat/mentions');
  await record('chat-channels', 'GET /api/chat/channels', O, '/api/chat/channels');
  await record('chat-directory', 'GET /api/chat/directory', O, '/api/chat/directory');

  // Item comments that mention someone.
  await call(O, 'POST', `/api/items/${item.id}/comments`, {
    body: '@Editor User check the ridge',
    mentions: [editor.id],
  });
  await record('comment-mentions', 'GET /api/comments/mentions', E, '/api/comments/mentions');
  await record('notifications', 'GET /api/notifications', E, '/api/notifications');

  // A desktop's check-out of the project.
  await record('board-checkout', 'POST /api/boards/{b}/checkout', E, `/api/boards/${b}/checkout`, {
    purpose: 'Site visit',
    device: 'Laptop',
  });
  await record('board-checkouts', 'GET /api/boards/{b}/checkouts', O, `/api/boards/${b}/checkouts`);

  // Asking for more access to a project one only views.
  const other = await call(O, 'POST', '/api/boards', { name: 'Budget', visibility: 'private' });
  await call(O, 'POST', `/api/boards/${other.id}/members`, { user_id: editor.id, role: 'viewer' });
  const asked = await record(
    'access-request-create',
    'POST /api/boards/{b}/access-requests',
    E,
    `/api/boards/${other.id}/access-requests`,
    { want_role: 'editor', note: 'I keep the figures' },
  );
  await record('access-requests', 'GET /api/access-requests', O, '/api/access-requests');
  await record(
    'access-requests-mine',
    'GET /api/access-requests/mine',
    E,
    '/api/access-requests/mine',
  );
  await record(
    'access-request-answer',
    'PATCH /api/access-requests/{r}',
    O,
    `/api/access-requests/${asked.id}`,
    { grant: true },
  );

  // Sign-in security, the company and its administration.
  await record('mfa-status', 'GET /api/auth/mfa/status', E, '/api/auth/mfa/status');
  await record('mfa-methods', 'GET /api/auth/mfa/methods', '', '/api/auth/mfa/methods');
  await record('company', 'GET /api/company', O, '/api/company');
  await record('policy', 'GET /api/policy', E, '/api/policy');
  await record('users', 'GET /api/users', O, '/api/users');
  await record('admin-content', 'GET /api/admin/content', O, '/api/admin/content');
  await call(O, 'POST', '/api/announcements', { title: 'Site closed Friday', body: 'Rain.' });
  await record('announcements', 'GET /api/announcements', E, '/api/announcements');

  // Turning two-factor sign-in on from the account page.
  const begun = await record(
    'mfa-enrol-begin',
    'POST /api/auth/mfa/enrol/begin',
    E,
    '/api/auth/mfa/enrol/begin',
    {},
  );
  const enrol = await record(
    'mfa-enrol-start',
    'POST /api/auth/mfa/enrol/start',
    E,
    '/api/auth/mfa/enrol/start',
    {
      challenge: begun.challenge,
      method: 'totp',
      destination: '',
    },
  );
  const now = ((await team.control('GET', '/__test/clock')) as { now_ms: number }).now_ms;
  await record(
    'mfa-enrol-confirm',
    'POST /api/auth/mfa/enrol/confirm',
    E,
    '/api/auth/mfa/enrol/confirm',
    {
      challenge: begun.challenge,
      code: totp(enrol.secret, now / 1000),
    },
  );
  await record('mfa-status-on', 'GET /api/auth/mfa/status', E, '/api/auth/mfa/status');
}

beforeAll(async () => {
  if (missing) return;
  team = await startTeamServer();
  await playScene();
  if (RECORD) {
    mkdirSync(REPLIES_DIR, { recursive: true });
    for (const [name, r] of replies) {
      writeFileSync(join(REPLIES_DIR, name + '.json'), JSON.stringify(r, null, 2) + '\n');
    }
  }
}, 60000);

afterAll(async () => {
  await team?.stop();
});

describe.skipIf(missing !== '')('the replies the client reads', () => {
  it('are each recorded, and each recording is still answered', () => {
    expect([...replies.keys()].sort()).toEqual(recordedNames());
  });

  it.each(recordedNames())('%s keeps its recorded shape', (name) => {
    const recorded = recordedReply(name);
    const now = replies.get(name);
    expect(now?.route).toBe(recorded.route);
    expect(shapeDifferences(shapeOf(recorded.reply), shapeOf(now?.reply))).toEqual([]);
  });
});
