// The periodic refresh of every board the user can see, and the per-board switch between kept
// offline and online only.

import { json_text } from '../jsonText';
import { is_offline } from '../reachability';
import { raw_key } from '../routing/boardFetch';
import { last_fetch_info } from '../routing/boardState';
import { arg_board, is_obj, type Obj } from './boardCopies';
import { cache, cache_delete, cache_set, fire, queue, save_queue, set_queue } from './offlineState';
import { names_board, save_skip_list, skip_list } from './skipList';

export type Invoke = (name: string, args?: Obj) => Promise<unknown>;

export interface SyncStats {
  at: number;
  checked: number;
  changed: number;
  bytes: number;
  removed: number;
  delta: number;
  full: number;
}

interface BoardVersion {
  v: unknown;
  ws: string;
  name: string;
}

export const SKIPPED = '__skip';

let invoker: Invoke | null = null;
let running = false;
let stats: SyncStats | null = null;

export function set_sync_invoke(invoke: Invoke | null): void {
  invoker = invoke;
}

export const last_sync_stats = (): SyncStats | null => (stats ? { ...stats } : null);

export function versions(): Record<string, BoardVersion> {
  const v = cache.get('__ver');
  return is_obj(v) ? (v as Record<string, BoardVersion>) : {};
}

/** Drops the board's cached answers; answers how many. */
export function drop_board_copy(boardId: string): number {
  let n = 0;
  for (const key of [...cache.keys()]) {
    if (names_board(key, boardId)) {
      cache_delete(key);
      n++;
    }
  }
  cache_delete(raw_key(boardId));
  return n;
}

const queued_for = (boardId: string) => queue.filter((e) => arg_board(e.args) === boardId);

/** Drops the board's cached answers and its queued changes; answers how many changes went. */
export function purge_board_copy(boardId: string): number {
  drop_board_copy(boardId);
  const gone = queued_for(boardId).length;
  if (gone > 0) {
    set_queue(queue.filter((e) => arg_board(e.args) !== boardId));
    save_queue();
  }
  return gone;
}

const json_size = (v: unknown) => json_text(v).length;

function removed_text(names: string[], dropped: number): string {
  let text =
    'You no longer have access to ' +
    names.join(', ') +
    '. The offline copy was deleted from this computer';
  if (dropped > 0) {
    text +=
      ' and ' + dropped + ' offline change' + (dropped === 1 ? ' was' : 's were') + ' not sent';
  }
  return text + '.';
}

export async function sync_offline_copy(): Promise<void> {
  if (!invoker || running || is_offline()) return;
  running = true;
  const invoke = invoker;
  const s: SyncStats = {
    at: Date.now(),
    checked: 0,
    changed: 0,
    bytes: 0,
    removed: 0,
    delta: 0,
    full: 0,
  };
  try {
    const boards = await invoke('list_boards', { all: true });
    if (!Array.isArray(boards)) return;
    s.bytes += json_size(boards);
    for (const name of ['notes_list', 'programmes_list', 'list_templates']) {
      try {
        s.bytes += json_size(await invoke(name, {}));
      } catch {
        // A list that fails keeps its older copy.
      }
    }
    const listed = boards.filter(is_obj) as Obj[];
    const ver = { ...versions() };
    const listedIds = new Set(listed.map((b) => String(b.id)));
    const spaces = new Set(listed.map((b) => String(b.workspace_id ?? '')));
    const lost: string[] = [];
    let dropped = 0;
    for (const [id, rec] of Object.entries(ver)) {
      if (listedIds.has(id) || !spaces.has(rec.ws ?? '')) continue;
      dropped += purge_board_copy(id);
      delete ver[id];
      lost.push(rec.name || 'a project');
      s.removed++;
    }
    if (lost.length > 0) fire('velora:toast', removed_text(lost, dropped));
    const skip = new Set(skip_list());
    for (const b of listed) {
      if (is_offline()) break;
      const id = String(b.id);
      const ws = String(b.workspace_id ?? '');
      const name = String(b.name ?? '');
      s.checked++;
      if (skip.has(id)) {
        if (ver[id]?.v !== SKIPPED) drop_board_copy(id);
        ver[id] = { v: SKIPPED, ws, name };
        continue;
      }
      const version = b.version ?? null;
      const key = 'get_board|' + JSON.stringify({ boardId: id });
      if (cache.has(key) && version !== null && ver[id]?.v === version) continue;
      s.changed++;
      await invoke('get_board', { boardId: id, delta: true });
      const info = last_fetch_info();
      s.bytes += info?.bytes ?? 0;
      if (info?.mode === 'full') s.full++;
      else s.delta++;
      const isDelta = info !== null && info.mode !== 'full';
      for (const [part, cmd] of [
        ['view', 'list_views'],
        ['raid', 'list_raid'],
      ]) {
        const cached = cache.has(cmd + '|' + JSON.stringify({ boardId: id }));
        if (isDelta && cached && !info.other.includes(part)) continue;
        await invoke(cmd, { boardId: id }).catch(() => undefined);
      }
      await invoke('roster_list', { boardId: id }).catch(() => undefined);
      ver[id] = { v: version, ws, name };
    }
    cache_set('__ver', ver);
    cache_set('__at', Date.now());
    stats = s;
  } catch {
    // A pass that fails leaves the copy as it was; the next one tries again.
  } finally {
    running = false;
    fire('velora:offline-queue', queue.length);
  }
}

export const SWITCH_OFF_REFUSED = (n: number) =>
  'This project has ' +
  n +
  ' offline change' +
  (n === 1 ? '' : 's') +
  ' waiting to be sent. Reconnect and send them first.';

export async function set_board_offline(boardId: string, keep: boolean): Promise<null> {
  const skip = skip_list().filter((id) => id !== boardId);
  const ver = { ...versions() };
  const rec = ver[boardId] ?? { v: null, ws: '', name: '' };
  if (keep) {
    ver[boardId] = { ...rec, v: null };
  } else {
    const waiting = queued_for(boardId).length;
    if (waiting > 0) throw new Error(SWITCH_OFF_REFUSED(waiting));
    skip.push(boardId);
    drop_board_copy(boardId);
    ver[boardId] = { ...rec, v: SKIPPED };
  }
  save_skip_list(skip);
  cache_set('__ver', ver);
  fire('velora:offline-queue', queue.length);
  if (keep) void sync_offline_copy();
  return null;
}

export interface BoardSummary {
  id: string;
  name: string;
  bytes: number;
  version: unknown;
  keep: boolean;
  ws: string;
  waiting: number;
}

export function offline_board_summary(): BoardSummary[] {
  return Object.entries(versions()).map(([id, rec]) => {
    const keep = rec.v !== SKIPPED;
    let bytes = 0;
    if (keep) for (const [k, v] of cache) if (names_board(k, id)) bytes += json_size(v);
    return {
      id,
      name: rec.name,
      bytes,
      version: rec.v,
      keep,
      ws: rec.ws,
      waiting: queued_for(id).length,
    };
  });
}

export function offline_cache_stats(): { projects: number; entries: number } {
  let projects = 0;
  for (const k of cache.keys()) if (k.startsWith('get_board|')) projects++;
  return { projects, entries: cache.size };
}

export function reset_sync_state(): void {
  invoker = null;
  running = false;
  stats = null;
}
