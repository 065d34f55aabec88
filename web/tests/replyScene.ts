// The scene serverReplies.test.ts plays on a real team server: every route the client calls,
// each reply kept under a name, with something in every list the client reads.
import { makeRecorder, DEVICE, PNG, SCENE_START_MS, type Any, type Kept } from './replyRecorder';
import { playAdministration } from './replySceneAdministration';
import { playTogether } from './replySceneTogether';
import type { TeamServer } from './servers';

export { SCENE_START_MS, type Kept };

/** Plays the scene and answers the replies kept, in the order they came. */
export async function playScene(team: TeamServer): Promise<Map<string, Kept>> {
  const rec = makeRecorder(team);
  const { tick, call, record, signIn } = rec;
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

  const ctx = { rec, team, owner, admin, editor, viewer, O, A, E, V, b, item, t };
  await playTogether(ctx);
  await playAdministration(ctx);
  return rec.kept;
}
