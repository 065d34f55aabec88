// The scene serverReplies.test.ts plays on a real team server: every route the client calls,
// each reply kept under a name, with something in every list the client reads.
import { createHmac } from 'node:crypto';
import type { TeamServer } from './servers';

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- replies are read field by field
type Any = any;

export interface Kept {
  route: string;
  reply: unknown;
}

/** The server's clock while the scene plays: fixed, and moved on by a second per request, so
 *  that times and orders come out the same on every run. */
export const SCENE_START_MS = Date.UTC(2031, 0, 6, 9, 0, 0);

const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
const DEVICE = {
  device_fingerprint: 'replies-test',
  device_name: 'Replies test',
  os: 'linux',
  app_version: '1.5.0',
};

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

/** Plays the scene and answers the replies kept, in the order they came. */
export async function playScene(team: TeamServer): Promise<Map<string, Kept>> {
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

  // A server that was never set up.
  await team.control('POST', '/__test/reset', { fixture: 'empty' });
  await team.control('POST', '/__test/clock', { now_ms: SCENE_START_MS });
  await record('server-info', 'GET /api/server-info', '', '/api/server-info');
  await record('setup-status', 'GET /api/setup/status', '', '/api/setup/status');
  await record('setup', 'POST /api/setup', '', '/api/setup', {
    admin_name: 'First Owner',
    admin_email: 'first@example.test',
    admin_password: 'a long first password',
    company_name: 'Roofers',
    remember: false,
    ...DEVICE,
  });
  await record('health', 'GET /api/health', '', '/api/health');

  // The team the rest of the scene plays in.
  await team.control('POST', '/__test/reset', { fixture: 'empty' });
  await team.control('POST', '/__test/clock', { now_ms: SCENE_START_MS });
  await team.control('POST', '/__test/team', {
    name: 'Test Team',
    signup_mode: 'closed',
    mail: true,
  });
  // One at a time, a second apart, so that they are listed in this order.
  const made: { id: string; email: string; password: string; role: string }[] = [];
  for (const role of ['owner', 'admin', 'editor', 'viewer']) {
    await tick();
    const name = role[0].toUpperCase() + role.slice(1) + ' User';
    const r = (await team.control('POST', '/__test/users', {
      users: [{ email: role + '@example.test', name, role }],
    })) as { users: typeof made };
    made.push(...r.users);
  }
  const [owner, admin, editor, viewer] = made;
  const login = await record('login', 'POST /api/auth/login', '', '/api/auth/login', {
    email: owner.email,
    password: owner.password,
    remember: false,
    ...DEVICE,
  });
  const O = login.token as string;
  const A = await signIn(admin.email, admin.password);
  const E = await signIn(editor.email, editor.password);
  const V = await signIn(viewer.email, viewer.password);
  await record('me', 'GET /api/auth/me', E, '/api/auth/me');
  await record('stream-ticket', 'POST /api/streams/ticket', E, '/api/streams/ticket', {});
  await record('prefs-save', 'POST /api/me/prefs', E, '/api/me/prefs', {
    key: 'velora.theme',
    value: 'dark',
  });
  await record('prefs', 'GET /api/me/prefs', E, '/api/me/prefs');
  await record('wipe-check', 'POST /api/device/wipe-check', '', '/api/device/wipe-check', {
    device_fingerprint: DEVICE.device_fingerprint,
  });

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
  const seq = Number((bundle.board as Any)?.seq ?? bundle.seq ?? 0);
  await call(O, 'POST', `/api/boards/${b}/members`, { user_id: admin.id, role: 'editor' });
  await record(
    'board-changes',
    'GET /api/boards/{b}/changes',
    E,
    `/api/boards/${b}/changes?since=${seq}`,
  );
  await record(
    'board-members-remove',
    'DELETE /api/boards/{b}/members/{u}',
    O,
    `/api/boards/${b}/members/${admin.id}`,
  );
  await record('board-save', 'PATCH /api/boards/{b}', O, `/api/boards/${b}`, {
    visibility: 'company',
  });
  const group = (bundle.groups as Any[])[0].id as string;
  const item = await call(E, 'POST', `/api/boards/${b}/items`, { name: 'Slates', group_id: group });
  await record('board-doc-save', 'PUT /api/boards/{b}/docs/{k}', E, `/api/boards/${b}/docs/risks`, {
    doc: JSON.stringify({ rows: [{ text: 'Rain' }] }),
    base_rev: 0,
  });
  await record('board-doc', 'GET /api/boards/{b}/docs/{k}', E, `/api/boards/${b}/docs/risks`);
  await record('scrum-save', 'PUT /api/scrum/{b}', E, `/api/scrum/${b}`, {
    rev: 0,
    doc: { sprints: [] },
  });
  await record('scrum', 'GET /api/scrum/{b}', E, `/api/scrum/${b}`);
  await record('covers-save', 'POST /api/covers', E, '/api/covers', { id: b, cover: PNG });
  await record('covers', 'GET /api/covers', E, '/api/covers');
  await record('cover-image', 'GET /api/covers/image', E, `/api/covers/image?id=${b}`);
  await record('cover-images', 'GET /api/covers/images', E, `/api/covers/images?ids=${b}`);

  // Workspaces.
  const space = await record('workspaces-create', 'POST /api/workspaces', O, '/api/workspaces', {
    name: 'Site crew',
    visibility: 'private',
  });
  const w = space.id as string;
  await record('workspace-save', 'PATCH /api/workspaces/{w}', O, `/api/workspaces/${w}`, {
    name: 'Site crew A',
  });
  await record(
    'workspace-members-set',
    'POST /api/workspaces/{w}/members',
    O,
    `/api/workspaces/${w}/members`,
    { user_id: editor.id, role: 'editor' },
  );
  await call(O, 'POST', `/api/workspaces/${w}/members`, { user_id: viewer.id, role: 'viewer' });
  await record('workspaces', 'GET /api/workspaces', E, '/api/workspaces');
  await record('workspace', 'GET /api/workspaces/{w}', E, `/api/workspaces/${w}`);
  await record(
    'workspace-members',
    'GET /api/workspaces/{w}/members',
    E,
    `/api/workspaces/${w}/members`,
  );
  await record(
    'workspace-members-remove',
    'DELETE /api/workspaces/{w}/members/{u}',
    O,
    `/api/workspaces/${w}/members/${viewer.id}`,
  );
  await record(
    'admin-workspace-owner',
    'POST /api/admin/workspaces/{w}/owner',
    O,
    `/api/admin/workspaces/${w}/owner`,
    { user_id: admin.id },
  );
  const spare = await call(O, 'POST', '/api/workspaces', { name: 'Spare', visibility: 'private' });
  await record('workspace-delete', 'DELETE /api/workspaces/{w}', O, `/api/workspaces/${spare.id}`);
  await record(
    'admin-workspace-delete',
    'DELETE /api/admin/workspaces/{w}',
    O,
    `/api/admin/workspaces/${w}`,
  );

  // Connections, tasks, announcements.
  await record('connections-ask', 'POST /api/nexa/connections', O, '/api/nexa/connections', {
    user_id: editor.id,
  });
  await record(
    'connections-respond',
    'POST /api/nexa/connections/respond',
    E,
    '/api/nexa/connections/respond',
    { user_id: owner.id, action: 'accept' },
  );
  await record('nexa-people', 'GET /api/nexa/people', O, '/api/nexa/people');
  await record('people', 'GET /api/people', E, '/api/people');
  const task = await record('tasks-save', 'POST /api/tasks', O, '/api/tasks', {
    title: 'Order slates',
    assignee_id: editor.id,
    board_id: b,
    priority: 'high',
  });
  await record('tasks', 'GET /api/tasks', E, '/api/tasks');
  const t = (task.id ?? task.task?.id) as string;
  await record('task-updates-add', 'POST /api/tasks/{t}/updates', E, `/api/tasks/${t}/updates`, {
    body: 'Ordered from the yard',
    mentions: [],
  });
  await record('task-updates', 'GET /api/tasks/{t}/updates', O, `/api/tasks/${t}/updates`);
  const ann = await record(
    'announcements-save',
    'POST /api/announcements',
    O,
    '/api/announcements',
    {
      title: 'Site closed Friday',
      body: 'Rain.',
    },
  );
  await record('announcements', 'GET /api/announcements', E, '/api/announcements');
  const a = (ann.id ?? ann.announcement?.id) as string;
  await record(
    'announcement-read',
    'POST /api/announcements/{a}/read',
    E,
    `/api/announcements/${a}/read`,
    { read: true },
  );
  await record(
    'announcement-ack',
    'POST /api/announcements/{a}/ack',
    E,
    `/api/announcements/${a}/ack`,
    {},
  );
  await record(
    'announcement-delete',
    'DELETE /api/announcements/{a}',
    O,
    `/api/announcements/${a}`,
  );

  // The forum.
  const thread = await record(
    'forum-threads-create',
    'POST /api/nexa/threads',
    O,
    '/api/nexa/threads',
    {
      title: 'Ladders',
      body: 'Who has the long one?',
      category: 'general',
      poll: { multi: false, options: ['Me', 'Not me'] },
    },
  );
  const th = thread.id as string;
  await record(
    'forum-reply',
    'POST /api/nexa/threads/{t}/posts',
    E,
    `/api/nexa/threads/${th}/posts`,
    {
      body: 'In the van',
    },
  );
  await record('forum-threads', 'GET /api/nexa/threads', E, '/api/nexa/threads?sort=top');
  const open = await record(
    'forum-thread',
    'GET /api/nexa/threads/{t}',
    E,
    `/api/nexa/threads/${th}`,
  );
  const post = ((open.posts ?? open.thread?.posts ?? []) as Any[])[0];
  const option = ((open.poll ?? open.thread?.poll)?.options ?? [])[0];
  await record(
    'forum-poll-vote',
    'POST /api/nexa/threads/{t}/poll',
    E,
    `/api/nexa/threads/${th}/poll`,
    {
      option_ids: [option.id],
    },
  );
  await record('forum-vote', 'POST /api/nexa/vote', E, '/api/nexa/vote', {
    kind: 'thread',
    id: th,
    value: 1,
  });
  await record('forum-reply-save', 'PATCH /api/nexa/posts/{p}', E, `/api/nexa/posts/${post.id}`, {
    body: 'In the blue van',
  });
  await record('forum-thread-save', 'PATCH /api/nexa/threads/{t}', O, `/api/nexa/threads/${th}`, {
    title: 'Ladders?',
    body: 'Who has the long one now?',
  });
  await record(
    'forum-moderate',
    'PATCH /api/nexa/threads/{t}/moderate',
    O,
    `/api/nexa/threads/${th}/moderate`,
    { pinned: true },
  );
  await record('forum-admins-set', 'POST /api/nexa/forum-admins', O, '/api/nexa/forum-admins', {
    user_id: editor.id,
    allowed: true,
  });
  await record('forum-admins', 'GET /api/nexa/forum-admins', O, '/api/nexa/forum-admins');
  await record('forum-reply-delete', 'DELETE /api/nexa/posts/{p}', E, `/api/nexa/posts/${post.id}`);
  const other = await call(O, 'POST', '/api/nexa/threads', {
    title: 'Spare',
    body: 'To go',
    category: 'general',
  });
  await record(
    'forum-thread-delete',
    'DELETE /api/nexa/threads/{t}',
    O,
    `/api/nexa/threads/${other.id}`,
  );

  // Jobs.
  const fields = {
    title: 'Roofer',
    location: 'Leeds',
    contract: 'Full time',
    salary: '£30,000',
    summary: 'Slates and lead',
    responsibilities: 'Roofs',
    qualifications: 'Head for heights',
    closing_date: '2031-03-01',
  };
  const job = await record('jobs-create', 'POST /api/nexa/jobs', O, '/api/nexa/jobs', fields);
  const j = job.id as string;
  await record('job-save', 'PUT /api/nexa/jobs/{j}', O, `/api/nexa/jobs/${j}`, {
    ...fields,
    salary: '£32,000',
  });
  await record('job-apply', 'POST /api/nexa/jobs/{j}/apply', E, `/api/nexa/jobs/${j}/apply`, {
    about: 'Ten years on roofs',
    experience: 'Slate and tile',
    cv: { name: 'cv.pdf', data: Buffer.from('%PDF-1.4 cv').toString('base64') },
  });
  await record('jobs', 'GET /api/nexa/jobs', E, '/api/nexa/jobs');
  await record('job', 'GET /api/nexa/jobs/{j}', E, `/api/nexa/jobs/${j}`);
  await record(
    'job-applications',
    'GET /api/nexa/jobs/{j}/applications',
    O,
    `/api/nexa/jobs/${j}/applications`,
  );
  await record('job-withdraw', 'DELETE /api/nexa/jobs/{j}/apply', E, `/api/nexa/jobs/${j}/apply`);
  await record('job-delete', 'DELETE /api/nexa/jobs/{j}', O, `/api/nexa/jobs/${j}`);

  await record('nexa-summary', 'GET /api/nexa/summary', E, '/api/nexa/summary');
  await record('nexa-shared', 'GET /api/nexa/shared/{u}', O, `/api/nexa/shared/${editor.id}`);
  await record('task-complete', 'POST /api/tasks/{t}/complete', E, `/api/tasks/${t}/complete`, {
    done: true,
  });
  const gone = await call(O, 'POST', '/api/tasks', { title: 'Spare', assignee_id: owner.id });
  await record('task-delete', 'DELETE /api/tasks/{t}', O, `/api/tasks/${gone.id ?? gone.task?.id}`);

  // Chat: one mention read, one not yet.
  const channel = await record(
    'chat-channels-create',
    'POST /api/chat/channels',
    O,
    '/api/chat/channels',
    {
      name: 'site',
      kind: 'channel',
      members: [editor.id],
    },
  );
  const c = channel.id as string;
  const say = (body: string) =>
    call(E, 'POST', `/api/chat/channels/${c}/messages`, { body, mentions: [owner.id] });
  await say('@Owner User the scaffold is up');
  await record(
    'chat-mentions-read',
    'POST /api/chat/mentions/read',
    O,
    '/api/chat/mentions/read',
    {},
  );
  const sent = await record(
    'chat-send',
    'POST /api/chat/channels/{c}/messages',
    E,
    `/api/chat/channels/${c}/messages`,
    { body: '@Owner User and the slates came', mentions: [owner.id] },
  );
  await record('chat-mentions', 'GET /api/chat/mentions', O, '/api/chat/mentions');
  const m = sent.id as string;
  await record(
    'chat-react',
    'POST /api/chat/messages/{m}/reactions',
    O,
    `/api/chat/messages/${m}/reactions`,
    {
      emoji: '👍',
      off: false,
    },
  );
  await record('chat-message-edit', 'PATCH /api/chat/messages/{m}', E, `/api/chat/messages/${m}`, {
    body: '@Owner User and the slates came today',
  });
  await call(O, 'POST', `/api/chat/channels/${c}/messages`, {
    body: 'See the item',
    reply_to: m,
    link: { board_id: b, item_id: item.id },
  });
  const oops = await call(E, 'POST', `/api/chat/channels/${c}/messages`, { body: 'oops' });
  await record(
    'chat-message-delete',
    'DELETE /api/chat/messages/{m}',
    E,
    `/api/chat/messages/${oops.id}`,
  );
  await record(
    'chat-members-add',
    'POST /api/chat/channels/{c}/members',
    O,
    `/api/chat/channels/${c}/members`,
    {
      members: [viewer.id],
      history: 'all',
    },
  );
  await record(
    'chat-members',
    'GET /api/chat/channels/{c}/members',
    O,
    `/api/chat/channels/${c}/members`,
  );
  const listed = await record(
    'chat-messages',
    'GET /api/chat/channels/{c}/messages',
    O,
    `/api/chat/channels/${c}/messages?limit=60`,
  );
  const last = (listed.messages as Any[]).at(-1);
  await record('chat-read', 'POST /api/chat/channels/{c}/read', O, `/api/chat/channels/${c}/read`, {
    seq: last.seq,
  });
  await record(
    'chat-typing',
    'POST /api/chat/channels/{c}/typing',
    O,
    `/api/chat/channels/${c}/typing`,
    {},
  );
  // A channel the owner is not in, which they may find and join.
  const yard = await call(A, 'POST', '/api/chat/channels', {
    name: 'yard',
    kind: 'channel',
    members: [],
  });
  await record(
    'chat-join',
    'POST /api/chat/channels/{c}/join',
    E,
    `/api/chat/channels/${yard.id}/join`,
    {},
  );
  await record('chat-dm', 'POST /api/chat/dm', O, '/api/chat/dm', { user_id: editor.id });
  await record('chat-presence', 'POST /api/chat/presence', E, '/api/chat/presence', {
    status: 'online',
  });
  await record('chat-channels', 'GET /api/chat/channels', O, '/api/chat/channels');
  await record('chat-directory', 'GET /api/chat/directory', O, '/api/chat/directory');
  await record('links-boards', 'GET /api/links/boards', E, '/api/links/boards?q=Roof');
  await record('links-items', 'GET /api/links/items', E, `/api/links/items?board_id=${b}&q=Sl`);
  await record(
    'links-resolve',
    'GET /api/links/resolve',
    E,
    `/api/links/resolve?board_id=${b}&item_id=${item.id}`,
  );

  // Item comments that mention someone.
  const comment = await record(
    'comments-add',
    'POST /api/items/{i}/comments',
    O,
    `/api/items/${item.id}/comments`,
    {
      body: '@Editor User check the ridge',
      mentions: [editor.id],
    },
  );
  await record(
    'comments',
    'GET /api/items/{i}/comments',
    E,
    `/api/items/${item.id}/comments?open_only=false`,
  );
  await record(
    'comment-counts',
    'GET /api/boards/{b}/comment-counts',
    E,
    `/api/boards/${b}/comment-counts`,
  );
  await record('comment-mentions', 'GET /api/comments/mentions', E, '/api/comments/mentions');
  await record('notifications', 'GET /api/notifications', E, '/api/notifications');
  const cm = (comment.id ?? comment.comment?.id) as string;
  await record('comment-edit', 'PATCH /api/comments/{c}', O, `/api/comments/${cm}`, {
    body: '@Editor User check the ridge tiles',
  });
  await record(
    'comment-resolve',
    'POST /api/comments/{c}/resolve',
    E,
    `/api/comments/${cm}/resolve`,
    {
      resolved: true,
    },
  );
  await record(
    'comment-mentions-read',
    'POST /api/comments/mentions/read',
    E,
    '/api/comments/mentions/read',
    {},
  );
  const spareComment = await call(O, 'POST', `/api/items/${item.id}/comments`, { body: 'spare' });
  await record(
    'comment-delete',
    'DELETE /api/comments/{c}',
    O,
    `/api/comments/${spareComment.id ?? spareComment.comment?.id}`,
  );
  const bell = await call(E, 'GET', '/api/notifications');
  await record(
    'notification-read',
    'POST /api/notifications/{n}/read',
    E,
    `/api/notifications/${(bell.items as Any[])[0].id}/read`,
    {},
  );
  await record(
    'notifications-read',
    'POST /api/notifications/read',
    E,
    '/api/notifications/read',
    {},
  );
  await record(
    'notifications-clear',
    'POST /api/notifications/clear',
    E,
    '/api/notifications/clear',
    {},
  );

  // A desktop's check-out of the project, and an administrator's release of it.
  const out = await record(
    'board-checkout',
    'POST /api/boards/{b}/checkout',
    E,
    `/api/boards/${b}/checkout`,
    {
      purpose: 'Site visit',
      device: 'Laptop',
    },
  );
  await record('board-checkouts', 'GET /api/boards/{b}/checkouts', O, `/api/boards/${b}/checkouts`);
  await record(
    'checkout-release',
    'POST /api/checkouts/{k}/force-release',
    O,
    `/api/checkouts/${out.id ?? out.checkout?.id}/force-release`,
    { reason: 'Laptop lost' },
  );

  // Asking for more access to a project one only views.
  const budget = await call(O, 'POST', '/api/boards', { name: 'Budget', visibility: 'private' });
  await call(O, 'POST', `/api/boards/${budget.id}/members`, { user_id: editor.id, role: 'viewer' });
  const asked = await record(
    'access-request-create',
    'POST /api/boards/{b}/access-requests',
    E,
    `/api/boards/${budget.id}/access-requests`,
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
    {
      grant: true,
    },
  );

  // The company and its administration.
  await record('company', 'GET /api/company', O, '/api/company');
  await record('company-save', 'PATCH /api/company', O, '/api/company', {
    signup_mode: 'approval',
  });
  await record('join-info', 'GET /api/join/info', '', '/api/join/info');
  const joined = await record('join-signup', 'POST /api/join/signup', '', '/api/join/signup', {
    name: 'New Roofer',
    email: 'new@example.test',
    password: 'a long new password',
    remember: false,
    ...DEVICE,
  });
  void joined;
  await call('', 'POST', '/api/join/signup', {
    name: 'Not Wanted',
    email: 'no@example.test',
    password: 'a long other password',
    remember: false,
    ...DEVICE,
  });
  const everyone = await record('users', 'GET /api/users', O, '/api/users');
  const user = (email: string) => (everyone.users as Any[]).find((u) => u.email === email);
  await record(
    'user-approve',
    'POST /api/users/{u}/approve',
    O,
    `/api/users/${user('new@example.test').id}/approve`,
    {
      role: 'editor',
    },
  );
  await record(
    'user-reject',
    'POST /api/users/{u}/reject',
    O,
    `/api/users/${user('no@example.test').id}/reject`,
    {},
  );
  const added = await record('users-add', 'POST /api/users', O, '/api/users', {
    name: 'Added Person',
    email: 'added@example.test',
    password: 'a long added password',
    role: 'editor',
  });
  const addedId = (added.id ?? added.user?.id) as string;
  await record('user-save', 'PATCH /api/users/{u}', O, `/api/users/${addedId}`, { role: 'viewer' });
  await record(
    'user-reset-password',
    'POST /api/users/{u}/reset-password',
    O,
    `/api/users/${addedId}/reset-password`,
    {
      new_password: 'a fresh added password',
    },
  );
  // Their first sign-in asks for a password of their own.
  const first = await call('', 'POST', '/api/auth/login', {
    email: 'added@example.test',
    password: 'a fresh added password',
    ...DEVICE,
  });
  kept.set('login-password-change', { route: 'POST /api/auth/login', reply: first });
  await record(
    'password-forced',
    'POST /api/auth/password/forced',
    '',
    '/api/auth/password/forced',
    {
      challenge: first.challenge,
      new_password: 'my own added password',
    },
  );
  await record(
    'user-export',
    'GET /api/admin/users/{u}/export',
    O,
    `/api/admin/users/${addedId}/export`,
  );
  await record(
    'user-remove',
    'POST /api/admin/users/{u}/remove',
    O,
    `/api/admin/users/${addedId}/remove`,
    {
      ban_email: true,
      reason: null,
    },
  );
  await record('users-report', 'GET /api/admin/users/report', O, '/api/admin/users/report');
  await record('banned-emails', 'GET /api/admin/banned-emails', O, '/api/admin/banned-emails');
  await record(
    'banned-emails-remove',
    'DELETE /api/admin/banned-emails/{e}',
    O,
    `/api/admin/banned-emails/${encodeURIComponent('added@example.test')}`,
  );
  const policy = await record('policy', 'GET /api/policy', E, '/api/policy');
  void policy;
  await record('policy-save', 'PATCH /api/admin/policy', O, '/api/admin/policy', {
    backup_reminder_days: 14,
  });
  await record('branding-save', 'PUT /api/admin/branding', O, '/api/admin/branding', { icon: PNG });
  await record('branding', 'GET /api/branding', E, '/api/branding');
  await record('delivery-save', 'PUT /api/admin/delivery', O, '/api/admin/delivery', {
    smtp_host: 'mail.example.test',
    smtp_port: 587,
    smtp_security: 'starttls',
    smtp_user: 'mailer',
    smtp_from: 'roofers@example.test',
    smtp_pass: 'the mail password',
  });
  await record('delivery', 'GET /api/admin/delivery', O, '/api/admin/delivery');
  await record('delivery-test', 'POST /api/admin/delivery/test', O, '/api/admin/delivery/test', {
    method: 'email',
    destination: '',
  });
  await call(O, 'PUT', '/api/admin/delivery', { clear_email: true });
  await record('admin-content', 'GET /api/admin/content', O, '/api/admin/content');
  await record('admin-audit', 'GET /api/admin/audit', O, '/api/admin/audit');
  await record(
    'admin-board-transfer',
    'POST /api/admin/boards/{b}/transfer',
    O,
    `/api/admin/boards/${budget.id}/transfer`,
    {
      user_id: admin.id,
    },
  );
  await record(
    'admin-board-delete',
    'DELETE /api/admin/boards/{b}',
    O,
    `/api/admin/boards/${budget.id}`,
  );
  await record('backups-run', 'POST /api/admin/backups/run', O, '/api/admin/backups/run', {});
  await record('backups', 'GET /api/admin/backups', O, '/api/admin/backups');
  const laptop = { ...DEVICE, device_fingerprint: 'old-laptop', device_name: 'Old laptop' };
  await signIn(viewer.email, viewer.password, laptop);
  const devices = await record('devices', 'GET /api/devices', O, '/api/devices');
  const device = ((devices.devices ?? devices) as Any[]).find((d) =>
    JSON.stringify(d).includes('Old laptop'),
  );
  await record('device-save', 'PATCH /api/devices/{d}', O, `/api/devices/${device.id}`, {
    device_name: 'Site laptop',
  });
  await record(
    'device-wipe',
    'POST /api/devices/{d}/wipe',
    O,
    `/api/devices/${device.id}/wipe`,
    {},
  );
  await record(
    'device-revoke',
    'POST /api/devices/{d}/revoke',
    O,
    `/api/devices/${device.id}/revoke`,
    {},
  );

  // The account: its details, password and sessions, and a forgotten password.
  const V2 = await signIn(viewer.email, viewer.password);
  void V2;
  await record('account-save', 'PATCH /api/account', V, '/api/account', { job_title: 'Surveyor' });
  await record('account-sessions', 'GET /api/account/sessions', V, '/api/account/sessions');
  await record(
    'account-sessions-revoke',
    'POST /api/account/sessions/revoke-others',
    V,
    '/api/account/sessions/revoke-others',
    {},
  );
  await record('account-password', 'POST /api/account/password', V, '/api/account/password', {
    current_password: viewer.password,
    new_password: 'a new viewer password',
    sign_out_other_devices: false,
  });
  await record(
    'password-forgot',
    'POST /api/auth/password/forgot',
    '',
    '/api/auth/password/forgot',
    {
      email: viewer.email,
    },
  );
  await record('password-reset', 'POST /api/auth/password/reset', '', '/api/auth/password/reset', {
    email: viewer.email,
    code: await mailedCode(),
    new_password: 'a reset viewer password',
  });

  // Sign-in security: turning two-factor sign-in on, signing in with it, and off again.
  await record('mfa-status', 'GET /api/auth/mfa/status', E, '/api/auth/mfa/status');
  await record('mfa-methods', 'GET /api/auth/mfa/methods', '', '/api/auth/mfa/methods');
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
  const secret = enrol.secret as string;
  await record(
    'mfa-enrol-confirm',
    'POST /api/auth/mfa/enrol/confirm',
    E,
    '/api/auth/mfa/enrol/confirm',
    {
      challenge: begun.challenge,
      code: totp(secret, await nowSeconds()),
    },
  );
  await record('mfa-status-on', 'GET /api/auth/mfa/status', E, '/api/auth/mfa/status');
  const step = await call('', 'POST', '/api/auth/login', {
    email: editor.email,
    password: editor.password,
    ...DEVICE,
  });
  kept.set('login-second-step', { route: 'POST /api/auth/login', reply: step });
  const verified = await record(
    'mfa-verify',
    'POST /api/auth/mfa/verify',
    '',
    '/api/auth/mfa/verify',
    {
      challenge: step.challenge,
      code: await freshCode(secret),
    },
  );
  const E2 = verified.token as string;
  await record('mfa-recovery', 'POST /api/auth/mfa/recovery', E2, '/api/auth/mfa/recovery', {
    code: await freshCode(secret),
  });
  await record('mfa-disable', 'POST /api/auth/mfa/disable', E2, '/api/auth/mfa/disable', {
    code: await freshCode(secret),
  });
  await record('logout', 'POST /api/auth/logout', E2, '/api/auth/logout', {});
  return kept;
}
