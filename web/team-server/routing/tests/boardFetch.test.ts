// @vitest-environment jsdom
// Reading boards: full reads, deltas over the raw copy, shared reads and what each fetch records.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { server_request } from '../../serverRequest';
import { fetch_board, raw_copy } from '../boardFetch';
import {
  board_fetch_counters,
  current_board_role,
  current_board_visibility,
  is_read_only_role,
  last_fetch_info,
} from '../boardState';
import { route_server_command } from '../routeCommand';
import { fake_server, fresh_session, raw } from './fakeServer';

const FULL = {
  board: { id: 'b1', name: 'B', seq: 5, version: 5, your_role: 'editor', visibility: 'company' },
  groups: [{ id: 'g1', pos: 0 }],
  columns: [{ id: 'c1', type: 'text', pos: 0 }],
  items: [
    { id: 'i1', group_id: 'g1', pos: 0 },
    { id: 'i2', group_id: 'g1', pos: 1 },
  ],
  cells: [{ item_id: 'i1', column_id: 'c1', value: 'old' }],
  deps: [],
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_000_000_000_000);
  fresh_session();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('fetch_board', () => {
  it('reads whole at first, then asks for what changed since the kept seq and merges it', async () => {
    const server = fake_server({
      'GET /api/boards/b1': FULL,
      'GET /api/boards/b1/changes?since=5': {
        seq: 6,
        full: false,
        items: [{ id: 'i3', group_id: 'g1', pos: 2 }],
        cells: [{ item_id: 'i1', column_id: 'c1', value: 'new' }],
        deleted_items: ['i2'],
        other: ['view', 'raid'],
      },
    });
    await fetch_board('b1', true);
    expect(last_fetch_info()).toMatchObject({ mode: 'full', other: [] });
    const { board: merged } = await fetch_board('b1', true);
    expect(server.sent().map((s) => s[1])).toEqual([
      '/api/boards/b1',
      '/api/boards/b1/changes?since=5',
    ]);
    expect((merged.items as { id: string }[]).map((i) => i.id)).toEqual(['i1', 'i3']);
    expect(merged.cells).toEqual([{ item_id: 'i1', column_id: 'c1', value: 'new' }]);
    expect(raw_copy('b1')).toBe(merged);
    expect(last_fetch_info()).toEqual({
      mode: 'delta',
      bytes: expect.any(Number),
      other: ['view', 'raid'],
    });
    expect(board_fetch_counters()).toMatchObject({ full: 1, delta: 1, unchanged: 0 });
  });

  it('counts an unchanged answer and keeps the full read time of the merged copy', async () => {
    fake_server({
      'GET /api/boards/b1': FULL,
      'GET /api/boards/b1/changes?since=5': { seq: 5, full: false, unchanged: true },
    });
    await fetch_board('b1', true);
    vi.setSystemTime(1_000_000_300_000);
    await fetch_board('b1', true);
    expect(last_fetch_info()?.mode).toBe('unchanged');
    expect(raw_copy('b1')?.__full_at).toBe(1_000_000_000_000);
    expect(board_fetch_counters()).toMatchObject({ full: 1, unchanged: 1 });
  });

  it.each([
    ['a raw copy 600,000 ms old', { age: 600_000, changes: { seq: 6, full: false } }],
    ['a delta that says full', { age: 1000, changes: { full: true } }],
    ['a delta that fails', { age: 1000, changes: raw({ status: 500 }) }],
    ['a delta that cannot be reached', { age: 1000, changes: raw({ fail: 'Failed to fetch' }) }],
    ['a raw copy at seq 0', { age: 1000, seq: 0, changes: { seq: 1, full: false } }],
  ] as [string, { age: number; changes: unknown; seq?: number }][])(
    'reads whole after %s',
    async (_name, { age, changes, seq }) => {
      const board = { ...FULL, board: { ...FULL.board, seq: seq ?? 5 } };
      const server = fake_server({
        'GET /api/boards/b1': board,
        [`GET /api/boards/b1/changes?since=${seq ?? 5}`]: changes,
      });
      await fetch_board('b1', true);
      vi.setSystemTime(1_000_000_000_000 + age);
      await fetch_board('b1', true);
      const asked = server.sent().map((s) => s[1]);
      expect(asked.at(-1)).toBe('/api/boards/b1');
      expect(asked.filter((p) => p === '/api/boards/b1')).toHaveLength(2);
      expect(last_fetch_info()?.mode).toBe('full');
      expect(raw_copy('b1')?.__full_at).toBe(1_000_000_000_000 + age);
    },
  );

  it.each([
    [
      'with space around it',
      ' {"board":{"id":"b1","seq":3}}\n',
      { board: { id: 'b1', seq: 3 } },
      3,
    ],
    ['of an empty object', '{}', {}, 0],
  ])(
    'keeps a whole read as its text %s, read back with the time it was read',
    async (_name, text, board, seq) => {
      const server = fake_server({
        'GET /api/boards/b1': raw({ body: text }),
        'GET /api/boards/b1/changes?since=3': { seq: 3, full: false, unchanged: true },
      });
      const read = await fetch_board('b1', true);
      const kept = raw_copy('b1');
      expect(kept).toEqual({ ...board, __full_at: 1_000_000_000_000 });
      // Each read of the kept text is a board of its own.
      expect(raw_copy('b1')).not.toBe(kept);
      expect(read.again()).toEqual(read.board);
      expect(read.again()).not.toBe(read.board);
      await fetch_board('b1', true);
      expect(server.sent().at(-1)?.[1]).toBe(
        seq > 0 ? '/api/boards/b1/changes?since=3' : '/api/boards/b1',
      );
    },
  );

  it('reads whole when asked for the full board', async () => {
    const server = fake_server({ 'GET /api/boards/b1': FULL });
    await route_server_command('get_board', { boardId: 'b1' });
    await route_server_command('get_board', { boardId: 'b1', full: true });
    const boardReads = server.sent().filter((s) => s[1] === '/api/boards/b1');
    expect(boardReads).toHaveLength(2);
  });
});

describe('shared reads', () => {
  it('two concurrent reads make one GET; a write between them makes two', async () => {
    const server = fake_server({ 'GET /api/boards/b1': raw({ body: FULL, delayMs: 5 }) });
    vi.useRealTimers();
    const [a, b] = await Promise.all([fetch_board('b1', false), fetch_board('b1', false)]);
    expect(a).toBe(b);
    expect(server.sent()).toHaveLength(1);
    expect(board_fetch_counters().shared).toBe(1);

    const first = fetch_board('b1', false);
    await server_request('POST', '/api/notes/reorder', { ids: [] });
    const second = fetch_board('b1', false);
    await Promise.all([first, second]);
    expect(server.sent().filter((s) => s[1] === '/api/boards/b1')).toHaveLength(3);
  });

  it('a delta read and a full read of one board are not shared', async () => {
    const server = fake_server({ 'GET /api/boards/b1': raw({ body: FULL, delayMs: 5 }) });
    vi.useRealTimers();
    await Promise.all([fetch_board('b1', true), fetch_board('b1', false)]);
    expect(server.sent()).toHaveLength(2);
  });

  it('concurrent board reads share the rules read too', async () => {
    const server = fake_server({
      'GET /api/boards/b1': raw({ body: FULL, delayMs: 5 }),
      'GET /api/boards/b1/automations': raw({ body: { automations: [] }, delayMs: 5 }),
    });
    vi.useRealTimers();
    await Promise.all([
      route_server_command('get_board', { boardId: 'b1' }),
      route_server_command('get_board', { board_id: 'b1' }),
    ]);
    expect(server.sent()).toHaveLength(2);
  });
});

describe('replies whose shape the server may choose', () => {
  it.each([
    ['a keyed object', { automations: [{ id: 'a1', enabled: false }] }],
    ['a bare list', [{ id: 'a1', enabled: false }]],
  ])('reads the rules from %s', async (_name, reply) => {
    fake_server({ 'GET /api/boards/b1': FULL, 'GET /api/boards/b1/automations': reply });
    const bundle = (await route_server_command('get_board', { boardId: 'b1' })) as {
      automations: { id: string; enabled: number }[];
    };
    expect(bundle.automations.map((a) => [a.id, a.enabled])).toEqual([['a1', 0]]);
  });

  it.each([
    ['a list', ['view', 'raid']],
    ['a keyed object', { view: true, raid: 1, contact: false }],
  ])("reads the delta's other parts from %s", async (_name, other) => {
    fake_server({
      'GET /api/boards/b1': FULL,
      'GET /api/boards/b1/changes?since=5': { seq: 6, full: false, other },
    });
    await fetch_board('b1', true);
    await fetch_board('b1', true);
    expect(last_fetch_info()?.other).toEqual(['view', 'raid']);
  });
});

describe('the board read', () => {
  it('records the role and visibility, wherever the reply puts them', async () => {
    fake_server({
      'GET /api/boards/b1': {
        ...FULL,
        board: { id: 'b1', seq: 1 },
        your_role: 'viewer',
        visibility: 'private',
      },
    });
    await route_server_command('get_board', { boardId: 'b1' });
    expect([current_board_role(), current_board_visibility(), is_read_only_role()]).toEqual([
      'viewer',
      'private',
      true,
    ]);
  });

  it('answers a board without its rules when the rules cannot be read', async () => {
    fake_server({
      'GET /api/boards/b1': FULL,
      'GET /api/boards/b1/automations': raw({ status: 500, body: { error: 'x' } }),
    });
    const bundle = (await route_server_command('get_board', { boardId: 'b1' })) as {
      automations: unknown[];
      items: unknown[];
    };
    expect(bundle.automations).toEqual([]);
    expect(bundle.items).toHaveLength(2);
  });

  it('gives people without a colour one of the palette, the same for the same id', async () => {
    const people = [{ id: 'p1', color: '' }, { id: 'p2' }, { id: 'p1', color: '#56C271' }];
    fake_server({ 'GET /api/boards/b1': { ...FULL, people } });
    const bundle = (await route_server_command('get_board', { boardId: 'b1' })) as {
      people: { color: string }[];
    };
    const [a, b, c] = bundle.people.map((p) => p.color);
    expect(a).toMatch(/^#[0-9A-F]{6}$/);
    expect(c).toBe(a);
    expect(b).toMatch(/^#[0-9A-F]{6}$/);
  });
});
