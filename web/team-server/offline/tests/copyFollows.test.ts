// @vitest-environment jsdom
// The copy as the user left it: online writes laid over it, a late load that keeps this page's
// newer answers, online writes that make queued changes obsolete, and a review that judges
// conflicts by the server's values only.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { raw_copy } from '../../routing/boardFetch';
import { fake_server } from '../../routing/tests/fakeServer';
import type { Obj } from '../boardCopies';
import { flush_offline_writes, queue } from '../offlineState';
import { replay_offline_queue, review_offline_queue } from '../reviewReplay';
import { fresh_offline_page, go_offline, go_online, run, server_board } from './harness';

vi.mock('../../reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

beforeEach(() => fresh_offline_page());

const cell = (value: unknown) => [{ item_id: 'i1', column_id: 'c1', value }];
type Bundle = { items: Obj[]; cells: Obj[] };

describe('the copy follows what the server took', () => {
  it('an item made and a cell changed online show offline, and an offline rename has the right base', async () => {
    fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/items': { id: 'i9' },
      'POST /api/boards/b1/cells': {},
    });
    await run('get_board', { boardId: 'b1' });
    await run('create_item', { boardId: 'b1', name: 'Made online' });
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'online' });
    go_offline();
    const board = (await run('get_board', { boardId: 'b1' })) as Bundle;
    expect(board.items.map((i) => [i.id, i.name])).toContainEqual(['i9', 'Made online']);
    expect(board.cells).toContainEqual({ item_id: 'i1', column_id: 'c1', value: 'online' });
    await run('update_item', { boardId: 'b1', itemId: 'i9', name: 'Renamed offline' });
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'offline' });
    expect(queue.map((e) => e.base)).toEqual(['Made online', 'online']);
  });

  it('a copy loaded after this page read the board keeps the newer read', async () => {
    fake_server({ 'GET /api/boards/b1': server_board('b1', cell('old')) });
    await run('get_board', { boardId: 'b1' });
    await flush_offline_writes();
    await fresh_offline_page(true);
    fake_server({ 'GET /api/boards/b1': server_board('b1', cell('new'), 2) });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    const board = (await run('get_board', { boardId: 'b1' })) as Bundle;
    expect(board.cells).toEqual(cell('new'));
  });
});

describe('a board answer the screens change', () => {
  it('leaves the copy and the kept server reply as the server sent them, in memory and stored', async () => {
    const owner = [{ item_id: 'i1', column_id: 'c1', value: { ids: ['u1'] } }];
    fake_server({
      'GET /api/boards/b1': {
        ...server_board('b1', owner),
        columns: [{ id: 'c1', title: 'Owner', type: 'people', settings: { max: [1] } }],
      },
      'GET /api/boards/b1/automations': {
        automations: [{ id: 'a1', trigger: { on: 'status' }, actions: [{ do: 'notify' }] }],
      },
    });
    const answer = (await run('get_board', { boardId: 'b1' })) as Bundle & {
      columns: { settings: { max: number[] } }[];
      automations: { trigger: Obj; actions: Obj[] }[];
    };
    const sent = structuredClone(answer);
    answer.items[0].name = 'Renamed on screen';
    answer.items.push({ id: 'i3' });
    (answer.cells[0].value as { ids: string[] }).ids.push('u2');
    answer.columns[0].settings.max.push(2);
    answer.automations[0].trigger.on = 'date';
    answer.automations[0].actions.pop();
    expect(raw_copy('b1')?.cells).toEqual(owner);
    go_offline();
    expect(await run('get_board', { boardId: 'b1' })).toEqual(sent);
    await flush_offline_writes();
    await fresh_offline_page(true);
    go_offline();
    expect(await run('get_board', { boardId: 'b1' })).toEqual(sent);
  });
});

describe('online writes drop the queued changes they make obsolete', () => {
  const note = (id: string, fields: Obj = {}) => ({ note: { id, title: 't', ...fields } });
  const prog = (id: string, fields: Obj = {}) => ({ programme: { id, name: 'p', ...fields } });
  it.each([
    ['a note edit, by deleting the note', 'note_save', note('n1'), 'note_delete', { id: 'n1' }, 0],
    [
      'a pin, by deleting the note',
      'note_set_pin',
      { id: 'n1', pinned: true },
      'note_delete',
      { id: 'n1' },
      0,
    ],
    ['a note edit, by a newer save', 'note_save', note('n1'), 'note_save', note('n1'), 0],
    ['another note’s edit: kept', 'note_save', note('n2'), 'note_delete', { id: 'n1' }, 1],
    [
      'a programme edit, by a save of all its fields',
      'programme_save',
      prog('p1'),
      'programme_save',
      prog('p1', { color: 'red' }),
      0,
    ],
    [
      'a programme edit with a field the newer save lacks: kept',
      'programme_save',
      prog('p1', { color: 'red' }),
      'programme_save',
      prog('p1'),
      1,
    ],
    [
      'an archiving, by deleting the programme',
      'programme_set_archived',
      { id: 'p1', archived: true },
      'programme_delete',
      { id: 'p1' },
      0,
    ],
  ])('%s', async (_name, queuedCmd, queuedArgs, onlineCmd, onlineArgs, left) => {
    fake_server({
      'POST /api/notes': { id: 'n1' },
      'POST /api/programmes': { id: 'p1' },
    });
    go_offline();
    await run(queuedCmd, queuedArgs);
    go_online();
    await run(onlineCmd, onlineArgs);
    expect(queue).toHaveLength(left);
  });
});

describe('the review judges by the server’s values', () => {
  async function two_offline_edits(server: () => unknown) {
    fake_server({
      'GET /api/boards/b1': (() => {
        let reads = 0;
        return () => (reads++ === 0 ? { body: server_board('b1', cell('a')) } : server());
      })(),
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'b' });
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'c' });
    go_online();
    return (await review_offline_queue()).map(
      (r) => r.conflict ?? (r.unchecked ? 'unchecked' : null),
    );
  }

  it.each([
    ['still at the value before the first change', 'a', [null, null]],
    ['at the first change, applied before its answer was lost', 'b', [null, null]],
    [
      'at someone else’s value',
      'z',
      [
        { theirs: 'z', mine: 'b' },
        { theirs: 'z', mine: 'c' },
      ],
    ],
  ])('a cell changed twice offline, the server %s', async (_name, theirs, conflicts) => {
    const seen = await two_offline_edits(() => ({ body: server_board('b1', cell(theirs), 2) }));
    expect(seen).toEqual(conflicts);
  });

  it('a board read that loses the connection claims nothing from the copy: both wait unchecked', async () => {
    const seen = await two_offline_edits(() => ({ fail: 'Failed to fetch' }));
    expect(seen).toEqual(['unchecked', 'unchecked']);
  });
});

describe('changes that wait past one replay', () => {
  it('a record made in one replay is reached by its real id in the next, and by the screens meanwhile', async () => {
    let cellsTried = 0;
    const server = fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/items': { id: 'real1' },
      'POST /api/boards/b1/cells': () => (cellsTried++ === 0 ? { fail: 'Failed to fetch' } : {}),
      'PATCH /api/items/real1': {},
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    const temp = await run('create_item', { boardId: 'b1', name: 'New' });
    await run('set_cell', { boardId: 'b1', itemId: temp, columnId: 'c1', value: 'x' });
    go_online();
    expect(await replay_offline_queue(queue.map((e) => e.id))).toEqual({ done: 1, failed: [] });
    expect(queue.map((e) => e.args.itemId)).toEqual(['real1']);
    go_offline();
    const copy = (await run('get_board', { boardId: 'b1' })) as Bundle;
    expect(copy.items.map((i) => i.id)).toContain('real1');

    go_online();
    await run('update_item', { boardId: 'b1', itemId: temp, name: 'Renamed' });
    expect(await replay_offline_queue(queue.map((e) => e.id))).toEqual({ done: 1, failed: [] });
    const writes = server.calls.filter((c) => c.method !== 'GET');
    expect(writes.map((c) => c.method + ' ' + c.path)).toEqual([
      'POST /api/boards/b1/items',
      'POST /api/boards/b1/cells',
      'PATCH /api/items/real1',
      'POST /api/boards/b1/cells',
    ]);
    expect(JSON.stringify(writes.map((c) => c.body))).not.toContain('off-');
  });

  it('an offline delete takes the queued changes of that record with it', async () => {
    fake_server({ 'GET /api/boards/b1': server_board() });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'x' });
    await run('update_item', { boardId: 'b1', itemId: 'i1', name: 'Renamed' });
    await run('set_cell', { boardId: 'b1', itemId: 'i2', columnId: 'c1', value: 'y' });
    await run('delete_item', { boardId: 'b1', itemId: 'i1' });
    await run('note_save', { note: { id: 'n1', title: 'Edited' } });
    await run('note_delete', { id: 'n1' });
    expect(queue.map((e) => [e.cmd, e.args.itemId ?? e.args.id])).toEqual([
      ['set_cell', 'i2'],
      ['delete_item', 'i1'],
      ['note_delete', 'n1'],
    ]);
  });
});
