// @vitest-environment jsdom
// The routed commands' own rules: boards completed with the last one read, refusals, slices,
// loops and their failures, the workspace, reminders and files.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mark_unreachable } from '../../reachability';
import { ServerError } from '../../serverError';
import { last_server_board, set_last_server_board } from '../../serverRequest';
import { offline_files } from '../offlineFiles';
import { route_server_command } from '../routeCommand';
import { current_workspace, ensure_workspace } from '../workspace';
import { fake_host, fake_server, fresh_session, raw, remove_host } from './fakeServer';

beforeEach(() => fresh_session());
afterEach(() => {
  remove_host();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const failure = (p: Promise<unknown>) =>
  p.then(
    () => {
      throw new Error('expected a failure');
    },
    (e: unknown) => e as ServerError,
  );

describe('the board a command works on', () => {
  it('set_cell with no board named and none read fails before any request', async () => {
    const server = fake_server();
    const e = await failure(route_server_command('set_cell', { itemId: 'i', columnId: 'c' }));
    expect([e.message, e.status]).toEqual([
      'No board is open, so the change could not be saved.',
      400,
    ]);
    expect(server.sent()).toEqual([]);
  });

  it.each([
    ['set_cell', { itemId: 'i', columnId: 'c', value: 1 }, 'POST', '/cells'],
    ['bulk_set_cell', { itemIds: ['i'], columnId: 'c', value: 1 }, 'POST', '/cells'],
    ['create_group', { title: 'G' }, 'POST', '/groups'],
    ['create_column', { title: 'C' }, 'POST', '/columns'],
    ['create_item', { name: 'I' }, 'POST', '/items'],
    ['recycle_bin', {}, 'GET', '/recycle-bin'],
    ['list_views', {}, 'GET', '/views'],
    ['save_view', { name: 'V' }, 'POST', '/views'],
    ['save_automation', { name: 'R' }, 'POST', '/automations'],
    ['audit_log', {}, 'GET', '/activity?limit=400'],
  ])('%s without a board goes to the board last read', async (cmd, args, method, tail) => {
    set_last_server_board('b/9');
    const server = fake_server();
    await route_server_command(cmd, args);
    expect(server.sent()[0].slice(0, 2)).toEqual([method, '/api/boards/b%2F9' + tail]);
  });

  it('the board a read names becomes the last board', async () => {
    fake_server({ 'GET /api/boards/b2': { board: { id: 'b2' } } });
    await route_server_command('get_board', { board_id: 'b2' });
    expect(last_server_board()).toBe('b2');
  });
});

describe("the caller's arguments", () => {
  it.each([
    ['set_cell', { itemId: 'i', columnId: 'c', value: { a: 1 } }],
    ['update_item', { itemId: 'i', groupId: 'g', name: 'N' }],
    ['update_group', { groupId: 'g', title: 'T' }],
    ['update_column', { columnId: 'c', title: 'T' }],
  ])('%s leaves them as they were', async (cmd, args) => {
    set_last_server_board('b1');
    fake_server();
    const before = structuredClone(args);
    await route_server_command(cmd, args);
    expect(args).toEqual(before);
  });
});

describe('many items at once', () => {
  it('bulk_set_cell of 1,201 items posts 500, 500 and 201 edits one after another', async () => {
    const itemIds = Array.from({ length: 1201 }, (_, i) => 'i' + i);
    let inFlight = 0;
    let most = 0;
    const server = fake_server({
      'POST /api/boards/b1/cells': () => {
        inFlight += 1;
        most = Math.max(most, inFlight);
        setTimeout(() => (inFlight -= 1), 2);
        return { body: { ok: true }, delayMs: 3 };
      },
    });
    const answer = await route_server_command('bulk_set_cell', {
      boardId: 'b1',
      itemIds,
      columnId: 'c',
      value: 'x',
    });
    expect(answer).toBe(1201);
    const bodies = server.sent().map((s) => (s[2] as { edits: { item_id: string }[] }).edits);
    expect(bodies.map((b) => b.length)).toEqual([500, 500, 201]);
    expect(bodies.flat().map((e) => e.item_id)).toEqual(itemIds);
    expect(most).toBe(1);
  });

  it('reorder_items of 20 entries keeps at most 6 in flight, and the first failure rejects', async () => {
    let inFlight = 0;
    let most = 0;
    const server = fake_server();
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        server.calls.push({
          url,
          path: new URL(url).pathname,
          method: init.method!,
          headers: {},
          body: undefined,
        });
        inFlight += 1;
        most = Math.max(most, inFlight);
        await new Promise((r) => setTimeout(r, 2));
        inFlight -= 1;
        const failing = url.endsWith('/i7');
        return new Response(JSON.stringify(failing ? { error: 'Item 7 is gone.' } : { ok: true }), {
          status: failing ? 404 : 200,
        });
      }),
    );
    const updates = Array.from({ length: 20 }, (_, i) => ['i' + i, 'g', i]);
    const e = await failure(route_server_command('reorder_items', { updates }));
    expect(e.message).toBe('Item 7 is gone.');
    expect(most).toBe(6);
    expect(server.calls.length).toBeLessThan(20);

    // The batch's requests already sent end before the next batch counts.
    await vi.waitFor(() => expect(inFlight).toBe(0));
    server.calls.length = 0;
    most = 0;
    await route_server_command('reorder_items', { updates: updates.slice(0, 7) });
    expect(most).toBe(6);
    expect(server.calls).toHaveLength(7);
  });

  it('reorder_items of nothing sends nothing', async () => {
    const server = fake_server();
    await route_server_command('reorder_items', { updates: [] });
    expect(server.sent()).toEqual([]);
  });
});

describe('creating boards', () => {
  it('create_from_template "agile" whose apply fails deletes the new board and shows the first error', async () => {
    const server = fake_server({
      'GET /api/workspaces': { workspaces: [{ id: 'default' }] },
      'POST /api/boards': { id: 'nb' },
      'POST /api/boards/nb/apply-template': raw({
        status: 400,
        body: { error: 'That template does not exist.' },
      }),
      'DELETE /api/boards/nb': raw({ status: 500, body: { error: 'second' } }),
    });
    const e = await failure(
      route_server_command('create_from_template', { template: 'agile', name: 'Sprint' }),
    );
    expect(e.message).toBe('That template does not exist.');
    expect(server.sent().slice(1)).toEqual([
      ['POST', '/api/boards', { workspace_id: 'default', name: 'Sprint', seed: true }],
      ['POST', '/api/boards/nb/apply-template', { template_id: 'builtin:agile', replace: true }],
      ['DELETE', '/api/boards/nb'],
    ]);
  });

  it('create_from_template "waterfall" is the seeded board itself', async () => {
    const server = fake_server({
      'GET /api/workspaces': { workspaces: [{ id: 'default' }] },
      'POST /api/boards': { id: 'nb' },
    });
    expect(await route_server_command('create_from_template', { name: 'W' })).toBe('nb');
    expect(server.sent().map((s) => s[1])).toEqual(['/api/workspaces', '/api/boards']);
  });

  it('ensure_workspace keeps the current workspace while the user is in it, else makes the first current', async () => {
    fake_server({ 'GET /api/workspaces': { workspaces: [{ id: 'w1' }, { id: 'w2' }] } });
    localStorage.setItem('velora.server.workspace', 'w2');
    expect((await ensure_workspace()).id).toBe('w2');
    localStorage.setItem('velora.server.workspace', 'gone');
    expect((await ensure_workspace()).id).toBe('w1');
    expect(current_workspace()).toBe('w1');
  });

  it('ensure_workspace with no workspace refuses', async () => {
    fake_server({ 'GET /api/workspaces': { workspaces: [] } });
    const e = await failure(route_server_command('create_board', { name: 'X' }));
    expect([e.message, e.status]).toEqual([
      'You are not a member of any workspace yet. Ask an administrator to add you to one.',
      403,
    ]);
  });
});

describe('list_boards', () => {
  const boards = [
    { id: 'a', workspace_id: 'w1', archived: 1 },
    { id: 'b', workspace_id: 'w2' },
  ];
  it.each([
    ['no workspace chosen', '', {}, ['a', 'b']],
    ['the current workspace', 'w1', {}, ['a']],
    ['a workspace holding none of them', 'w3', {}, ['a', 'b']],
    ['all, asked for', 'w1', { all: true }, ['a', 'b']],
  ])('%s', async (_name, workspace, args, expected) => {
    if (workspace) localStorage.setItem('velora.server.workspace', workspace);
    fake_server({ 'GET /api/boards': { boards } });
    const listed = (await route_server_command('list_boards', args)) as { id: string }[];
    expect(listed.map((b) => b.id)).toEqual(expected);
  });

  it('keeps an archived board archived', async () => {
    fake_server({ 'GET /api/boards': { boards } });
    const listed = (await route_server_command('list_boards', {})) as { archived: number }[];
    expect(listed.map((b) => b.archived)).toEqual([1, 0]);
  });
});

describe('limits and refusals', () => {
  it.each([
    [5000, 2000],
    [0, 1],
    [-3, 1],
    [12.7, 12],
    [undefined, 400],
    ['x', 400],
  ])('audit_log with limit %j asks for %i', async (limit, asked) => {
    const server = fake_server();
    await route_server_command('audit_log', { boardId: 'b1', limit });
    expect(server.sent()[0][1]).toBe(`/api/boards/b1/activity?limit=${asked}`);
  });

  it.each([
    ['upsert_person', { name: 'New' }, 400, 'In the Company edition, people are user accounts.'],
    ['add_update', { itemId: 'i', body: 'b', files: ['x'] }, 400, 'Attachments on comments'],
    ['open_attachment', { rel: 'docs/a.pdf' }, 404, 'This file was attached on one laptop only'],
    ['keep_file_offline', { rel: 'a.pdf', on: true }, 400, 'Only files stored on the team server'],
    ['not_a_command', {}, undefined, "This feature isn't on the company server yet"],
  ])('%s is refused without a request', async (cmd, args, status, text) => {
    const server = fake_server();
    const e = await failure(route_server_command(cmd, args));
    expect(e.message.startsWith(text)).toBe(true);
    expect((e as ServerError).status).toBe(status);
    expect(server.sent()).toEqual([]);
  });

  it('toggle_automation of a rule the server no longer has', async () => {
    set_last_server_board('b1');
    const server = fake_server({ 'GET /api/boards/b1/automations': { automations: [] } });
    const e = await failure(route_server_command('toggle_automation', { id: 'a9', enabled: 1 }));
    expect([e.message, e.status]).toEqual(['That automation no longer exists on the server.', 404]);
    expect(server.sent()).toEqual([['GET', '/api/boards/b1/automations']]);
  });

  it('a saved rule is remembered, so toggling it needs no read', async () => {
    const server = fake_server({ 'POST /api/boards/b1/automations': { id: 'a5' } });
    await route_server_command('save_automation', { boardId: 'b1', name: 'R', trigger: 't' });
    await route_server_command('toggle_automation', { id: 'a5', enabled: 0 });
    expect(server.sent()[1]).toEqual([
      'PATCH',
      '/api/automations/a5',
      { name: 'R', trigger: 't', conditions: [], actions: [], enabled: false },
    ]);
  });

  it('a server refusal reaches the caller as it came', async () => {
    fake_server({ 'DELETE /api/items/i1': raw({ status: 403, body: { error: 'No.' } }) });
    const e = await failure(route_server_command('delete_item', { itemId: 'i1' }));
    expect(e).toBeInstanceOf(ServerError);
    expect([e.message, e.status]).toEqual(['No.', 403]);
  });
});

describe('notes_due', () => {
  it('moves a claimed monthly reminder of 31 January to the last day of February, same time', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const jan31 = new Date(2027, 0, 31, 8, 15).getTime();
    vi.setSystemTime(jan31 + 60_000);
    const claimed = [
      { id: 'n1', reminder_at: jan31, repeat: 'monthly' },
      { id: 'n2', reminder_at: jan31, repeat: null },
    ];
    const server = fake_server({
      'POST /api/notes/due': { claimed, notes: claimed },
      'PATCH /api/notes/n1': raw({ status: 500 }),
    });
    expect(await route_server_command('notes_due', {})).toEqual(claimed);
    expect(server.sent()[1]).toEqual([
      'PATCH',
      '/api/notes/n1',
      { reminder_at: new Date(2027, 1, 28, 8, 15).getTime() },
    ]);
    expect(server.sent()).toHaveLength(2);
  });
});

describe('files', () => {
  it('opens a kept copy without asking the server', async () => {
    const invoke = fake_host();
    await offline_files().store('f1', { name: 'a.txt', data: 'aGk=' }, false, 'b1');
    const server = fake_server();
    await route_server_command('open_attachment', { rel: 'srv:f1' });
    expect(server.sent()).toEqual([]);
    expect(invoke).toHaveBeenCalledWith('open_server_file', { name: 'a.txt', data: 'aGk=' });
  });

  it('downloads a file once and keeps it for the next opening', async () => {
    const invoke = fake_host();
    const server = fake_server({
      'GET /api/files/f1': raw({
        body: 'hi',
        headers: { 'Content-Disposition': 'attachment; filename="a.txt"' },
      }),
    });
    await route_server_command('open_attachment', { rel: 'srv:f1' });
    await route_server_command('open_attachment', { rel: 'srv:f1' });
    expect(server.sent()).toHaveLength(1);
    expect(invoke).toHaveBeenLastCalledWith('open_server_file', { name: 'a.txt', data: 'aGk=' });
  });

  const NOT_KEPT =
    "This file isn't saved on this computer, so it can't be opened offline. Next time you're connected, open it once or switch on Keep offline in Files.";

  it.each([
    ['offline', () => mark_unreachable('down', true), {}],
    ['the download cannot reach the server', () => {}, { fail: 'Failed to fetch' }],
  ])('a file not kept here cannot be opened when %s', async (_name, setup, reply) => {
    fake_host();
    setup();
    fake_server({ 'GET /api/files/f1': raw(reply) });
    const e = await failure(route_server_command('open_attachment', { rel: 'srv:f1' }));
    expect([e.message, e.status]).toEqual([NOT_KEPT, 0]);
  });

  it('keep_file_offline pins a kept copy, refuses offline, and off drops the copy', async () => {
    const server = fake_server();
    await offline_files().store('f1', { name: 'a', data: '' }, false, null);
    expect(await route_server_command('keep_file_offline', { rel: 'srv:f1', on: true })).toEqual({
      offline: true,
    });
    expect(await route_server_command('keep_file_offline', { rel: 'srv:f1', on: false })).toEqual({
      offline: false,
    });
    expect(await offline_files().read('f1')).toBeNull();
    mark_unreachable('down', true);
    const e = await failure(route_server_command('keep_file_offline', { rel: 'srv:f1', on: true }));
    expect([e.message, e.status]).toEqual([
      'Connect to the team server to download this file for offline use.',
      0,
    ]);
    expect(server.sent()).toEqual([]);
  });

  it('in a browser a file is handed over as a download and announced', async () => {
    remove_host();
    const opened: unknown[] = [];
    const listen = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener('velora:file-opened', listen);
    URL.createObjectURL = vi.fn(() => 'blob:x');
    URL.revokeObjectURL = vi.fn();
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    await offline_files().store('f1', { name: 'a.txt', data: 'aGk=' }, false, null);
    await route_server_command('open_attachment', { rel: 'srv:f1' });
    window.removeEventListener('velora:file-opened', listen);
    expect(click).toHaveBeenCalledOnce();
    expect(opened).toEqual([{ name: 'a.txt', bytes: 2 }]);
  });

  it('remove_attachment ignores a file of this computer and drops the kept copy of a server file', async () => {
    const server = fake_server();
    await route_server_command('remove_attachment', { rel: 'docs/a.pdf' });
    await offline_files().store('f1', { name: 'a', data: '' }, true, null);
    await route_server_command('remove_attachment', { rel: 'srv:f1' });
    expect(server.sent()).toEqual([['DELETE', '/api/files/f1']]);
    expect(await offline_files().read('f1')).toBeNull();
  });
});
