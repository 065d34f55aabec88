// @vitest-environment jsdom
// The review compares each waiting change with the server's current value, read whole from the
// server: never the offline copy or a delta over the kept board. A value it cannot read leaves
// the change unchecked, and the sync reads everything again before sending: another person's
// change it finds then is shown, and nothing is sent.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fake_server } from '../../routing/tests/fakeServer';
import type { FakeReply } from '../../tests/fakeFetch';
import type { Obj } from '../boardCopies';
import { queue } from '../offlineState';
import { start_offline_sync } from '../offlineSync';
import { replay_offline_queue, review_offline_queue } from '../reviewReplay';
import { fresh_offline_page, go_offline, go_online, run, server_board } from './harness';

vi.mock('../../reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

beforeEach(() => fresh_offline_page());

const cells = (value: unknown) => [{ item_id: 'i1', column_id: 'c1', value }];

/** A board with its change number, so that the client reads deltas over its kept copy. */
const numbered = (value: unknown, seq: number): Obj => {
  const b = server_board('b1', cells(value), seq);
  return { ...b, board: { ...(b.board as Obj), seq } };
};

/** The server: the board's reply is whatever `now` says; cell writes are recorded. */
function server_with(now: () => FakeReply, extra: Record<string, unknown> = {}) {
  const server = fake_server({
    'GET /api/boards/b1': () => now(),
    'POST /api/boards/b1/cells': {},
    ...extra,
  });
  const writes = () => server.calls.filter((c) => c.method === 'POST');
  return { server, writes };
}

/** This computer read the board at `a`, then changed the cell to `mine` offline. */
async function changed_offline(mine: unknown) {
  await run('get_board', { boardId: 'b1' });
  go_offline();
  await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: mine });
  go_online();
}

const ids = () => queue.map((e) => e.id);

describe('the review reads the server', () => {
  it('sees the other person’s change even where a delta since the kept copy says nothing changed', async () => {
    let reply: FakeReply = { body: numbered('a', 5) };
    server_with(() => reply, {
      // A restarted server, or a log that lost track: the number it was asked about is current.
      'GET /api/boards/b1/changes?since=5': {
        board_id: 'b1',
        seq: 5,
        full: false,
        unchanged: true,
      },
    });
    await changed_offline('mine');
    reply = { body: numbered('theirs', 6) };
    const [row] = await review_offline_queue();
    expect(row.conflict).toEqual({ theirs: 'theirs', mine: 'mine' });
  });

  it('a read that fails leaves the change unchecked, and the sync sends nothing until it is read', async () => {
    let reply: FakeReply = { body: server_board('b1', cells('a')) };
    const { writes } = server_with(() => reply);
    await changed_offline('mine');

    reply = { fail: 'Failed to fetch' };
    const [row] = await review_offline_queue();
    expect([row.unchecked, row.conflict]).toEqual([true, undefined]);
    go_online();
    const still = await replay_offline_queue(ids());
    expect([still.done, still.review?.map((r) => r.unchecked)]).toEqual([0, [true]]);

    // The server answers again, with someone else's value in the cell: shown, not overwritten.
    go_online();
    reply = { body: server_board('b1', cells('theirs'), 2) };
    const again = await replay_offline_queue(ids());
    expect(again.review?.map((r) => r.conflict)).toEqual([{ theirs: 'theirs', mine: 'mine' }]);
    expect(writes()).toEqual([]);
    expect(queue).toHaveLength(1);

    // Now that it was shown, keeping mine sends it.
    expect(await replay_offline_queue(ids())).toEqual({ done: 1, failed: [] });
    expect(writes().map((c) => c.body)).toEqual([
      { edits: [{ item_id: 'i1', column_id: 'c1', value: 'mine' }] },
    ]);
  });

  it('a change made on the server after the review opened is shown before anything is sent', async () => {
    let reply: FakeReply = { body: server_board('b1', cells('a')) };
    const { writes } = server_with(() => reply);
    await changed_offline('mine');
    const [row] = await review_offline_queue();
    expect(row.conflict).toBeUndefined();

    reply = { body: server_board('b1', cells('theirs'), 2) };
    const stopped = await replay_offline_queue(ids());
    expect([stopped.done, stopped.review?.map((r) => r.conflict)]).toEqual([
      0,
      [{ theirs: 'theirs', mine: 'mine' }],
    ]);
    expect(writes()).toEqual([]);

    // Keeping theirs after seeing it: nothing is sent and the change leaves the queue.
    expect(await replay_offline_queue(ids(), ids())).toEqual({ done: 1, failed: [] });
    expect([writes(), queue]).toEqual([[], []]);
  });

  it('a server that says the board is gone leaves nothing to compare', async () => {
    let reply: FakeReply = { body: server_board('b1', cells('a')) };
    server_with(() => reply);
    await changed_offline('mine');
    reply = { status: 404, body: { error: 'Board not found' } };
    const [row] = await review_offline_queue();
    expect([row.unchecked, row.conflict]).toEqual([undefined, undefined]);
  });
});

describe('the review after an outage', () => {
  it('opens when the server answers again, also after a blip too short to be announced', async () => {
    let up = true;
    server_with(() => ({ body: server_board('b1', cells('a')) }), {
      'POST /api/boards/b1/cells': () => (up ? { body: {} } : { fail: 'Failed to fetch' }),
    });
    go_online();
    const stop = start_offline_sync(run);
    const offered: Event[] = [];
    const onReview = (e: Event) => offered.push(e);
    window.addEventListener('velora:offline-review', onReview);
    try {
      await run('get_board', { boardId: 'b1' });
      // The write meets a server that has just gone: it waits in the queue, unannounced.
      up = false;
      await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'mine' });
      expect(queue).toHaveLength(1);
      up = true;
      go_online();
      expect(offered).toHaveLength(1);
    } finally {
      window.removeEventListener('velora:offline-review', onReview);
      stop();
    }
  });
});
