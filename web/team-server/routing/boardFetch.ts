// Reading a board from the team server: a delta over the raw copy while that copy is fresh, a
// full read otherwise, and one request for every caller asking the same thing at once.

import { get_cache_store } from '../getCache';
import { JsonText } from '../jsonText';
import { server_read_text, server_request, server_write_count } from '../serverRequest';
import { is_obj, list_of, seg, type Obj } from './args';
import { id_set, leaves_as_is, merge_board_delta } from './boardDelta';
import { count_shared_fetch, record_fetch, remember_rules } from './boardState';

/** A full read at least this often, whatever the deltas say. */
export const FULL_READ_EVERY_MS = 600_000;

export const raw_key = (boardId: string) => '__raw|' + JSON.stringify(boardId);

// A full read is kept as the text the server sent (with the read's time added), and its seq
// beside it: a delta can be asked for without opening it, and no objects of it outlive the
// read. The seq and time are known only to this page; a stored text reopens as its object.
const facts = new WeakMap<JsonText, { seq: number; fullAt: number }>();

function parsed(text: string): Obj | null {
  try {
    const v: unknown = JSON.parse(text);
    return is_obj(v) ? v : null;
  } catch {
    return null;
  }
}

/** The server's object text with `__full_at` added; null for a text that is no object. */
function with_full_at(text: string, at: number): string | null {
  const t = text.trim();
  if (!t.startsWith('{') || !t.endsWith('}')) return null;
  const head = t.slice(0, -1);
  return head + (head.trim() === '{' ? '' : ',') + '"__full_at":' + at + '}';
}

// Each in a scope of its own, so that a kept `again` holds nothing but what it names.
const from_text =
  (text: string): (() => Obj) =>
  () =>
    parsed(text) ?? {};
const as_is =
  (board: Obj): (() => Obj) =>
  () =>
    board;

interface Kept {
  seq: number;
  fullAt: number;
  text: string | null;
  /** The kept board; a new object each time when it is kept as text. */
  open(): Obj;
}

function kept_raw(boardId: string): Kept | null {
  const store = get_cache_store();
  const key = raw_key(boardId);
  if (!store.has(key)) return null;
  let raw = store.get(key);
  if (raw instanceof JsonText) {
    const known = facts.get(raw);
    if (known) return { ...known, text: raw.text, open: from_text(raw.text) };
    raw = parsed(raw.text);
  }
  if (!is_obj(raw)) return null;
  return { seq: board_seq(raw), fullAt: Number(raw.__full_at), text: null, open: as_is(raw) };
}

/** The last full board the server sent, with deltas laid over it; null when none is kept. */
export function raw_copy(boardId: string): Obj | null {
  return kept_raw(boardId)?.open() ?? null;
}

// A merged board is kept as it is, not cloned: it is never changed in place (a merge builds a
// new board) and a 10,000-item board is too big to copy on every read.
function keep_raw(boardId: string, raw: Obj | JsonText): void {
  get_cache_store().set(raw_key(boardId), raw);
}

function board_seq(raw: Obj): number {
  const seq = Number(is_obj(raw.board) ? raw.board.seq : undefined);
  return Number.isFinite(seq) ? seq : 0;
}

/** A board read: the board, and a way to have it again for a copy that must share nothing with
 *  it (shaped from the kept text anew, or the kept board itself, which nothing changes). */
export interface BoardRead {
  board: Obj;
  again(): Obj;
}

async function read_delta(boardId: string): Promise<BoardRead | null> {
  const kept = kept_raw(boardId);
  if (!kept) return null;
  if (!(kept.seq > 0) || !(Date.now() - kept.fullAt < FULL_READ_EVERY_MS)) return null;
  try {
    const delta = await server_request(
      'GET',
      `/api/boards/${seg(boardId)}/changes?since=${kept.seq}`,
    );
    if (!is_obj(delta) || delta.full) return null;
    const raw = kept.open();
    // An unchanged board keeps its stored copy: storing it again would seal a whole board.
    const same = leaves_as_is(raw, delta);
    const merged = same ? raw : merge_board_delta(raw, delta);
    if (!same) keep_raw(boardId, merged);
    record_fetch(delta.unchanged ? 'unchanged' : 'delta', delta, [...id_set(delta.other)]);
    return {
      board: merged,
      again: same && kept.text !== null ? from_text(kept.text) : as_is(merged),
    };
  } catch {
    return null;
  }
}

async function read_full(boardId: string): Promise<BoardRead> {
  const { reply, text } = await server_read_text(`/api/boards/${seg(boardId)}`);
  const fullAt = Date.now();
  const raw: Obj = { ...(is_obj(reply) ? reply : {}), __full_at: fullAt };
  const kept = text === null || !is_obj(reply) ? null : with_full_at(text, fullAt);
  if (text === null || kept === null) {
    record_fetch('full', reply, []);
    keep_raw(boardId, raw);
    return { board: raw, again: as_is(raw) };
  }
  record_fetch('full', new JsonText(text), []);
  const copy = new JsonText(kept);
  facts.set(copy, { seq: board_seq(raw), fullAt });
  keep_raw(boardId, copy);
  return { board: raw, again: from_text(kept) };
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
export function fetch_board(boardId: string, delta: boolean): Promise<BoardRead> {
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
