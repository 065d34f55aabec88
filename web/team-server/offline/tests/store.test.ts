// @vitest-environment jsdom
// The sealed store under the copy: what reaches the database, which key opens it, reloads, the
// kept files and the sync pass's removals.
import { IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fake_host, fake_server, raw, remove_host } from '../../routing/tests/fakeServer';
import { open_offline_db, read_all, read_one, write_one } from '../database';
import { files_to_trim, read_offline_file, store_offline_file } from '../offlineFilesStore';
import {
  cache,
  cache_set,
  flush_offline_writes,
  key_status,
  queue,
  QUEUE_NOT_SAVED_TEXT,
  save_queue,
  set_queue,
  wait_offline_load,
  while_reading,
  type OfflineFileEntry,
  type OfflineQueueEntry,
} from '../offlineState';
import { NOT_SAVED_TEXT } from '../offlineInvoke';
import { plan_queue_write, queue_entry_changed } from '../queueStore';
import { seal } from '../records';
import { replay_offline_queue } from '../reviewReplay';
import { drop_board_copy, set_board_offline, sync_offline_copy } from '../syncPass';
import { fresh_offline_page, go_offline, go_online, run, server_board, failure } from './harness';

vi.mock('../../reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

const KEY_A = btoa(String.fromCharCode(...new Uint8Array(32).fill(7)));
const KEY_B = btoa(String.fromCharCode(...new Uint8Array(32).fill(9)));

beforeEach(() => fresh_offline_page());
afterEach(() => remove_host());

async function toasts(during: () => Promise<unknown>): Promise<string[]> {
  const seen: string[] = [];
  const listen = (e: Event) => seen.push(String((e as CustomEvent).detail));
  window.addEventListener('velora:toast', listen);
  try {
    await during();
  } finally {
    window.removeEventListener('velora:toast', listen);
  }
  return seen;
}

async function offline_edit(): Promise<void> {
  fake_server({ 'GET /api/boards/b1': server_board() });
  await run('get_board', { boardId: 'b1' });
  go_offline();
  await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'secret-value' });
  await flush_offline_writes();
}

describe('the sealed store', () => {
  it.each([
    ['the credential-store key', () => fake_host({ offline_key_get: KEY_A }), 'os', 2],
    ['the browser key', () => remove_host(), 'local', undefined],
  ])('with %s every stored value is a sealed record', async (_n, setup, status, kv) => {
    setup();
    await offline_edit();
    expect(key_status()).toBe(status);
    const rows = [...(await read_all('cache')), ...(await read_all('meta'))].filter(
      ([k]) => k !== '__key' && k !== '__oskey',
    );
    expect(rows.map(([k]) => k)).toEqual(
      expect.arrayContaining(['get_board|{"boardId":"b1"}', expect.stringMatching(/^queue\|/)]),
    );
    for (const [, v] of rows) {
      expect(v).toMatchObject({ __enc: 1, iv: expect.any(String), ct: expect.any(String) });
      expect((v as { kv?: number }).kv).toBe(kv);
    }
    expect(JSON.stringify(rows)).not.toContain('secret-value');
  });

  it('a new page reads the copy back; another key reads nothing; no key at all locks it', async () => {
    fake_host({ offline_key_get: KEY_A });
    await offline_edit();

    await fresh_offline_page(true);
    fake_host({ offline_key_get: KEY_A });
    await wait_offline_load();
    expect(queue.map((e) => e.args.value)).toEqual(['secret-value']);
    expect(cache.has('get_board|{"boardId":"b1"}')).toBe(true);

    await fresh_offline_page(true);
    fake_host({ offline_key_get: KEY_B });
    await wait_offline_load();
    expect([queue, cache.size]).toEqual([[], 0]);

    await fresh_offline_page(true);
    vi.useFakeTimers();
    fake_host({ offline_key_get: null });
    const loaded = wait_offline_load();
    await vi.runAllTimersAsync();
    await loaded;
    vi.useRealTimers();
    expect(key_status()).toBe('locked');
    expect([queue, cache.size]).toEqual([[], 0]);
  });

  it('a locked copy writes nothing and says once that offline changes last until the app closes', async () => {
    fake_host({ offline_key_get: KEY_A });
    await offline_edit();
    await fresh_offline_page(true);
    fake_host({ offline_key_get: null });
    const before = JSON.stringify(await read_all('meta'));
    const seen = await toasts(async () => {
      fake_server();
      go_offline();
      await run('note_delete', { id: 'n1' });
      await flush_offline_writes();
      await run('note_delete', { id: 'n2' });
      await flush_offline_writes();
    });
    expect(seen).toEqual([QUEUE_NOT_SAVED_TEXT]);
    expect(queue).toHaveLength(2);
    expect(JSON.stringify(await read_all('meta'))).toBe(before);
  });

  it('a read waiting for the server holds back the stored answers, never the queue', async () => {
    fake_host({ offline_key_get: KEY_A });
    const BOARD = 'get_board|{"boardId":"b1"}';
    let answered = () => {};
    const waiting = while_reading(new Promise<void>((done) => (answered = done)));
    fake_server({ 'GET /api/boards/b1': server_board() });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('note_delete', { id: 'n1' });
    const queued = async () => (await read_all('meta')).filter(([k]) => k.startsWith('queue|'));
    await vi.waitFor(async () => expect(await queued()).toHaveLength(1));
    expect(await read_one('cache', BOARD)).toBeUndefined();
    answered();
    await waiting;
    await flush_offline_writes();
    expect(await read_one('cache', BOARD)).toBeDefined();
  });

  it('with no key and no Web Crypto the copy stays off and offline writes are refused', async () => {
    vi.stubGlobal('crypto', { getRandomValues: crypto.getRandomValues.bind(crypto) });
    try {
      fake_server();
      go_offline();
      const e = await failure(run('note_delete', { id: 'n1' }));
      expect(e.message).toBe(
        'This computer cannot keep an offline copy, so this change needs a connection to the team server.',
      );
      expect(key_status()).toBe('none');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('the raw boards', () => {
  const RAW = '__raw|"b1"';
  // As the server sends it, with the board's numbers in the record and beside it.
  const numbers = { version: 1, seq: 5 };
  const board = { ...server_board(), ...numbers, board: { id: 'b1', name: 'Launch', ...numbers } };

  async function read_and_store(): Promise<ReturnType<typeof fake_server>> {
    const server = fake_server({
      'GET /api/boards/b1': board,
      'GET /api/boards/b1/changes?since=5': { ...numbers, full: false, unchanged: true },
    });
    await run('get_board', { boardId: 'b1' });
    await flush_offline_writes();
    return server;
  }

  it('an unchanged board keeps its stored raw copy as it was sealed', async () => {
    const server = await read_and_store();
    const stored = await read_one('cache', RAW);
    expect(stored).toMatchObject({ __enc: 1 });
    await run('get_board', { boardId: 'b1' });
    await flush_offline_writes();
    expect(server.sent().map(([, path]) => path)).toContain('/api/boards/b1/changes?since=5');
    expect(await read_one('cache', RAW)).toEqual(stored);
  });

  it("a raw copy kept as the server's text reads back after a restart and serves a delta", async () => {
    await read_and_store();
    await fresh_offline_page(true);
    await wait_offline_load();
    await vi.waitFor(() => expect(cache.has(RAW)).toBe(true));
    expect(cache.get(RAW)).toEqual({ ...board, __full_at: expect.any(Number) });
    const server = fake_server({
      'GET /api/boards/b1/changes?since=5': { ...numbers, full: false, unchanged: true },
    });
    await run('get_board', { boardId: 'b1' });
    const asked = server.sent().map(([, path]) => path);
    expect(asked).toContain('/api/boards/b1/changes?since=5');
    expect(asked).not.toContain('/api/boards/b1');
  });

  it('a dropped board loses its stored raw copy, even one this page has not opened', async () => {
    await read_and_store();
    await fresh_offline_page(true);
    await wait_offline_load();
    expect(cache.has(RAW)).toBe(false);
    drop_board_copy('b1');
    await flush_offline_writes();
    expect(await read_one('cache', RAW)).toBeUndefined();
  });
});

describe('a restart after offline changes', () => {
  const BOARD = 'get_board|{"boardId":"b1"}';
  type Board = {
    items: { id: string; name: string }[];
    cells: { item_id: string; value: unknown }[];
  };

  async function queue_changes(): Promise<string> {
    fake_host({ offline_key_get: KEY_A });
    fake_server({ 'GET /api/boards/b1': server_board() });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    const id = String(await run('create_item', { boardId: 'b1', name: 'Gamma' }));
    await run('set_cell', { boardId: 'b1', itemId: id, columnId: 'c1', value: 'new' });
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'edited' });
    await flush_offline_writes();
    return id;
  }

  async function board_after_restart(): Promise<Board> {
    await fresh_offline_page(true);
    fake_host({ offline_key_get: KEY_A });
    fake_server();
    go_offline();
    return (await run('get_board', { boardId: 'b1' })) as Board;
  }

  it.each([
    ['as the server sent it', false],
    ['with the changes already in it, as older pages stored it', true],
  ])('shows the queued changes once over a board stored %s', async (_n, patched) => {
    const id = await queue_changes();
    if (patched) {
      cache_set(BOARD, cache.get(BOARD));
      await flush_offline_writes();
    }
    const board = await board_after_restart();
    expect(board.items.map((i) => i.name)).toEqual(['Alpha', 'Beta', 'Gamma']);
    expect(board.items[2].id).toBe(id);
    expect(board.cells.map((c) => [c.item_id, c.value])).toEqual([
      [id, 'new'],
      ['i1', 'edited'],
    ]);
    expect(queue.map((e) => e.cmd)).toEqual(['create_item', 'set_cell', 'set_cell']);
  });

  it('a page closed while the queue is written keeps the queue stored before, whole', async () => {
    await queue_changes();
    // The next write's transaction ends as the page closing ends it: before it commits.
    const db = (await open_offline_db()) as IDBDatabase;
    const open = db.transaction.bind(db);
    const spy = vi.spyOn(db, 'transaction').mockImplementation((...a) => {
      const tx = open(...a);
      void Promise.resolve().then(() => tx.abort());
      return tx;
    });
    await run('set_cell', { boardId: 'b1', itemId: 'i2', columnId: 'c1', value: 'lost' });
    await flush_offline_writes();
    spy.mockRestore();
    const board = await board_after_restart();
    expect(queue.map((e) => e.args.value ?? e.args.name)).toEqual(['Gamma', 'new', 'edited']);
    expect(board.cells.map((c) => c.value)).toEqual(['new', 'edited']);
  });
});

describe('the stored queue', () => {
  // The browser's key ranges, so that the store's range reads and deletes run as in a page.
  beforeEach(() => vi.stubGlobal('IDBKeyRange', IDBKeyRange));
  afterEach(() => vi.unstubAllGlobals());

  const pin = (n: number): OfflineQueueEntry => ({
    id: 'e' + n,
    cmd: 'note_set_pin',
    args: { id: 'n' + n, pinned: true },
    at: n,
    label: 'Pinned a note',
    area: 'Notes',
  });
  const queue_records = async () =>
    (await read_all('meta')).filter(([k]) => k === 'queue' || k.startsWith('queue|'));

  async function reloaded(): Promise<OfflineQueueEntry[]> {
    await flush_offline_writes();
    await fresh_offline_page(true);
    fake_host({ offline_key_get: KEY_A });
    await wait_offline_load();
    return queue;
  }

  it('an older page’s single queue record is read in order and moved to a sealed record per entry', async () => {
    fake_host({ offline_key_get: KEY_A });
    const key = await crypto.subtle.importKey('raw', new Uint8Array(32).fill(7), 'AES-GCM', false, [
      'encrypt',
    ]);
    await write_one('meta', 'queue', await seal(key, true, [pin(1), pin(2), pin(3)]));
    await wait_offline_load();
    await flush_offline_writes();
    const records = await queue_records();
    expect(records.map(([k]) => k)).not.toContain('queue');
    expect(records).toHaveLength(3);
    for (const [, v] of records) expect(v).toMatchObject({ __enc: 1, kv: 2 });

    fake_server();
    go_offline();
    await run('note_set_pin', { id: 'n4', pinned: false });
    expect((await reloaded()).map((e) => e.args.id)).toEqual(['n1', 'n2', 'n3', 'n4']);
  });

  it('an edit seals its own entry only, however many are queued', async () => {
    fake_host({ offline_key_get: KEY_A });
    fake_server();
    go_offline();
    for (let i = 0; i < 5; i++) await run('note_set_pin', { id: 'n' + i, pinned: true });
    await flush_offline_writes();
    const encrypt = vi.spyOn(crypto.subtle, 'encrypt');
    try {
      await run('note_set_pin', { id: 'n9', pinned: true });
      await flush_offline_writes();
      expect(encrypt).toHaveBeenCalledTimes(1);
    } finally {
      encrypt.mockRestore();
    }
  });

  it('an entry changed while its write is under way is written again', () => {
    const e = pin(1);
    const first = plan_queue_write([e]);
    queue_entry_changed(e);
    first.done();
    expect(plan_queue_write([e]).puts.map(([k]) => k)).toEqual(first.puts.map(([k]) => k));
  });

  it('a replay that keeps some entries stores them in order, with their real ids and keys', async () => {
    fake_host({ offline_key_get: KEY_A });
    fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/items': { id: 'real1' },
      'PATCH /api/notes/n7': raw({ fail: 'Failed to fetch' }),
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    const temp = await run('create_item', { boardId: 'b1', name: 'Gamma' });
    // An entry queued by a page older than request keys gets one at its first attempt.
    set_queue([...queue, pin(7)]);
    save_queue();
    await run('set_cell', { boardId: 'b1', itemId: temp, columnId: 'c1', value: 'x' });
    await run('note_save', { note: { title: 'kept' } });
    await flush_offline_writes();
    go_online();
    await replay_offline_queue(queue.map((e) => e.id));
    const kept = queue.map((e) => [e.cmd, e.args.itemId ?? null, e.key]);
    expect(kept.map(([cmd, item]) => [cmd, item])).toEqual([
      ['note_set_pin', null],
      ['set_cell', 'real1'],
      ['note_save', null],
    ]);
    expect(kept[0][2]).toEqual(expect.any(String));
    expect((await reloaded()).map((e) => [e.cmd, e.args.itemId ?? null, e.key])).toEqual(kept);
    expect(await queue_records()).toHaveLength(3);

    // Sent in full, the queue leaves no record behind.
    fake_server({ 'GET /api/boards/b1': server_board() });
    go_online();
    expect(await replay_offline_queue(queue.map((e) => e.id))).toEqual({ done: 3, failed: [] });
    expect(await reloaded()).toEqual([]);
    expect(await queue_records()).toEqual([]);
  });
});

describe('kept files', () => {
  const MiB = 1_048_576;
  const entry = (id: string, size: number, used: number, pin = false): OfflineFileEntry => ({
    id,
    name: id,
    size,
    at: used,
    used,
    pin,
    board: null,
  });

  it.each([
    [
      '150 then 100 MiB: the older goes',
      [entry('a', 150 * MiB, 1), entry('b', 100 * MiB, 2)],
      ['a'],
    ],
    ['a pinned 300 MiB file stays', [entry('p', 300 * MiB, 1, true), entry('b', 100 * MiB, 2)], []],
    ['exactly at the limit nothing goes', [entry('a', 100 * MiB, 1), entry('b', 100 * MiB, 2)], []],
    [
      'least recently used first',
      [entry('new', 150 * MiB, 9), entry('old', 10 * MiB, 1), entry('mid', 60 * MiB, 5)],
      ['old', 'mid'],
    ],
  ])('%s', (_n, entries, gone) => {
    expect(files_to_trim(entries)).toEqual(gone);
  });

  it('a stored file reads back sealed after a reload; a trimmed one is gone', async () => {
    fake_host({ offline_key_get: KEY_A });
    await store_offline_file('f1', 'a.txt', 'aGk=', false, 'b1');
    await flush_offline_writes();
    const [[, rec]] = await read_all('files');
    expect(rec).toMatchObject({ __enc: 1, kv: 2 });
    await fresh_offline_page(true);
    fake_host({ offline_key_get: KEY_A });
    expect(await read_offline_file('f1')).toEqual({ name: 'a.txt', data: 'aGk=' });
    expect(await read_offline_file('nope')).toBeNull();
  });
});

describe('the sync pass', () => {
  const listed = (ids: string[]) =>
    ids.map((id) => ({ id, name: 'Board ' + id, workspace_id: 'w1', version: 1 }));

  async function synced_then_lost(lost: string[], queued: number) {
    let boards = listed(['b1', 'b2', 'b3']);
    fake_server({
      'GET /api/boards': () => ({ body: boards }),
      'GET /api/boards/b1': server_board('b1'),
      'GET /api/boards/b2': server_board('b2'),
      'GET /api/boards/b3': server_board('b3'),
    });
    await sync_offline_copy();
    go_offline();
    for (let i = 0; i < queued; i++) {
      await run('set_cell', { boardId: lost[0], itemId: 'i1', columnId: 'c1', value: i });
    }
    const { mark_reachable } = await import('../../reachability');
    mark_reachable();
    boards = listed(['b1', 'b2', 'b3'].filter((b) => !lost.includes(b)));
    return toasts(() => sync_offline_copy());
  }

  it.each([
    [
      ['b2'],
      0,
      'You no longer have access to Board b2. The offline copy was deleted from this computer.',
    ],
    [
      ['b2'],
      1,
      'You no longer have access to Board b2. The offline copy was deleted from this computer and 1 offline change was not sent.',
    ],
    [
      ['b2', 'b3'],
      2,
      'You no longer have access to Board b2, Board b3. The offline copy was deleted from this computer and 2 offline changes were not sent.',
    ],
  ])('losing %j with %i queued tells the user once', async (lost, queued, text) => {
    expect(await synced_then_lost(lost, queued)).toEqual([text]);
    expect(queue).toEqual([]);
    for (const b of lost) expect(cache.has(`get_board|{"boardId":"${b}"}`)).toBe(false);
  });

  it('skips unchanged boards and refuses to switch off a board with changes waiting', async () => {
    const server = fake_server({
      'GET /api/boards': listed(['b1']),
      'GET /api/boards/b1': server_board('b1'),
    });
    await sync_offline_copy();
    const reads = () => server.calls.filter((c) => c.path === '/api/boards/b1').length;
    expect(reads()).toBe(1);
    await sync_offline_copy();
    expect(reads()).toBe(1);
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 1 });
    await expect(set_board_offline('b1', false)).rejects.toThrow(
      'This project has 1 offline change waiting to be sent. Reconnect and send them first.',
    );
  });

  it('a project switched to online only is not stored again when it is opened', async () => {
    fake_server({
      'GET /api/boards': listed(['b1', 'b2']),
      'GET /api/boards/b1': server_board('b1'),
      'GET /api/boards/b2': server_board('b2'),
    });
    await sync_offline_copy();
    await set_board_offline('b1', false);
    await run('get_board', { boardId: 'b1', delta: true });
    await run('list_views', { boardId: 'b1' });
    await flush_offline_writes();
    const stored = (await read_all('cache')).map(([k]) => String(k));
    expect(stored.filter((k) => k.includes('"b1"') && !k.startsWith('list_boards|'))).toEqual([]);
    expect(stored).toContain('get_board|{"boardId":"b2"}');

    // Switched on again, the next pass stores it.
    await set_board_offline('b1', true);
    await sync_offline_copy();
    await flush_offline_writes();
    expect((await read_all('cache')).map(([k]) => String(k))).toContain(
      'get_board|{"boardId":"b1"}',
    );
  });

  it('a new page offline cannot open a project kept online only, and opens a kept one', async () => {
    fake_server({
      'GET /api/boards': listed(['b1', 'b2']),
      'GET /api/boards/b1': server_board('b1'),
      'GET /api/boards/b2': server_board('b2'),
    });
    await sync_offline_copy();
    await set_board_offline('b1', false);
    await run('get_board', { boardId: 'b1' });
    const skip = localStorage.getItem('velora.offline.skip');
    await fresh_offline_page(true);
    localStorage.setItem('velora.offline.skip', String(skip));
    go_offline();
    expect((await failure(run('get_board', { boardId: 'b1' }))).message).toBe(NOT_SAVED_TEXT);
    expect(await run('get_board', { boardId: 'b2' })).toMatchObject({ board: { id: 'b2' } });
  });
});
