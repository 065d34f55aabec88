// @vitest-environment jsdom
// Routed commands through the offline copy: answers kept, offline reads, queued writes with
// their optimistic changes, supersession, review and replay.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fake_server, raw } from '../../routing/tests/fakeServer';
import type { FakeRequest } from '../../tests/fakeFetch';
import { offline_days_limit } from '../offlineLimit';
import { cache, flush_offline_writes, queue } from '../offlineState';
import { replay_offline_queue, review_offline_queue, DEPENDS_TEXT } from '../reviewReplay';
import { failure, fresh_offline_page, go_offline, go_online, run, server_board } from './harness';

vi.mock('../../reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

beforeEach(() => fresh_offline_page());
afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

const NOT_SAVED =
  'This was not saved on this device before the connection dropped, so it cannot be opened offline.';

function board_server(extra: Record<string, unknown> = {}) {
  let next = 0;
  return fake_server({
    'GET /api/boards/b1': server_board(),
    'POST /api/boards/b1/items': () => ({ body: { id: 'real' + ++next } }),
    ...extra,
  });
}

const cached_board = () =>
  cache.get('get_board|{"boardId":"b1"}') as {
    items: { id: string; name: string }[];
    cells: { item_id: string; column_id: string; value: unknown }[];
  };

describe('offline writes', () => {
  it('an offline create answers a temporary id, shows in the board, and its edits wait for replay', async () => {
    const server = board_server({ 'POST /api/boards/b1/cells': {} });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    const id = await run('create_item', { boardId: 'b1', name: 'Gamma' });
    expect(id).toMatch(/^off-[a-z0-9]{8}$/);
    expect(cached_board().items.map((i) => i.name)).toEqual(['Alpha', 'Beta', 'Gamma']);
    expect(
      ((await run('get_board', { boardId: 'b1' })) as { items: unknown[] }).items,
    ).toHaveLength(3);

    go_online();
    const before = server.calls.length;
    await run('set_cell', { boardId: 'b1', itemId: id, columnId: 'c1', value: 'x' });
    expect(server.calls.length).toBe(before);
    expect(queue.map((e) => e.cmd)).toEqual(['create_item', 'set_cell']);

    const { done, failed } = await replay_offline_queue(queue.map((e) => e.id));
    expect([done, failed]).toEqual([2, []]);
    const cells = server.calls.find((c) => c.path === '/api/boards/b1/cells');
    expect(cells?.body).toEqual({ edits: [{ item_id: 'real1', column_id: 'c1', value: 'x' }] });
    expect(JSON.stringify(server.calls.map((c) => c.body))).not.toContain('off-');
    expect(queue).toEqual([]);
  });

  it('an online edit of a cell drops the older queued edit of the same cell only', async () => {
    board_server({ 'POST /api/boards/b1/cells': {} });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'old' });
    await run('set_cell', { boardId: 'b1', itemId: 'i2', columnId: 'c1', value: 'other' });
    go_online();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'new' });
    expect(queue.map((e) => e.args.itemId)).toEqual(['i2']);
  });

  it('keeps the old value as the base and labels the change from the cached board', async () => {
    board_server();
    fake_server({
      'GET /api/boards/b1': server_board('b1', [{ item_id: 'i1', column_id: 'c1', value: 'a' }]),
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { itemId: 'i1', columnId: 'c1', value: 'b' });
    expect(queue[0]).toMatchObject({
      base: 'a',
      area: 'Projects',
      label: 'Changed Status on “Alpha” in Launch',
      args: { boardId: 'b1' },
    });
    expect(cached_board().cells).toEqual([{ item_id: 'i1', column_id: 'c1', value: 'b' }]);
  });

  it.each([
    ['list_views of a board never opened', 'list_views', { boardId: 'bx' }, []],
    ['notes_list never read', 'notes_list', {}, []],
  ])('offline %s answers an empty list', async (_n, cmd, args, want) => {
    fake_server();
    go_offline();
    expect(await run(cmd, args)).toEqual(want);
  });

  it.each([
    ['get_board of a board never opened', 'get_board', { boardId: 'bx' }, NOT_SAVED],
    ['purge_deleted', 'purge_deleted', {}, 'This needs a connection to the team server.'],
    [
      'open_attachment of a file not kept',
      'attach_files',
      {},
      'This needs a connection to the team server.',
    ],
  ])('offline %s fails with status 0', async (_n, cmd, args, text) => {
    fake_server();
    go_offline();
    const e = await failure(run(cmd, args));
    expect([e.message, e.status]).toEqual([text, 0]);
  });

  it('a refusal by the server is the caller’s error, not a queued change', async () => {
    fake_server({
      'POST /api/boards/b1/cells': raw({ status: 403, body: { error: 'No access' } }),
    });
    const e = await failure(run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1' }));
    expect(e.message).toBe('No access');
    expect(queue).toEqual([]);
  });

  it('a write that cannot reach the server is queued', async () => {
    fake_server({ 'POST /api/boards/b1/cells': raw({ fail: 'Failed to fetch' }) });
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 1 });
    expect(queue.map((e) => e.cmd)).toEqual(['set_cell']);
  });
});

describe('the company limit on working offline', () => {
  const DAY = 86_400_000;
  it.each([
    [undefined, 30],
    [{ offline_days: 0 }, 30],
    [{ offline_days: 'x' }, 30],
    [{ offline_days: 7 }, 7],
  ])('policy %j gives %i days', (policy, days) => {
    if (policy) localStorage.setItem('velora.policy.v1', JSON.stringify(policy));
    expect(offline_days_limit()).toBe(days);
  });

  it('past the limit every write is refused while reads still answer', async () => {
    board_server();
    localStorage.setItem('velora.policy.v1', JSON.stringify({ offline_days: 2 }));
    await run('get_board', { boardId: 'b1' });
    cache.set('__at', Date.now() - 3 * DAY);
    go_offline();
    expect(await run('get_board', { boardId: 'b1' })).toMatchObject({ board: { id: 'b1' } });
    const e = await failure(run('note_delete', { id: 'n1' }));
    expect([e.message, e.status]).toEqual([
      'This computer has been offline longer than your company allows. Reconnect to the team server to carry on.',
      0,
    ]);
  });
});

describe('review and replay', () => {
  async function three_offline_edits(serverCells: Record<string, unknown>) {
    const cells = Object.entries(serverCells).map(([item, value]) => ({
      item_id: item,
      column_id: 'c1',
      value,
    }));
    let reads = 0;
    const server = fake_server({
      'GET /api/boards/b1': () => ({
        body: reads++ === 0 ? server_board() : server_board('b1', cells, 2),
      }),
      'POST /api/boards/b1/cells': {},
      'PATCH /api/items/i1': {},
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'mine' });
    await run('set_cell', { boardId: 'b1', itemId: 'i2', columnId: 'c1', value: 'same' });
    await run('update_item', { boardId: 'b1', itemId: 'i1', name: 'Renamed' });
    go_online();
    return server;
  }

  it('flags a conflict only where the server moved to a value of its own', async () => {
    await three_offline_edits({ i1: 'theirs', i2: 'same' });
    const rows = await review_offline_queue();
    expect(rows.map((r) => r.conflict ?? null)).toEqual([
      { theirs: 'theirs', mine: 'mine' },
      null,
      null,
    ]);
    expect(queue.every((e) => e.conflict === undefined)).toBe(true);
  });

  it('sends the ticked changes, skips keep-theirs, and drops the unticked', async () => {
    const server = await three_offline_edits({ i1: 'theirs' });
    const [a, b, c] = queue.map((e) => e.id);
    const before = server.calls.length;
    const result = await replay_offline_queue([a, c], [a]);
    expect(result).toEqual({ done: 2, failed: [] });
    const writes = server.calls.slice(before).filter((r) => r.method !== 'GET');
    expect(writes.map((r) => [r.method, r.path])).toEqual([['PATCH', '/api/items/i1']]);
    expect(queue.map((e) => e.id)).not.toContain(b);
    expect(queue).toEqual([]);
  });

  it('keeps entries that met a network error and reports refusals with their label', async () => {
    fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/cells': (req: FakeRequest) =>
        (req.body as { edits: { item_id: string }[] }).edits[0].item_id === 'i1'
          ? { status: 409, body: { error: 'Item is locked' } }
          : { fail: 'Failed to fetch' },
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 1 });
    await run('set_cell', { boardId: 'b1', itemId: 'i2', columnId: 'c1', value: 2 });
    go_online();
    const { done, failed } = await replay_offline_queue(queue.map((e) => e.id));
    expect(done).toBe(0);
    expect(failed.map((f) => [f.row.args.itemId, f.err])).toEqual([['i1', 'Item is locked']]);
    expect(queue.map((e) => e.args.itemId)).toEqual(['i2']);
  });

  it('keeps entries the server could not store, and sends them once it can', async () => {
    let storage: 'full' | 'readonly' | 'ok' = 'full';
    const refusal = {
      full: { status: 507, body: { error: "The server's storage is full, so nothing was saved." } },
      readonly: {
        status: 503,
        body: { error: 'The server cannot write to its storage, so nothing was saved.' },
      },
    };
    fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/cells': () => (storage === 'ok' ? { body: {} } : refusal[storage]),
      'PATCH /api/items/i1': () => (storage === 'ok' ? { body: {} } : refusal[storage]),
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 1 });
    await run('update_item', { boardId: 'b1', itemId: 'i1', name: 'Renamed' });
    go_online();
    for (const s of ['full', 'readonly'] as const) {
      storage = s;
      const { done, failed } = await replay_offline_queue(queue.map((e) => e.id));
      expect([done, failed, queue.length]).toEqual([0, [], 2]);
    }
    storage = 'ok';
    const { done } = await replay_offline_queue(queue.map((e) => e.id));
    expect([done, queue.length]).toEqual([2, 0]);
  });

  it('sends queued cell edits of one board in one request whose key a resend repeats', async () => {
    let up = false;
    const server = fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/cells': () => (up ? { body: {} } : { fail: 'Failed to fetch' }),
      'POST /api/boards/b2/cells': () => (up ? { body: {} } : { fail: 'Failed to fetch' }),
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 1 });
    await run('set_cell', { boardId: 'b1', itemId: 'i2', columnId: 'c1', value: 2 });
    await run('set_cell', { boardId: 'b2', itemId: 'i9', columnId: 'c9', value: 3 });
    go_online();
    const cells = () => server.calls.filter((c) => c.path.endsWith('/cells'));
    const first = await replay_offline_queue(queue.map((e) => e.id));
    expect([first.done, queue.length]).toEqual([0, 3]);
    const lost = cells().map((c) => [c.path, c.headers['Idempotency-Key']]);

    go_online();
    up = true;
    const before = cells().length;
    const second = await replay_offline_queue(queue.map((e) => e.id));
    expect([second.done, second.failed, queue]).toEqual([3, [], []]);
    const sent = cells().slice(before);
    expect(sent.map((c) => c.body)).toEqual([
      {
        edits: [
          { item_id: 'i1', column_id: 'c1', value: 1 },
          { item_id: 'i2', column_id: 'c1', value: 2 },
        ],
      },
      { edits: [{ item_id: 'i9', column_id: 'c9', value: 3 }] },
    ]);
    // The lost run went out once before the link was taken for down; the same run goes again.
    expect(lost).toHaveLength(1);
    expect([sent[0].path, sent[0].headers['Idempotency-Key']]).toEqual(lost[0]);
  });

  it('a change on a record whose creation failed is reported, never sent with the temporary id', async () => {
    const server = fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/items': raw({ status: 400, body: { error: 'Group is gone' } }),
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    const id = await run('create_item', { boardId: 'b1', name: 'New' });
    await run('set_cell', { boardId: 'b1', itemId: id, columnId: 'c1', value: 1 });
    go_online();
    const { failed } = await replay_offline_queue(queue.map((e) => e.id));
    expect(failed.map((f) => f.err)).toEqual(['Group is gone', DEPENDS_TEXT]);
    expect(server.calls.some((c) => c.path.endsWith('/cells'))).toBe(false);
  });

  it('edits queued while a replay runs survive it, after the kept ones', async () => {
    fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/notes': () => ({ fail: 'Failed to fetch' }),
      'PATCH /api/items/i1': () => ({ delayMs: 5 }),
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('update_item', { boardId: 'b1', itemId: 'i1', name: 'X' });
    await run('note_save', { note: { title: 'n' } });
    go_online();
    const replay = replay_offline_queue(queue.map((e) => e.id));
    go_offline();
    await run('note_delete', { id: 'n9' });
    await replay;
    expect(queue.map((e) => e.cmd)).toEqual(['note_save', 'note_delete']);
    await flush_offline_writes();
  });
});
