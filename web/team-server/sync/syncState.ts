// The state of the open board's live sync, announced on every change, and the small record per
// board that outlives the page (when it was last fetched, and the desktop's check-out of it).

import { local_get, local_set } from '../localKeys';

export const SYNC_EVENT = 'velora:sync-changed';
export const SYNC_META_PREFIX = 'velora.sync.meta.';

export type SyncPhase = 'off' | 'online' | 'offline';

export interface BoardSyncState {
  phase: SyncPhase;
  boardId: string | null;
  lastFetchedAt: number;
  checkoutId: string | null;
  lastError: string;
}

export interface SyncMeta {
  fetched: number;
  checkout: string | null;
}

const OFF: BoardSyncState = {
  phase: 'off',
  boardId: null,
  lastFetchedAt: 0,
  checkoutId: null,
  lastError: '',
};

let state: BoardSyncState = { ...OFF };

export function sync_state(): BoardSyncState {
  return { ...state };
}

/** Replaces parts of the state; a real change is announced with the whole state. */
export function set_sync_state(patch: Partial<BoardSyncState>): void {
  const next = { ...state, ...patch };
  const keys = Object.keys(next) as (keyof BoardSyncState)[];
  if (keys.every((k) => next[k] === state[k])) return;
  state = next;
  if (typeof window !== 'undefined') {
    window.dispatchEvent(new CustomEvent(SYNC_EVENT, { detail: { ...state } }));
  }
}

export function reset_sync_state(): void {
  set_sync_state(OFF);
}

export function read_sync_meta(boardId: string): SyncMeta {
  const text = local_get(SYNC_META_PREFIX + boardId);
  let raw: unknown;
  try {
    raw = text === null ? null : JSON.parse(text);
  } catch {
    raw = null;
  }
  const r = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const fetched = typeof r.fetched === 'number' && Number.isFinite(r.fetched) ? r.fetched : 0;
  const checkout =
    typeof r.checkout === 'string' && r.checkout !== ''
      ? r.checkout
      : typeof r.checkout === 'number'
        ? String(r.checkout)
        : null;
  return { fetched, checkout };
}

export function write_sync_meta(boardId: string, patch: Partial<SyncMeta>): void {
  local_set(SYNC_META_PREFIX + boardId, JSON.stringify({ ...read_sync_meta(boardId), ...patch }));
}

const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const two = (n: number) => String(n).padStart(2, '0');

/** How long ago a sync was, in the words of the sync banner. */
export function relative_time_text(ms: number, now: number): string {
  if (!ms) return 'never';
  const ago = now - ms;
  if (ago < 10_000) return 'just now';
  if (ago < 60_000) return Math.floor(ago / 1000) + ' sec ago';
  if (ago < 3_600_000) return Math.round(ago / 60_000) + ' min ago';
  const then = new Date(ms);
  const today = new Date(now);
  const clock = two(then.getHours()) + ':' + two(then.getMinutes());
  if (then.toDateString() === today.toDateString()) return 'at ' + clock;
  return WEEKDAYS[then.getDay()] + ' ' + clock;
}
