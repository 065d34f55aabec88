// Before the queue is sent the user sees it checked against the server; then the chosen changes
// are sent in order, temporary ids swapped for the real ones as they come back.

import { is_offline } from '../reachability';
import { is_network_error, is_try_later_error } from '../serverError';
import { new_request_key } from '../serverRequest';
import { arg_board, find_item, find_record, is_obj, type Obj } from './boardCopies';
import { is_temp_id, map_temp_ids, mentions_temp_id, unmapped_temp_ids } from './commandClasses';
import { replay_args, set_replaying } from './offlineInvoke';
import {
  cache,
  cache_set,
  fire,
  flush_offline_writes,
  queue,
  resolved_temp_ids,
  save_queue,
  set_queue,
  wait_offline_load,
  type OfflineQueueEntry,
} from './offlineState';
import { queue_entry_changed } from './queueStore';
import {
  differs_from_shown,
  judge_queue,
  need_of,
  type Conflict,
  type ProgrammeReview,
} from './reviewCheck';
import { read_server_values } from './serverValues';
import { SLICE } from '../routing/workers';
import { sync_offline_copy, type Invoke } from './syncPass';

export const DEPENDS_TEXT = 'It depends on a change that could not be sent.';

export type { FieldClash } from './reviewCheck';

/** A queued change as the review shows it. */
export interface ReviewCopy extends OfflineQueueEntry {
  conflict?: Conflict;
  /** The server's value could not be read: it is read again before anything is sent. */
  unchecked?: true;
  /** The cell's column and the board's people, to show its values as the cells do. */
  column?: Obj;
  people?: Obj[];
}

let invoker: Invoke | null = null;
let programmeReviews = new Map<string, ProgrammeReview>();
// The rows of the last review, as the user saw them: a check before sending compares with them.
let shown = new Map<string, ReviewCopy>();

export function set_review_invoke(invoke: Invoke | null): void {
  invoker = invoke;
}

function entry_board(e: OfflineQueueEntry): string | null {
  return (
    arg_board(e.args) ??
    ((find_item(e.args.itemId)?.bundle.board as Obj | undefined)?.id as string | null) ??
    null
  );
}

/** Where a cell's column and the board's people are found: the server's board as just read,
 *  else the copy's. */
function column_context(row: ReviewCopy, board: unknown): void {
  if (row.cmd !== 'set_cell') return;
  const bundles = [is_obj(board) ? board : null, find_item(row.args.itemId)?.bundle ?? null];
  for (const b of bundles) {
    if (!b) continue;
    const column = find_record(b.columns, (c) => c.id === row.args.columnId);
    if (!column) continue;
    row.column = column;
    row.people = Array.isArray(b.people) ? (b.people.filter(is_obj) as Obj[]) : [];
    return;
  }
}

/** The queue checked against the server's current values, read afresh. */
async function check_queue(): Promise<ReviewCopy[]> {
  // A review opened as the page starts sees the queue the store kept.
  await wait_offline_load();
  const rows = queue.map((e) => ({ ...structuredClone(e), conflict: undefined }) as ReviewCopy);
  const needs = rows.map((r) => need_of(r, entry_board(r)));
  const server = await read_server_values(needs);
  const judged = judge_queue(rows, needs, server);
  programmeReviews = new Map();
  rows.forEach((row, i) => {
    const j = judged[i];
    if (j.conflict) row.conflict = j.conflict;
    if (j.unchecked) row.unchecked = true;
    if (j.programme) programmeReviews.set(row.id, j.programme);
    const need = needs[i];
    column_context(row, need && 'board' in need ? server.boards.get(need.board) : null);
  });
  return rows;
}

export async function review_offline_queue(): Promise<ReviewCopy[]> {
  const rows = await check_queue();
  shown = new Map(rows.map((r) => [r.id, r]));
  return rows;
}

/** Just before sending: the chosen changes checked again. Rows to show again when the server
 *  could not be read, or someone else changed a value since the review; null when all is as
 *  shown. */
async function check_before_send(
  pick: ReadonlySet<string>,
  theirs: ReadonlySet<string>,
): Promise<ReviewCopy[] | null> {
  const sends = (e: OfflineQueueEntry) =>
    pick.has(e.id) && (!theirs.has(e.id) || e.cmd === 'programme_save');
  if (!queue.some((e) => sends(e) && need_of(e, entry_board(e)) !== null)) return null;
  const rows = await check_queue();
  const stop = rows.some(
    (r) =>
      // Keeping theirs sends nothing of the change, except a programme's other fields.
      sends(r) && differs_from_shown(r, shown.get(r.id)),
  );
  if (!stop) return null;
  shown = new Map(rows.map((r) => [r.id, r]));
  return rows;
}

export interface ReplayFailure {
  row: OfflineQueueEntry;
  err: string;
}

const BOARD_WORDS = /cell|item|group|column|board/;

/** One key for a run of queued edits, the same whenever the same run is sent again: a run whose
 *  answer was lost is then recognised by the server. */
async function batch_key(keys: string[]): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(keys.join(',')));
  return Array.from(new Uint8Array(digest).subarray(0, 16), (b) =>
    b.toString(16).padStart(2, '0'),
  ).join('');
}

/** The entry's request key; an entry queued by an older page without one gets it now, and keeps
 *  it for a later replay. */
function key_of(entry: OfflineQueueEntry): string {
  if (entry.key) return entry.key;
  entry.key = new_request_key();
  queue_entry_changed(entry);
  return entry.key;
}

export interface ReplayResult {
  done: number;
  failed: ReplayFailure[];
  /** Nothing was sent: the review's rows as they stand now, to be shown again. */
  review?: ReviewCopy[];
}

export async function replay_offline_queue(
  chosen: Iterable<string>,
  keepTheirs: Iterable<string> = [],
): Promise<ReplayResult> {
  const invoke = invoker;
  const pick = new Set(chosen);
  const theirs = new Set(keepTheirs);
  // What the user chose from: changes made while this runs are not among them and stay queued.
  const taken = [...queue];
  if (invoke) {
    const review = await check_before_send(pick, theirs);
    if (review) return { done: 0, failed: [], review };
  }
  const ids = resolved_temp_ids;
  const resolvedBefore = ids.size;
  const failedTemp = new Set<string>();
  // Creations kept for a later replay: the changes that name their records wait with them.
  const keptTemp = new Set<string>();
  const kept: OfflineQueueEntry[] = [];
  const failed: ReplayFailure[] = [];
  const boardsToRead = new Set<string>();
  let allBoards = false;
  let done = 0;
  if (!invoke) return { done, failed };
  const sent = (entry: OfflineQueueEntry, args: Obj) => {
    done++;
    const b = arg_board(args);
    if (b) boardsToRead.add(b);
    else if (BOARD_WORDS.test(entry.cmd)) allBoards = true;
  };
  const send_one = async (entry: OfflineQueueEntry, args: Obj) => {
    try {
      const answer = await invoke(entry.cmd, replay_args(args, key_of(entry)));
      if (entry.tempId && typeof answer === 'string') ids.set(entry.tempId, answer);
      sent(entry, args);
    } catch (e) {
      // A server that saved nothing and may take it later (storage full or unwritable, busy)
      // keeps the entry, as a lost connection does.
      if (is_network_error(e) || is_try_later_error(e)) {
        if (entry.tempId) keptTemp.add(entry.tempId);
        kept.push(entry);
      } else {
        if (entry.tempId) failedTemp.add(entry.tempId);
        failed.push({ row: entry, err: e instanceof Error ? e.message : String(e) });
      }
    }
  };
  // Queued cell edits of one board in a row go in one request; the server applies them together
  // or not at all, so a refused run is sent again one edit at a time to find the one refused.
  let batch: { board: string; rows: { entry: OfflineQueueEntry; args: Obj }[] } | null = null;
  const send_batch = async () => {
    const run = batch;
    batch = null;
    if (!run) return;
    if (run.rows.length === 1) return send_one(run.rows[0].entry, run.rows[0].args);
    for (const r of run.rows) key_of(r.entry);
    const args = {
      boardId: run.board,
      edits: run.rows.map(({ args: a }) => ({
        itemId: a.itemId,
        columnId: a.columnId,
        value: a.value ?? null,
      })),
    };
    try {
      const key = await batch_key(run.rows.map((r) => r.entry.key as string));
      await invoke('set_cell', replay_args(args, key));
      for (const r of run.rows) sent(r.entry, r.args);
    } catch (e) {
      if (is_network_error(e) || is_try_later_error(e)) {
        for (const r of run.rows) kept.push(r.entry);
      } else {
        for (const r of run.rows) await send_one(r.entry, r.args);
      }
    }
  };
  set_replaying(true);
  try {
    for (const entry of taken) {
      if (!pick.has(entry.id)) continue;
      let args = map_temp_ids(structuredClone(entry.args), ids) as Obj;
      const review = programmeReviews.get(entry.id);
      if (entry.cmd === 'programme_save' && review) {
        const fields = review.changed.filter(
          (f) => !(theirs.has(entry.id) && review.clashing.includes(f)),
        );
        if (fields.length === 0) {
          done++;
          continue;
        }
        const mine = args.programme as Obj;
        const laid: Obj = { ...review.server };
        for (const f of fields) laid[f] = mine[f];
        args = { ...args, programme: laid };
      } else if (theirs.has(entry.id)) {
        done++;
        continue;
      }
      for (const field of ['note', 'programme']) {
        const rec = args[field];
        if (
          (entry.cmd === 'note_save' || entry.cmd === 'programme_save') &&
          is_obj(rec) &&
          is_temp_id(rec.id)
        ) {
          const rest = { ...rec };
          delete rest.id;
          args = { ...args, [field]: rest };
        }
      }
      const stale = unmapped_temp_ids(args);
      if (stale.length > 0 && batch) await send_batch();
      if (stale.length > 0 && stale.every((t) => keptTemp.has(t))) {
        if (entry.tempId) keptTemp.add(entry.tempId);
        kept.push(entry);
        continue;
      }
      if (stale.length > 0) {
        if (entry.tempId) failedTemp.add(entry.tempId);
        failed.push({ row: entry, err: DEPENDS_TEXT });
        continue;
      }
      if (entry.cmd === 'set_cell' && arg_board(args) !== null) {
        if (batch && (batch.board !== arg_board(args) || batch.rows.length >= SLICE)) {
          await send_batch();
        }
        batch ??= { board: arg_board(args) as string, rows: [] };
        batch.rows.push({ entry, args });
        continue;
      }
      if (batch) await send_batch();
      await send_one(entry, args);
    }
    if (batch) await send_batch();
  } finally {
    set_replaying(false);
  }
  const added = queue.filter((e) => !taken.includes(e));
  set_queue([...kept, ...added]);
  if (ids.size > resolvedBefore) swap_resolved_temp_ids();
  save_queue();
  fire('velora:offline-queue', queue.length);
  if (kept.length === 0) {
    if (allBoards) {
      for (const k of cache.keys()) {
        if (k.startsWith('get_board|')) {
          const id = (JSON.parse(k.slice('get_board|'.length)) as Obj).boardId;
          if (typeof id === 'string') boardsToRead.add(id);
        }
      }
    }
    for (const boardId of boardsToRead) {
      if (is_offline()) break;
      // Read as a delta over the raw copy while it is fresh: only the replay's own changes come.
      await invoke('get_board', { boardId, delta: true }).catch(() => undefined);
    }
    await sync_offline_copy();
  }
  await flush_offline_writes();
  return { done, failed };
}

/** What waits for a later replay, and the copies the screens read, name the records the replay
 *  made by their real ids from now on. */
function swap_resolved_temp_ids(): void {
  const ids = resolved_temp_ids;
  set_queue(
    queue.map((e) =>
      mentions_temp_id(e.args) ? { ...e, args: map_temp_ids(e.args, ids) as Obj } : e,
    ),
  );
  for (const [key, value] of [...cache]) {
    if (value !== null && typeof value === 'object' && mentions_temp_id(value)) {
      cache_set(key, map_temp_ids(value, ids));
    }
  }
}

export async function discard_offline_queue(): Promise<void> {
  set_queue([]);
  save_queue();
  await flush_offline_writes();
  for (const k of [...cache.keys()]) if (k !== '__at') cache.delete(k);
  fire('velora:offline-queue', 0);
  await sync_offline_copy();
}
