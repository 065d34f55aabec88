// @vitest-environment jsdom
// Writes whose answer was lost after the server applied them: the replay sends each request with
// the key of its first attempt, and a server that answers a known key with its first answer
// applies every change once.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_fetch, type FakeReply } from '../../tests/fakeFetch';
import { queue } from '../offlineState';
import { replay_offline_queue } from '../reviewReplay';
import { fresh_offline_page, go_online, run, server_board } from './harness';

vi.mock('../../reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

beforeEach(() => fresh_offline_page());

/** Applies a write once per Idempotency-Key and answers a repeat with the first answer; the
 *  answers of the next `lose[route]` writes to a route are lost after they were applied. */
function keyed_server(lose: Record<string, number>) {
  const applied: { route: string; body: unknown }[] = [];
  const answers = new Map<string, FakeReply>();
  let made = 0;
  const calls = install_fake_fetch((req) => {
    if (req.method === 'GET') return { body: server_board() };
    const route = req.method + ' ' + req.path;
    const key = req.headers['Idempotency-Key'];
    let reply = key ? answers.get(key) : undefined;
    if (!reply) {
      applied.push({ route, body: req.body });
      reply = { body: req.path.endsWith('/items') ? { id: 'real' + ++made } : {} };
      if (key) answers.set(key, reply);
    }
    if ((lose[route] ?? 0) > 0) {
      lose[route] -= 1;
      return { fail: 'Failed to fetch' };
    }
    return reply;
  });
  const keys = (route: string) =>
    calls.filter((c) => c.method + ' ' + c.path === route).map((c) => c.headers['Idempotency-Key']);
  return { applied, keys };
}

async function replay_all() {
  go_online();
  return replay_offline_queue(queue.map((e) => e.id));
}

describe('writes sent again after a lost answer', () => {
  it('a creation whose answer is lost twice is made once, and its edit reaches the real item', async () => {
    const server = keyed_server({ 'POST /api/boards/b1/items': 2 });
    await run('get_board', { boardId: 'b1' });
    const temp = await run('create_item', { boardId: 'b1', name: 'Gamma' });
    expect(temp).toMatch(/^off-/);
    await run('set_cell', { boardId: 'b1', itemId: temp, columnId: 'c1', value: 'x' });

    expect(await replay_all()).toEqual({ done: 0, failed: [] });
    expect(queue.map((e) => e.cmd)).toEqual(['create_item', 'set_cell']);
    expect(await replay_all()).toEqual({ done: 2, failed: [] });

    expect(server.applied).toEqual([
      {
        route: 'POST /api/boards/b1/items',
        body: { name: 'Gamma', group_id: null, parent_id: null },
      },
      {
        route: 'POST /api/boards/b1/cells',
        body: { edits: [{ item_id: 'real1', column_id: 'c1', value: 'x' }] },
      },
    ]);
    const keys = server.keys('POST /api/boards/b1/items');
    expect(keys).toHaveLength(3);
    expect(new Set(keys).size).toBe(1);
    expect(queue).toEqual([]);
  });

  it('a command of several requests sends each again under its own key, so each applies once', async () => {
    const server = keyed_server({ 'PATCH /api/items/i2': 1 });
    await run('get_board', { boardId: 'b1' });
    await run('bulk_move_items', { boardId: 'b1', itemIds: ['i1', 'i2', 'i3'], groupId: 'g2' });
    expect(queue.map((e) => e.cmd)).toEqual(['bulk_move_items']);

    expect(await replay_all()).toEqual({ done: 1, failed: [] });
    expect(server.applied.map((a) => a.route)).toEqual([
      'PATCH /api/items/i1',
      'PATCH /api/items/i2',
      'PATCH /api/items/i3',
    ]);
    const perItem = ['i1', 'i2', 'i3'].map((i) => server.keys('PATCH /api/items/' + i));
    expect(perItem.map((k) => new Set(k).size)).toEqual([1, 1, 1]);
    expect(new Set(perItem.map((k) => k[0])).size).toBe(3);
  });

  it('two writes never share a key', async () => {
    const server = keyed_server({});
    await run('get_board', { boardId: 'b1' });
    for (const value of ['a', 'b', 'a']) {
      await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value });
    }
    expect(server.applied.map((a) => a.body)).toEqual(
      ['a', 'b', 'a'].map((value) => ({ edits: [{ item_id: 'i1', column_id: 'c1', value }] })),
    );
  });
});
