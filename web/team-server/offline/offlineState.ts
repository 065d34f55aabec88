// The offline copy in memory and its sealed mirror in the indexed database. Reads answer from
// memory; every change is written behind, sealed, one record per transaction.

import {
  delete_offline_db,
  read_all,
  read_one,
  read_keys,
  read_start,
  write_batch,
  write_one,
  type StoreName,
} from './database';
import {
  forget_offline_key,
  load_offline_key,
  type KeyStatus,
  type OfflineKeys,
} from './offlineKey';
import { is_offline } from '../reachability';
import { reapply_queued_patches } from './optimisticPatch';
import {
  adopt_stored_queue,
  ENTRY_PREFIX,
  OLD_QUEUE_KEY,
  old_queue_stored,
  plan_queue_write,
  reset_queue_store,
  restale_queue_records,
} from './queueStore';
import { is_encrypted_record, seal, unseal, unseal_text } from './records';
import { names_skipped_board } from './skipList';

export interface OfflineQueueEntry {
  id: string;
  cmd: string;
  args: Record<string, unknown>;
  at: number;
  label: string;
  area: string;
  base?: unknown;
  tempId?: string;
  /** The Idempotency-Key of the write's first attempt, sent again by its replay. */
  key?: string;
  conflict?: unknown;
}

export interface OfflineFileEntry {
  id: string;
  name: string;
  size: number;
  at: number;
  used: number;
  pin: boolean;
  board: string | null;
}

export const QUEUE_NOT_SAVED_TEXT =
  'Changes made offline could not be saved on this computer, so they are kept only until the app closes.';

/** A value the copy makes when it first reads it: a board answer is shaped again from the
 *  server's reply later, in idle time, instead of cloned while the screens wait for it. */
class Later {
  private make: (() => unknown) | null;
  private made: unknown;
  constructor(make: () => unknown) {
    this.make = make;
  }
  value(): unknown {
    if (this.make) {
      this.made = this.make();
      this.make = null;
    }
    return this.made;
  }
}

/** Holds a value to be made by its recipe until something reads it. */
class CopyMap extends Map<string, unknown> {
  override get(key: string): unknown {
    const v = super.get(key);
    if (!(v instanceof Later)) return v;
    const made = v.value();
    super.set(key, made);
    return made;
  }
  private settle(): void {
    for (const [k, v] of super.entries()) if (v instanceof Later) this.get(k);
  }
  override entries(): MapIterator<[string, unknown]> {
    this.settle();
    return super.entries();
  }
  override values(): MapIterator<unknown> {
    this.settle();
    return super.values();
  }
  override [Symbol.iterator](): MapIterator<[string, unknown]> {
    this.settle();
    return super[Symbol.iterator]();
  }
  override forEach(
    fn: (value: unknown, key: string, map: Map<string, unknown>) => void,
    self?: unknown,
  ): void {
    this.settle();
    super.forEach(fn, self);
  }
}

export const cache: Map<string, unknown> = new CopyMap();
export let queue: OfflineQueueEntry[] = [];
export let file_index: Record<string, OfflineFileEntry> = {};
/** Temporary ids whose records the server has made, with their real ids: a screen may still
 *  show the temporary one until it reads the record again. */
export const resolved_temp_ids = new Map<string, string>();
let keys: OfflineKeys | null = null;
let loading: Promise<void> | null = null;
let queueWarned = false;

export function set_queue(next: OfflineQueueEntry[]): void {
  queue = next;
}

export function set_file_index(next: Record<string, OfflineFileEntry>): void {
  file_index = next;
}

export function fire(name: string, detail?: unknown): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

export function key_status(): KeyStatus {
  return keys?.status ?? 'none';
}

/** False while no key can be had: nothing is stored and nothing is answered offline. */
export function copy_enabled(): boolean {
  return keys !== null && keys.status !== 'none';
}

async function open_record(raw: unknown): Promise<unknown> {
  if (!is_encrypted_record(raw)) return raw;
  return unseal(raw, keys?.os ?? null, keys?.browser ?? null);
}

/** The JSON text of a record, or undefined when it cannot be opened. */
async function open_text(raw: unknown): Promise<string | undefined> {
  if (is_encrypted_record(raw)) return unseal_text(raw, keys?.os ?? null, keys?.browser ?? null);
  return raw === undefined ? undefined : JSON.stringify(raw);
}

// The stored text of each board as loaded, while the board is unchanged: an offline read parses
// it again, cheaper than copying the board's objects.
const BOARD_KEY = 'get_board|';
const texts = new Map<string, string>();

/** A copy of a cached answer the caller may change. */
export function cache_copy(key: string): unknown {
  const text = texts.get(key);
  return text !== undefined ? JSON.parse(text) : structuredClone(cache.get(key));
}

export function wait_offline_load(): Promise<void> {
  loading ??= load();
  return loading;
}

// The raw boards only serve the next delta read online: they are opened a while after the rest,
// once the server answers, so that an offline start neither waits for them nor pays for them.
const RAW_PREFIX = '__raw|';
const RAWS_AFTER_MS = 3_000;
let generation = 0;

async function load(): Promise<void> {
  const gen = generation;
  keys = await load_offline_key();
  if (keys.status === 'none') return;
  try {
    const start = await read_start(RAW_PREFIX, ENTRY_PREFIX, OLD_QUEUE_KEY);
    const rows = start.cache;
    const [opened, entries, oldQueue, idx] = await Promise.all([
      Promise.all(rows.map(([, raw]) => open_text(raw))),
      Promise.all(start.queue.map(([, raw]) => open_record(raw))),
      open_record(start.oldQueue),
      open_record(start.fileIndex),
    ]);
    if (gen !== generation) return;
    rows.forEach(([k], i) => {
      const text = opened[i];
      // What this page already read or changed while the copy was loading is newer.
      if (text === undefined || cache.has(k)) return;
      let v: unknown;
      try {
        v = JSON.parse(text);
      } catch {
        return;
      }
      cache.set(k, v);
      if (k.startsWith(BOARD_KEY)) texts.set(k, text);
    });
    queue = adopt_stored_queue(
      start.queue.map(([k], i) => [k, entries[i]]),
      { stored: start.oldQueue !== undefined, value: oldQueue },
    );
    // An older page's single record opened: its entries move to records of their own now.
    if (old_queue_stored() && Array.isArray(oldQueue)) save_queue();
    file_index = idx && typeof idx === 'object' ? (idx as Record<string, OfflineFileEntry>) : {};
    // Offline edits change a stored board only through the queue.
    if (queue.length > 0) reapply_queued_patches(queue);
    // The screens learn of the kept changes now, not when the server next answers.
    if (queue.length > 0) fire('velora:offline-queue', queue.length);
  } catch {
    cache.clear();
    texts.clear();
    reset_queue_store();
    queue = [];
    file_index = {};
  }
  if (keys.os && keys.browser && !keys.locked) {
    await open_raws(gen, false);
    await migrate_offline_key();
  } else {
    void open_raws(gen, true);
  }
}

/** A while after the start, and only once the server answers: the raw boards wait until a
 *  delta read could use them. */
function until_online_later(): Promise<void> {
  if (typeof window === 'undefined') return Promise.resolve();
  return new Promise((resolve) => {
    const check = () => {
      if (is_offline()) return;
      window.removeEventListener('velora:net-changed', check);
      resolve();
    };
    setTimeout(() => {
      window.addEventListener('velora:net-changed', check);
      check();
    }, RAWS_AFTER_MS);
  });
}

async function open_raws(gen: number, later: boolean): Promise<void> {
  if (later) await until_online_later();
  if (gen !== generation) return;
  // One at a time, and only the boards this page has not read, changed or dropped meanwhile;
  // the values of the others are not even fetched from the database.
  const mine = (k: string) =>
    gen === generation && !cache.has(k) && !dirty.has(dirty_key('cache', k));
  for (const k of await read_keys('cache', RAW_PREFIX).catch(() => [])) {
    if (!mine(k)) continue;
    const raw = await read_one('cache', k).catch(() => undefined);
    if (raw === undefined || !mine(k)) continue;
    const v = await open_record(raw).catch(() => undefined);
    if (v !== undefined && mine(k)) cache.set(k, v);
  }
}

async function migrate_offline_key(): Promise<void> {
  if (!keys?.os || !keys.browser || keys.locked) return;
  try {
    let moved = 0;
    for (const [k, v] of cache) {
      persist('cache', k, v);
      moved++;
    }
    restale_queue_records();
    save_queue();
    persist('meta', '__fileidx', file_index);
    moved += queue.length + 1;
    for (const [id, raw] of await read_all('files')) {
      if (is_encrypted_record(raw) && raw.kv === 2) continue;
      const v = await open_record(raw);
      if (v === undefined) {
        delete file_index[id];
        persist('meta', '__fileidx', file_index);
      } else {
        persist('files', id, v);
        moved++;
      }
    }
    await flush_offline_writes();
    await write_one('meta', '__key', undefined);
    keys = { ...keys, browser: null };
    console.info('[offline] moved ' + moved + ' saved records to the OS key store key');
  } catch (e) {
    console.warn('[offline] key migration postponed:', e);
  }
}

// Writes behind: the latest value of each record waits here until the writer takes it.
const DELETE = Symbol('delete');
const dirty = new Map<string, { store: StoreName; key: string; value: unknown }>();
const dirty_key = (store: StoreName, key: string) => store + '\u0000' + key;
let writer: Promise<void> | null = null;

export function persist(store: StoreName, key: string, value: unknown): void {
  dirty.set(dirty_key(store, key), { store, key, value: value === undefined ? DELETE : value });
  writer ??= drain().finally(() => (writer = null));
  if (dirty.has(QUEUE_JOB)) wake_writer();
}

// Reads still waiting for the server: the writer seals nothing but the queue until they are in,
// so that sealing one board does not hold up the screens waiting for the next.
let readsOut = 0;
let wake: (() => void) | null = null;

function wake_writer(): void {
  wake?.();
  wake = null;
}

export async function while_reading<T>(read: Promise<T>): Promise<T> {
  readsOut++;
  try {
    return await read;
  } finally {
    if (--readsOut === 0) wake_writer();
  }
}

function reads_hold_writes(): boolean {
  return readsOut > 0 && flushing === 0 && !dirty.has(QUEUE_JOB);
}

async function sealed(value: unknown): Promise<unknown> {
  if (!keys || keys.locked) throw new Error('offline copy locked');
  const key = keys.os ?? keys.browser;
  if (!key) throw new Error('no key for the offline copy');
  return seal(key, keys.os !== null, value);
}

const QUEUE_JOB = dirty_key('meta', OLD_QUEUE_KEY);
let flushing = 0;

/** Resolves when the page has time to spare, so that sealing a big answer waits behind the
 *  frames the answer is drawn in. */
function idle(): Promise<void> {
  const ric = (
    globalThis as {
      requestIdleCallback?: (cb: () => void, opts?: { timeout: number }) => number;
    }
  ).requestIdleCallback;
  if (typeof ric !== 'function') return Promise.resolve();
  return new Promise((resolve) => ric(() => resolve(), { timeout: 2000 }));
}

async function drain(): Promise<void> {
  await wait_offline_load_or_keys();
  while (dirty.size > 0) {
    // The queue goes first and at once: it alone holds the changes not yet on the server.
    // A caller waiting for the writes wants them now.
    while (reads_hold_writes()) await new Promise<void>((resolve) => (wake = resolve));
    if (!dirty.has(QUEUE_JOB) && flushing === 0) await idle();
    const id = dirty.has(QUEUE_JOB) ? QUEUE_JOB : (dirty.keys().next().value as string);
    const job = dirty.get(id);
    if (!job) continue;
    dirty.delete(id);
    try {
      if (keys?.status === 'none') continue;
      if (id === QUEUE_JOB) {
        await write_queue(job.value as OfflineQueueEntry[]);
        continue;
      }
      const value = job.value instanceof Later ? job.value.value() : job.value;
      await write_one(job.store, job.key, value === DELETE ? undefined : await sealed(value));
    } catch {
      if (id === QUEUE_JOB && !queueWarned) {
        queueWarned = true;
        fire('velora:toast', QUEUE_NOT_SAVED_TEXT);
      }
    }
  }
}

/** Seals the queue's new and changed entries and stores them with the removals, all in one
 *  transaction: a page closed meanwhile keeps the queue stored before, whole. */
async function write_queue(entries: OfflineQueueEntry[]): Promise<void> {
  if (!keys || keys.locked) throw new Error('offline copy locked');
  const plan = plan_queue_write(entries);
  if (plan.puts.length === 0 && plan.deletes.length === 0) return;
  const puts = await Promise.all(
    plan.puts.map(async ([k, e]): Promise<[string, unknown]> => [k, await sealed(e)]),
  );
  await write_batch('meta', puts, plan.deletes, plan.dropsAll ? ENTRY_PREFIX : undefined);
  plan.done();
}

async function wait_offline_load_or_keys(): Promise<void> {
  keys ??= await load_offline_key();
}

export async function flush_offline_writes(): Promise<void> {
  flushing++;
  wake_writer();
  try {
    for (let round = 0; round < 20 && writer; round++) await writer;
  } finally {
    flushing--;
  }
}

export function save_queue(): void {
  persist('meta', OLD_QUEUE_KEY, queue);
}

export function save_file_index(): void {
  persist('meta', '__fileidx', file_index);
}

export function cache_set(key: string, value: unknown): void {
  if (!copy_enabled() && keys !== null) return;
  cache.set(key, value);
  texts.delete(key);
  if (!names_skipped_board(key)) persist('cache', key, value);
}

/** Keeps an answer by its recipe: it is made when first read or stored. */
export function cache_set_later(key: string, make: () => unknown): void {
  cache_set(key, new Later(make));
}

/** Changes the copy in memory only; the stored one is replaced by the next read. */
export function cache_set_in_memory(key: string, value: unknown): void {
  if (!copy_enabled() && keys !== null) return;
  cache.set(key, value);
  texts.delete(key);
}

export function cache_delete(key: string): void {
  texts.delete(key);
  // A raw board may be stored and not opened yet: its removal is stored all the same.
  if (!cache.delete(key) && !key.startsWith(RAW_PREFIX)) return;
  persist('cache', key, undefined);
}

/** Reads one sealed `files` record; undefined when missing or unreadable. */
export async function read_file_record(fileId: string): Promise<unknown> {
  try {
    return await open_record(await read_one('files', fileId));
  } catch {
    return undefined;
  }
}

/** Forgets everything, deletes the database and, in the desktop host, the key. */
export async function reset_offline_store(): Promise<void> {
  cache.clear();
  texts.clear();
  resolved_temp_ids.clear();
  queue = [];
  file_index = {};
  dirty.clear();
  await flush_offline_writes();
  reset_queue_store();
  fire('velora:offline-files');
  fire('velora:offline-queue', 0);
  await delete_offline_db();
  forget_offline_key();
  keys = null;
  loading = null;
  generation++;
  queueWarned = false;
  const host = (
    globalThis as { __VELORA_HOST__?: { invoke(c: string, a?: object): Promise<unknown> } }
  ).__VELORA_HOST__;
  if (host) await host.invoke('offline_key_delete', {}).catch(() => undefined);
}

/** For tests: a fresh page over whatever the database holds. */
export async function reload_offline_page(): Promise<void> {
  await flush_offline_writes();
  cache.clear();
  texts.clear();
  resolved_temp_ids.clear();
  reset_queue_store();
  queue = [];
  file_index = {};
  forget_offline_key();
  keys = null;
  loading = null;
  generation++;
  queueWarned = false;
  const { close_offline_db } = await import('./database');
  await close_offline_db();
}
