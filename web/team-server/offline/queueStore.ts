// The queue is stored as one sealed record per entry, keyed by its place in the queue, so that
// an edit seals its own entry only. Older pages kept the whole queue as one record: it is still
// read, and replaced by the entries once read.

import type { OfflineQueueEntry } from './offlineState';

export const OLD_QUEUE_KEY = 'queue';
export const ENTRY_PREFIX = 'queue|';

// Zero-padded, so that the store's key order is the queue's order.
const entry_key = (seq: number) => ENTRY_PREFIX + String(seq).padStart(12, '0');

// What the database holds, by sequence: the entry object last written there, or null where the
// record is stale (no key opens it, or the entry changed in place) and must go or be written.
let stored = new Map<number, OfflineQueueEntry | null>();
const seqs = new WeakMap<OfflineQueueEntry, number>();
let next = 1;
let oldRecord = false;
let generation = 0;
// Changes in place count up, so that a write sealed before one does not mark its entry stored.
let changes = 0;
let allChangedAt = 0;
const changedAt = new WeakMap<OfflineQueueEntry, number>();

export interface QueueWrite {
  puts: [string, OfflineQueueEntry][];
  deletes: string[];
  /** No stored entry stays: every entry record may go at once. */
  dropsAll: boolean;
  /** Takes the write as stored; called once its transaction has committed. */
  done: () => void;
}

/** The records that make the store hold this queue, in the queue's order. An entry keeps its
 *  record while it stays behind every entry before it; otherwise it is written anew after them.
 *  An edit added to a long queue costs a look-up per entry and the one record. */
export function plan_queue_write(queue: readonly OfflineQueueEntry[]): QueueWrite {
  const puts: [number, OfflineQueueEntry][] = [];
  let last = 0;
  let kept = 0;
  for (const e of queue) {
    let seq = seqs.get(e);
    if (seq === undefined || seq <= last) {
      seq = Math.max(next, last + 1);
      next = seq + 1;
      seqs.set(e, seq);
    }
    if (stored.has(seq)) kept++;
    if (stored.get(seq) !== e) puts.push([seq, e]);
    last = seq;
  }
  const gone: number[] = [];
  if (kept < stored.size) {
    const present = new Set(queue.map((e) => seqs.get(e)));
    for (const seq of stored.keys()) if (!present.has(seq)) gone.push(seq);
  }
  const deletes = gone.map(entry_key);
  if (oldRecord) deletes.push(OLD_QUEUE_KEY);
  const gen = generation;
  const at = changes;
  const changed_since = (e: OfflineQueueEntry) => allChangedAt > at || (changedAt.get(e) ?? 0) > at;
  return {
    puts: puts.map(([seq, e]) => [entry_key(seq), e]),
    deletes,
    dropsAll: kept === 0 && gone.length > 0,
    done: () => {
      if (gen !== generation) return;
      for (const seq of gone) stored.delete(seq);
      for (const [seq, e] of puts) stored.set(seq, changed_since(e) ? null : e);
      oldRecord = false;
    },
  };
}

/** The queue from what the store held: its entry records in key order (undefined where none of
 *  the keys opened one), then the entries of an older page's single record not among them. */
export function adopt_stored_queue(
  records: [string, unknown][],
  old: { stored: boolean; value: unknown },
): OfflineQueueEntry[] {
  reset_queue_store();
  const queue: OfflineQueueEntry[] = [];
  const ids = new Set<string>();
  for (const [key, value] of records) {
    const seq = Number(key.slice(ENTRY_PREFIX.length));
    if (!Number.isSafeInteger(seq) || seq <= 0) continue;
    next = Math.max(next, seq + 1);
    if (!is_entry(value)) {
      stored.set(seq, null);
      continue;
    }
    stored.set(seq, value);
    seqs.set(value, seq);
    queue.push(value);
    ids.add(value.id);
  }
  oldRecord = old.stored;
  if (Array.isArray(old.value)) {
    for (const e of old.value) if (is_entry(e) && !ids.has(e.id)) queue.push(e);
  }
  return queue;
}

function is_entry(v: unknown): v is OfflineQueueEntry {
  return !!v && typeof v === 'object' && typeof (v as OfflineQueueEntry).cmd === 'string';
}

/** Whether the store still holds an older page's single record that a write should replace. */
export function old_queue_stored(): boolean {
  return oldRecord;
}

/** An entry changed in place: its record is written again with the next write. */
export function queue_entry_changed(e: OfflineQueueEntry): void {
  changedAt.set(e, ++changes);
  const seq = seqs.get(e);
  if (seq !== undefined && stored.has(seq)) stored.set(seq, null);
}

/** Every record is written again with the next write (a new key seals them). */
export function restale_queue_records(): void {
  allChangedAt = ++changes;
  for (const seq of stored.keys()) stored.set(seq, null);
}

export function reset_queue_store(): void {
  stored = new Map();
  oldRecord = false;
  generation++;
}
