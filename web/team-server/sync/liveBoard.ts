// Live sync of the open board: the event stream brings other people's changes at once, polling
// is the safety net (often until the stream has proved itself, rarely after), and inside the
// desktop host the board is checked out once per computer so the team sees where it is open.

import { is_offline } from '../reachability';
import { server_request } from '../serverRequest';
import { server_base } from '../serverAddress';
import { session_token } from '../serverUser';
import { open_board_events, type BoardEvent } from './boardEvents';
import {
  read_sync_meta,
  reset_sync_state,
  set_sync_state,
  sync_state,
  write_sync_meta,
} from './syncState';

export const BOARD_EVENT = 'velora:board-event';
export const FIRST_POLL_MS = 4000;
export const STEADY_POLL_MS = 30000;
export const CHECKOUT_PURPOSE = 'Offline continuity';

// Entities whose views reload themselves from the event; the board bundle does not hold them.
const SELF_RELOADING = new Set(['doc', 'contact', 'raid']);

type Refresh = () => Promise<unknown>;

let refresh: Refresh = async () => {};
let stop: (() => void) | null = null;

/** The board store's refresh, run for other people's changes and by the poll. */
export function set_board_refresh(fn: Refresh): void {
  refresh = fn;
}

const browser_online = () =>
  typeof navigator === 'undefined' || typeof navigator.onLine !== 'boolean' || navigator.onLine;

const error_text = (e: unknown) => (e instanceof Error ? e.message : String(e ?? ''));

async function check_out(boardId: string, isCurrent: () => boolean): Promise<void> {
  try {
    const reply = await server_request<Record<string, unknown> | null>(
      'POST',
      '/api/boards/' + encodeURIComponent(boardId) + '/checkout',
      { purpose: CHECKOUT_PURPOSE, banner: false },
    );
    const nested = reply?.checkout as Record<string, unknown> | undefined;
    const raw = nested?.id ?? reply?.id;
    if (raw === null || raw === undefined || raw === '') return;
    const id = String(raw);
    write_sync_meta(boardId, { checkout: id });
    if (isCurrent()) set_sync_state({ checkoutId: id });
  } catch {
    // Tried again at the next opening.
  }
}

export function stop_live_board(): void {
  stop?.();
  stop = null;
  reset_sync_state();
}

export function open_live_board(boardId: string | null, inDesktopHost: boolean): void {
  stop_live_board();
  if (!boardId || server_base() === '' || !session_token()) return;

  const meta = read_sync_meta(boardId);
  set_sync_state({
    phase: browser_online() ? 'online' : 'offline',
    boardId,
    lastFetchedAt: meta.fetched,
    checkoutId: meta.checkout,
    lastError: '',
  });

  let live = true;
  const isCurrent = () => live;
  if (inDesktopHost && !meta.checkout) void check_out(boardId, isCurrent);

  // One refresh at a time; changes that arrive meanwhile are folded into one more run.
  let running: Promise<void> | null = null;
  let again = false;
  const run_refresh = (): Promise<void> => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          await refresh();
        } while (again && live);
      } finally {
        running = null;
      }
    })();
    return running;
  };

  const poll = async () => {
    if (!browser_online()) {
      set_sync_state({ phase: 'offline' });
      return;
    }
    try {
      await run_refresh();
      if (!live) return;
      const now = Date.now();
      write_sync_meta(boardId, { fetched: now });
      set_sync_state({ phase: 'online', lastFetchedAt: now, lastError: '' });
    } catch (e) {
      if (live) set_sync_state({ phase: 'offline', lastError: error_text(e) });
    }
  };

  let pollEvery = FIRST_POLL_MS;
  let pollTimer = setInterval(() => void poll(), pollEvery);

  const onEvent = (ev: BoardEvent) => {
    if (!live) return;
    if (pollEvery !== STEADY_POLL_MS) {
      pollEvery = STEADY_POLL_MS;
      clearInterval(pollTimer);
      pollTimer = setInterval(() => void poll(), pollEvery);
    }
    window.dispatchEvent(new CustomEvent(BOARD_EVENT, { detail: { board_id: boardId, ...ev } }));
    const now = Date.now();
    write_sync_meta(boardId, { fetched: now });
    set_sync_state({ lastFetchedAt: now });
    const entity = typeof ev.entity === 'string' ? ev.entity : '';
    if (ev.actor_is_me !== true && !SELF_RELOADING.has(entity)) {
      run_refresh().catch(() => {});
    }
  };
  const closeStream = open_board_events(boardId, onEvent);

  const onOnline = () => set_sync_state({ phase: 'online' });
  const onOffline = () => set_sync_state({ phase: 'offline' });
  // The server answering again ends an offline phase at once, not at the next steady poll, so
  // the sync banner does not go on saying "offline" under "Back online".
  const onNet = () => {
    if (running === null && sync_state().phase === 'offline' && !is_offline()) void poll();
  };
  // The user's own change of who is on the board comes back as their own event, which is
  // skipped: its people are read again here, so a new member can be picked at once.
  const onMembers = (e: Event) => {
    const detail = (e as CustomEvent<{ boardId?: unknown } | undefined>).detail;
    if (live && detail?.boardId === boardId) run_refresh().catch(() => {});
  };
  window.addEventListener('online', onOnline);
  window.addEventListener('offline', onOffline);
  window.addEventListener('velora:net-changed', onNet);
  window.addEventListener('velora:board-members-changed', onMembers);

  void poll();

  stop = () => {
    live = false;
    closeStream();
    clearInterval(pollTimer);
    window.removeEventListener('online', onOnline);
    window.removeEventListener('offline', onOffline);
    window.removeEventListener('velora:net-changed', onNet);
    window.removeEventListener('velora:board-members-changed', onMembers);
  };
}
