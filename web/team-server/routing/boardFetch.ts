// Reading a board from the team server: a delta over the raw copy while that copy is fresh, a
// full read otherwise, and one request for every caller asking the same thing at once.

import { get_cache_store } from '../getCache';
import { server_request, server_write_count } from '../serverRequest';
import { is_obj, list_of, seg, type Obj } from './args';
import { id_set, leaves_as_is, merge_board_delta } from './boardDelta';
import { count_shared_fetch, record_fetch, remember_rules } from './boardState';

/** A full read at least this often, whatever the deltas say. */
export const FULL_READ_EVERY_MS = 600_000;

export const raw_key = (boardId: string) => '__raw|' + JSON.stringify(boardId);

/** The last full board the server sent, with deltas laid over it; null when none is kept. */
export function raw_copy(boardId: string): Obj | null {
  const store = get_cache_store();
  const key = raw_key(boardId);
  if (!store.has(key)) return null;
  const raw = store.get(key);
  return is_obj(raw) ? raw : null;
}

// The raw copy is kept as it is, not cloned: it is never changed in place (a merge builds a new
// board) and a 10,000-item board is too big to copy on every read.
function keep_raw(boardId: string, raw: Obj): void {
  get_cache_store().set(raw_key(boardId), raw);
}

function board_seq(raw: Obj): number {
  const seq = Number(is_obj(raw.board) ? raw.board.seq : undefined);
  return Number.isFinite(seq) ? seq : 0;
}

async function read_delta(boardId: string): Promise<Obj | null> {
  const raw = raw_copy(boardId);
  if (!raw) return null;
  const seq = board_seq(raw);
  const fullAt = Number(raw.__full_at);
  if (!(seq > 0) || !(Date.now() - fullAt < FULL_READ_EVERY_MS)) return null;
  try {
    const delta = await server_request('GET', `/api/boards/${seg(boardId)}/changes?since=${seq}`);
    if (!is_obj(delta) || delta.full) return null;
    // An unchanged board keeps its stored copy: storing it again would seal a whole board.
    const same = leaves_as_is(raw, delta);
    const merged = same ? raw : merge_board_delta(raw, delta);
    if (!same) keep_raw(boardId, merged);
    record_fetch(delta.unchanged ? 'unchanged' : 'delta', delta, [...id_set(delta.other)]);
    return merged;
  } catch {
    return null;
  }
}

async function read_full(boardId: string): Promise<Obj> {
  const reply = await server_request('GET', `/api/boards/${seg(boardId)}`);
  const raw: Obj = { ...(is_obj(reply) ? reply : {}), __full_at: Date.now() };
  keep_raw(boardId, raw);
  record_fetch('full', reply, []);
  return raw;
}

const inflight = new Map<string, Promise<unknown>>();

/** One request for every caller with the same key; the write counter in the key keeps a read
 *  started before a write from answering a caller after it. */
export function shared<T>(key: string, read: () => Promise<T>, isBoard = false): Promise<T> {
  const full = key + '|' + server_write_count();
  const running = inflight.get(full);
  if (running) {
    if (isBoard) count_shared_fetch();
    return running as Promise<T>;
  }
  const p = read().finally(() => inflight.delete(full));
  inflight.set(full, p);
  return p;
}

/** The server's full board, fresh or merged from a delta. */
export function fetch_board(boardId: string, delta: boolean): Promise<Obj> {
  return shared(
    boardId + (delta ? '|d|' : '|f|'),
    async () => {
      if (delta) {
        const merged = await read_delta(boardId);
        if (merged) return merged;
      }
      return read_full(boardId);
    },
    true,
  );
}

/** The board's rules as the server keeps them; remembered for `toggle_automation`. */
export function list_server_automations(boardId: string): Promise<Obj[]> {
  return shared(boardId + '|a|', async () => {
    const reply = await server_request('GET', `/api/boards/${seg(boardId)}/automations`);
    const rules = list_of(reply, 'automations').filter(is_obj) as Obj[];
    remember_rules(rules);
    return rules;
  });
}
