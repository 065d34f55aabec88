// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { open_board_events } from '../sync/boardEvents';
import { open_live_board, set_board_refresh, stop_live_board } from '../sync/liveBoard';
import {
  SYNC_EVENT,
  read_sync_meta,
  relative_time_text,
  sync_state,
  write_sync_meta,
  type BoardSyncState,
} from '../sync/syncState';
import { mark_reachable, mark_unreachable, reset_reachability } from '../reachability';
import { server_request } from '../serverRequest';
import { install_fake_event_source, settle, type FakeEventSource } from './fakeEventSource';
import { install_fake_fetch, ticket_requests, type FakeReply, type FakeRequest } from './fakeFetch';

let ES: typeof FakeEventSource;
let refreshes = 0;
let refreshFails = false;
let boardEvents: Record<string, unknown>[] = [];
let states: BoardSyncState[] = [];
const onBoardEvent = (e: Event) => boardEvents.push((e as CustomEvent).detail);
const onSync = (e: Event) => states.push((e as CustomEvent).detail);

function sign_in(): void {
  localStorage.setItem('velora.server.token', 'tok 1&2');
  localStorage.setItem(
    'velora.server.user',
    JSON.stringify({ id: 'u-me', email: 'me@example.test', role: 'editor' }),
  );
}

function serve(route: (r: FakeRequest) => FakeReply = () => ({ body: { ok: true } })) {
  return install_fake_fetch(route);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-10T12:00:00Z'));
  localStorage.clear();
  ES = install_fake_event_source();
  refreshes = 0;
  refreshFails = false;
  set_board_refresh(async () => {
    refreshes += 1;
    if (refreshFails) throw new Error('Cannot reach the server');
  });
  boardEvents = [];
  states = [];
  window.addEventListener('velora:board-event', onBoardEvent);
  window.addEventListener(SYNC_EVENT, onSync);
});

afterEach(() => {
  stop_live_board();
  window.removeEventListener('velora:board-event', onBoardEvent);
  window.removeEventListener(SYNC_EVENT, onSync);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  reset_reachability();
  vi.useRealTimers();
});

// Opens the board and lets the first poll finish, so that later counts are the events' own.
async function open(board = 'b1', desktop = false): Promise<void> {
  open_live_board(board, desktop);
  await settle();
  refreshes = 0;
}

describe('events of the open board', () => {
  it.each([
    ['own edit, its event 1 s later', 'u-me', 1000, false],
    ['own edit, its event 4 s later', 'u-me', 4000, true],
    ['own id, no write of ours for a while (another window)', 'u-me', null, true],
    ['another user 1 s after our edit', 'u-2', 1000, true],
    ["the server's own rule sweep", null, 1000, true],
  ] as const)('%s → reload %s', async (_name, actor, afterWriteMs, reloads) => {
    sign_in();
    serve();
    await open();
    if (afterWriteMs !== null) {
      await server_request('POST', '/api/boards/b1/cells', { value: 1 });
      await vi.advanceTimersByTimeAsync(afterWriteMs);
    } else await vi.advanceTimersByTimeAsync(9000);
    refreshes = 0;
    ES.latest().emit({ board_id: 'b1', actor_id: actor, entity: 'cell' }, 'change');
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(reloads ? 1 : 0);
    expect(boardEvents).toHaveLength(reloads ? 1 : 0);
  });

  it.each([
    ['contact', 0],
    ['raid', 0],
    ['doc', 0],
    ['item', 1],
    ['group', 1],
  ])('an event about a %s fires the window event and reloads %i time(s)', async (entity, n) => {
    sign_in();
    serve();
    await open();
    ES.latest().emit({ board_id: 'b1', actor_id: 'u-2', entity, seq: 7 }, 'change');
    await vi.advanceTimersByTimeAsync(0);
    expect(boardEvents).toEqual([{ board_id: 'b1', actor_id: 'u-2', entity, seq: 7 }]);
    expect(refreshes).toBe(n);
    expect(read_sync_meta('b1').fetched).toBe(Date.now());
  });

  it('takes unnamed messages and resyncs, drops what does not parse', async () => {
    sign_in();
    serve();
    await open();
    const es = ES.latest();
    es.emit('{oops');
    es.emit('[1,2]');
    es.emit({ entity: 'cell', actor_id: 'u-2' });
    es.emit({ entity: 'board', actor_id: 'u-2' }, 'resync');
    await vi.advanceTimersByTimeAsync(0);
    expect(boardEvents.map((e) => [e.board_id, e.entity])).toEqual([
      ['b1', 'cell'],
      ['b1', 'board'],
    ]);
  });

  it('reloads when the user changed who is on the open board, and not for another board', async () => {
    sign_in();
    serve();
    await open();
    const members = (boardId: string) =>
      window.dispatchEvent(
        new CustomEvent('velora:board-members-changed', { detail: { boardId } }),
      );
    members('b2');
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(0);
    members('b1');
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(1);
    stop_live_board();
    members('b1');
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(1);
  });

  it('folds a burst of changes into one more reload while one runs', async () => {
    sign_in();
    serve();
    let release: () => void = () => {};
    await open();
    set_board_refresh(() => {
      refreshes += 1;
      return new Promise<void>((r) => (release = r));
    });
    for (let i = 0; i < 5; i++) ES.latest().emit({ entity: 'cell', actor_id: 'u-2' }, 'change');
    expect(refreshes).toBe(1);
    release();
    await vi.advanceTimersByTimeAsync(0);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(2);
  });
});

describe('the stream connection', () => {
  it('addresses the board URL-encoded, with a ticket asked for with the token', async () => {
    sign_in();
    open_board_events('a/b c', () => {});
    await settle();
    expect(ES.latest().url).toBe('http://127.0.0.1:8420/api/boards/a%2Fb%20c/events?ticket=tk-1');
    expect(ticket_requests.map((r) => r.headers['Authorization'])).toEqual(['Bearer tok 1&2']);
    // Each connection takes a fresh ticket.
    ES.latest().fail();
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(ES.latest().url).toBe('http://127.0.0.1:8420/api/boards/a%2Fb%20c/events?ticket=tk-2');
  });

  it('reconnects after 2, 4, 8, 16 and 30 s, and after 2 s again once a stream opened', async () => {
    sign_in();
    open_board_events('b1', () => {});
    await settle();
    const waits: number[] = [];
    for (let i = 0; i < 6; i++) {
      const before = ES.all.length;
      ES.latest().fail();
      let waited = 0;
      while (ES.all.length === before) {
        await vi.advanceTimersByTimeAsync(1000);
        waited += 1000;
      }
      waits.push(waited);
      if (i === 4) ES.latest().open();
    }
    expect(waits).toEqual([2000, 4000, 8000, 16000, 30000, 2000]);
    expect(ES.open_count()).toBe(1);
  });

  it('waits 5 s while there is no token, and stops everything when closed', async () => {
    sign_in();
    const close = open_board_events('b1', () => {});
    await settle();
    localStorage.removeItem('velora.server.token');
    ES.latest().fail();
    await vi.advanceTimersByTimeAsync(2000);
    expect(ES.all).toHaveLength(1);
    sign_in();
    await vi.advanceTimersByTimeAsync(4999);
    expect(ES.all).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(ES.all).toHaveLength(2);
    close();
    ES.latest().fail();
    await vi.advanceTimersByTimeAsync(60000);
    expect(ES.all).toHaveLength(2);
    expect(ES.open_count()).toBe(0);
  });

  it('opens nothing while signed out', () => {
    open_board_events('b1', () => {});
    open_live_board('b1', true);
    expect(ES.all).toEqual([]);
    expect(sync_state().phase).toBe('off');
  });
});

describe('polling and the sync state', () => {
  it('polls at once, every 4 s until the first event, then every 30 s', async () => {
    sign_in();
    serve();
    open_live_board('b1', false);
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(1);
    await vi.advanceTimersByTimeAsync(8000);
    expect(refreshes).toBe(3);
    ES.latest().emit({ entity: 'contact' }, 'change');
    await vi.advanceTimersByTimeAsync(29999);
    expect(refreshes).toBe(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(refreshes).toBe(4);
  });

  it('goes offline when a poll fails and online with the time when one succeeds', async () => {
    sign_in();
    serve();
    write_sync_meta('b1', { fetched: 111 });
    refreshFails = true;
    open_live_board('b1', false);
    expect(states[0]).toMatchObject({ phase: 'online', boardId: 'b1', lastFetchedAt: 111 });
    await vi.advanceTimersByTimeAsync(0);
    expect(sync_state()).toMatchObject({ phase: 'offline', lastError: 'Cannot reach the server' });
    refreshFails = false;
    await vi.advanceTimersByTimeAsync(4000);
    expect(sync_state()).toMatchObject({
      phase: 'online',
      lastFetchedAt: Date.now(),
      lastError: '',
    });
    expect(read_sync_meta('b1').fetched).toBe(Date.now());
  });

  it("follows the browser's online and offline events, and polls nothing offline", async () => {
    sign_in();
    serve();
    await open();
    window.dispatchEvent(new Event('offline'));
    expect(sync_state().phase).toBe('offline');
    window.dispatchEvent(new Event('online'));
    expect(sync_state().phase).toBe('online');
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    await vi.advanceTimersByTimeAsync(4000);
    expect(refreshes).toBe(0);
    expect(sync_state().phase).toBe('offline');
  });

  it('polls at once when the server answers again, not at the next steady poll', async () => {
    sign_in();
    serve();
    await open();
    ES.latest().emit({ entity: 'contact' }, 'change');
    refreshFails = true;
    await vi.advanceTimersByTimeAsync(30000);
    expect(sync_state().phase).toBe('offline');
    refreshFails = false;
    refreshes = 0;
    // Still unreachable: nothing is asked.
    mark_unreachable('Cannot reach the server', true);
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(0);
    mark_reachable();
    await vi.advanceTimersByTimeAsync(0);
    expect(refreshes).toBe(1);
    expect(sync_state()).toMatchObject({ phase: 'online', lastError: '' });
  });

  it('stops the stream, the polls and the listeners when the board closes', async () => {
    sign_in();
    serve();
    await open();
    stop_live_board();
    expect(ES.open_count()).toBe(0);
    expect(sync_state().phase).toBe('off');
    await vi.advanceTimersByTimeAsync(60000);
    window.dispatchEvent(new Event('offline'));
    expect(refreshes).toBe(0);
    expect(sync_state().phase).toBe('off');
  });
});

describe('desktop check-out', () => {
  it.each<[string, unknown]>([
    ['nested record', { id: 'k-top', checkout: { id: 'k-7' } }],
    ['top-level id only', { id: 'k-7' }],
  ])('checks a board out once per computer (%s)', async (_name, reply) => {
    sign_in();
    const calls = serve(() => ({ body: reply }));
    await open('b 1', true);
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['POST', '/api/boards/b%201/checkout', { purpose: 'Offline continuity', banner: false }],
    ]);
    expect(read_sync_meta('b 1').checkout).toBe('k-7');
    expect(sync_state().checkoutId).toBe('k-7');
    await open('b 1', true);
    expect(calls).toHaveLength(1);
  });

  it('leaves the board without a check-out when it fails or outside the desktop', async () => {
    sign_in();
    const calls = serve(() => ({ status: 500, body: { message: 'no' } }));
    await open('b1', true);
    expect(read_sync_meta('b1').checkout).toBeNull();
    await open('b2', false);
    expect(calls.map((c) => c.path)).toEqual(['/api/boards/b1/checkout']);
  });
});

describe('relative_time_text', () => {
  const now = new Date(2026, 2, 10, 15, 30, 0).getTime();
  it.each([
    [0, 'never'],
    [now - 9_999, 'just now'],
    [now - 42_500, '42 sec ago'],
    [now - 150_000, '3 min ago'],
    [new Date(2026, 2, 10, 9, 5).getTime(), 'at 09:05'],
    [new Date(2026, 2, 8, 23, 59).getTime(), 'Sun 23:59'],
  ])('%i → %s', (ms, text) => {
    expect(relative_time_text(ms, now)).toBe(text);
  });
});
