// Before the queue is sent the user sees it checked against the server; then the chosen changes
// are sent in order, temporary ids swapped for the real ones as they come back.

import { is_offline } from '../reachability';
import { is_network_error, is_try_later_error } from '../serverError';
import { copy_answer_count, new_request_key } from '../serverRequest';
import { arg_board, cells_of, find_item, is_obj, items_of, type Obj } from './boardCopies';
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
  type OfflineQueueEntry,
} from './offlineState';
import { queue_entry_changed } from './queueStore';
import { SLICE } from '../routing/workers';
import { sync_offline_copy, type Invoke } from './syncPass';

export const DEPENDS_TEXT = 'It depends on a change that could not be sent.';

export interface FieldClash {
  f: string;
  mine: unknown;
  theirs: unknown;
}

interface ProgrammeReview {
  server: Obj;
  changed: string[];
  clashing: string[];
}

const same = (a: unknown, b: unknown) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

let invoker: Invoke | null = null;
const programmeReviews = new Map<string, ProgrammeReview>();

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

/** The server's answer to a read, or null: a read that lost the connection answers from the
 *  offline copy, which holds the user's own changes and says nothing of the server's values. */
async function server_read(invoke: Invoke, cmd: string, args: Obj): Promise<unknown> {
  if (is_offline()) return null;
  const before = copy_answer_count();
  const answer = await invoke(cmd, args).catch(() => null);
  return is_offline() || copy_answer_count() !== before ? null : answer;
}

export async function review_offline_queue(): Promise<OfflineQueueEntry[]> {
  const invoke = invoker;
  const rows = queue.map(
    (e) => ({ ...structuredClone(e), conflict: undefined }) as OfflineQueueEntry,
  );
  programmeReviews.clear();
  if (!invoke) return rows;
  let programmes: Obj[] | null = null;
  const boards = new Map<string, Obj | null>();
  // The values a field has had on this computer: before its first queued change and after
  // each one. The server at any of them is not someone else's change: a value changed twice
  // offline, or a change whose answer was lost after the server applied it, leaves it there.
  const ours = new Map<string, unknown[]>();
  const clashes = (field: string, base: unknown, mine: unknown, theirs: unknown) => {
    let seen = ours.get(field);
    if (!seen) ours.set(field, (seen = [base]));
    const clash = !seen.some((v) => same(v, theirs)) && !same(theirs, mine);
    seen.push(mine);
    return clash;
  };
  for (const row of rows) {
    try {
      if (row.cmd === 'programme_save' && is_obj(row.args.programme)) {
        const mine = row.args.programme;
        if (is_temp_id(mine.id) || !mine.id || !is_obj(row.base)) continue;
        if (programmes === null) {
          const listed = await server_read(invoke, 'programmes_list', {});
          programmes = Array.isArray(listed) ? (listed as Obj[]) : null;
        }
        if (programmes === null) continue;
        const server = programmes.find((p) => p.id === mine.id);
        if (!server) continue;
        const base = row.base;
        const changed = Object.keys(mine).filter((k) => k !== 'id' && !same(mine[k], base[k]));
        const clashing = changed.filter((k) =>
          clashes(`programme|${String(mine.id)}|${k}`, base[k], mine[k], server[k]),
        );
        programmeReviews.set(row.id, { server, changed, clashing });
        if (clashing.length > 0) {
          row.conflict = {
            mine: clashing.map((f) => mine[f]),
            theirs: clashing.map((f) => server[f]),
            fields: clashing.map((f) => ({ f, mine: mine[f], theirs: server[f] })),
          };
        }
        continue;
      }
      const named = row.cmd === 'update_item' && row.args.name !== undefined;
      if (row.cmd !== 'set_cell' && !named) continue;
      const boardId = entry_board(row);
      if (!boardId) continue;
      if (!boards.has(boardId)) {
        const b = await server_read(invoke, 'get_board', { boardId });
        boards.set(boardId, is_obj(b) ? b : null);
      }
      const bundle = boards.get(boardId);
      if (!bundle) continue;
      if (row.cmd === 'set_cell') {
        const cell = cells_of(bundle).find(
          (c) => c.item_id === row.args.itemId && c.column_id === row.args.columnId,
        );
        const theirs = cell?.value ?? null;
        const field = `cell|${String(row.args.itemId)}|${String(row.args.columnId)}`;
        if (clashes(field, row.base ?? null, row.args.value ?? null, theirs)) {
          row.conflict = { theirs, mine: row.args.value ?? null };
        }
      } else {
        const item = items_of(bundle).find((i) => i.id === row.args.itemId);
        const theirs = item?.name ?? null;
        const field = 'name|' + String(row.args.itemId);
        if (clashes(field, row.base, row.args.name, theirs) && theirs !== null) {
          row.conflict = { theirs, mine: row.args.name };
        }
      }
    } catch {
      // An entry that cannot be checked is offered without a conflict.
    }
  }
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

export async function replay_offline_queue(
  chosen: Iterable<string>,
  keepTheirs: Iterable<string> = [],
): Promise<{ done: number; failed: ReplayFailure[] }> {
  const invoke = invoker;
  const pick = new Set(chosen);
  const theirs = new Set(keepTheirs);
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
  const taken = [...queue];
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
