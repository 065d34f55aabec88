// Judging queued changes against the server's own values: which of them someone else changed
// too, and which could not be checked because the server's value could not be read.

import { is_obj, type Obj } from './boardCopies';
import { is_temp_id } from './commandClasses';
import type { OfflineQueueEntry } from './offlineState';

export interface FieldClash {
  f: string;
  mine: unknown;
  theirs: unknown;
}

export interface Conflict {
  theirs?: unknown;
  mine?: unknown;
  /** Programme fields: the lists and each field's pair. */
  fields?: FieldClash[];
}

export interface ProgrammeReview {
  server: Obj;
  changed: string[];
  clashing: string[];
}

/** What a change is compared with on the server: a board's cell or item name, or a programme. */
export type Need = { board: string } | { programmes: true } | null;

/** A server read: the record, null when it could not be read, GONE when the server says there
 *  is none (deleted, or no longer shared with this person). */
export const GONE = 'gone';
export type Read = Obj | null | typeof GONE;

export interface ServerValues {
  boards: ReadonlyMap<string, Read>;
  /** The server's programmes; absent when none were asked for. */
  programmes?: Obj[] | null;
}

export interface Judgement {
  conflict?: Conflict;
  /** The server's value could not be read: the change must not be sent until it is. */
  unchecked?: true;
  programme?: ProgrammeReview;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/** What an entry must be compared with; null for an entry that overwrites nothing of another
 *  person's (a new record, or a kind of change that is never in conflict). */
export function need_of(e: OfflineQueueEntry, board: string | null): Need {
  const a = e.args;
  if (e.cmd === 'programme_save') {
    const p = a.programme;
    if (!is_obj(p) || !p.id || is_temp_id(p.id) || !is_obj(e.base)) return null;
    return { programmes: true };
  }
  const named = e.cmd === 'update_item' && a.name !== undefined;
  if (e.cmd !== 'set_cell' && !named) return null;
  // A record made offline has no value on the server that this change could overwrite.
  if (!board || is_temp_id(board) || is_temp_id(a.itemId)) return null;
  return { board };
}

/** The values a field has had on this computer: before its first queued change and after each
 *  one. The server at any of them is not someone else's change: a value changed twice offline,
 *  or a change whose answer was lost after the server applied it, leaves it there. */
function field_history() {
  const ours = new Map<string, unknown[]>();
  return (field: string, base: unknown, mine: unknown) => {
    let seen = ours.get(field);
    if (!seen) ours.set(field, (seen = [base]));
    const before = [...seen];
    seen.push(mine);
    return (theirs: unknown) => !before.some((v) => same(v, theirs)) && !same(theirs, mine);
  };
}

const cell_of = (board: Obj, itemId: unknown, columnId: unknown): unknown => {
  const cells = Array.isArray(board.cells) ? board.cells : [];
  for (const c of cells) {
    if (is_obj(c) && c.item_id === itemId && c.column_id === columnId) return c.value ?? null;
  }
  return null;
};

const item_name = (board: Obj, itemId: unknown): unknown => {
  const items = Array.isArray(board.items) ? board.items : [];
  for (const i of items) if (is_obj(i) && i.id === itemId) return i.name ?? null;
  return null;
};

/** Each entry's judgement, in queue order. `needs[i]` is what entry i is compared with. */
export function judge_queue(
  entries: readonly OfflineQueueEntry[],
  needs: readonly Need[],
  server: ServerValues,
): Judgement[] {
  const history = field_history();
  return entries.map((e, i): Judgement => {
    const need = needs[i];
    const a = e.args;
    if (need === null) {
      // Its values still count as this computer's, for the entries after it.
      if (e.cmd === 'set_cell') {
        history(`cell|${String(a.itemId)}|${String(a.columnId)}`, e.base ?? null, a.value ?? null);
      }
      return {};
    }
    if ('programmes' in need) {
      const mine = a.programme as Obj;
      const base = e.base as Obj;
      const changed = Object.keys(mine).filter((k) => k !== 'id' && !same(mine[k], base[k]));
      const clashes = changed.map((k) => [
        k,
        history(`programme|${String(mine.id)}|${k}`, base[k], mine[k]),
      ]) as [string, (theirs: unknown) => boolean][];
      const list = server.programmes;
      if (!list) return { unchecked: true };
      const found = list.find((p) => p.id === mine.id);
      // A programme deleted on the server: there is nothing of another person's to overwrite.
      if (!found) return {};
      const clashing = clashes.filter(([k, clash]) => clash(found[k])).map(([k]) => k);
      const programme = { server: found, changed, clashing };
      if (clashing.length === 0) return { programme };
      return {
        programme,
        conflict: {
          mine: clashing.map((f) => mine[f]),
          theirs: clashing.map((f) => found[f]),
          fields: clashing.map((f) => ({ f, mine: mine[f], theirs: found[f] })),
        },
      };
    }
    const cell = e.cmd === 'set_cell';
    const field = cell
      ? `cell|${String(a.itemId)}|${String(a.columnId)}`
      : 'name|' + String(a.itemId);
    const mine = cell ? (a.value ?? null) : a.name;
    const clash = history(field, cell ? (e.base ?? null) : e.base, mine);
    const board = server.boards.get(need.board);
    if (board === undefined || board === null) return { unchecked: true };
    if (board === GONE) return {};
    const theirs = cell ? cell_of(board, a.itemId, a.columnId) : item_name(board, a.itemId);
    // An item the server no longer has keeps no name of another person's.
    if (!cell && theirs === null) return {};
    return clash(theirs) ? { conflict: { theirs, mine } } : {};
  });
}

/** Whether a check made just before sending found what the review did not show: a value it could
 *  not read, or another person's change the review did not offer. */
export function differs_from_shown(fresh: Judgement, shown: { conflict?: unknown } | undefined) {
  if (fresh.unchecked) return true;
  return fresh.conflict !== undefined && !same(fresh.conflict, shown?.conflict);
}
