// The indexed database of the offline copy: three stores of out-of-line keys. Every call here
// swallows storage errors into a value; the in-memory copy keeps working for the page.

export const OFFLINE_DB_NAME = 'velora-offline';
export const OFFLINE_DB_VERSION = 2;
export type StoreName = 'cache' | 'meta' | 'files';
const STORES: StoreName[] = ['cache', 'meta', 'files'];

function idb(): IDBFactory | null {
  return (globalThis as { indexedDB?: IDBFactory }).indexedDB ?? null;
}

function key_range(): typeof IDBKeyRange | null {
  return (globalThis as { IDBKeyRange?: typeof IDBKeyRange }).IDBKeyRange ?? null;
}

function done<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('storage request failed'));
  });
}

let opening: Promise<IDBDatabase | null> | null = null;

export function open_offline_db(): Promise<IDBDatabase | null> {
  if (opening) return opening;
  opening = new Promise((resolve) => {
    const factory = idb();
    if (!factory) return resolve(null);
    try {
      const req = factory.open(OFFLINE_DB_NAME, OFFLINE_DB_VERSION);
      req.onupgradeneeded = () => {
        for (const s of STORES) {
          if (!req.result.objectStoreNames.contains(s)) req.result.createObjectStore(s);
        }
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => resolve(null);
      req.onblocked = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
  return opening;
}

export async function close_offline_db(): Promise<void> {
  const db = opening ? await opening : null;
  opening = null;
  db?.close();
}

/** Every key and raw value of one store. */
export async function read_all(store: StoreName): Promise<[string, unknown][]> {
  const db = await open_offline_db();
  if (!db) return [];
  const tx = db.transaction(store, 'readonly');
  const os = tx.objectStore(store);
  const [keys, values] = await Promise.all([done(os.getAllKeys()), done(os.getAll())]);
  return keys.map((k, i) => [String(k), values[i]]);
}

/** What a page starts from, in one read transaction: every `cache` record with its key, but
 *  those under `skipPrefix`, the raw `meta` records under `queuePrefix` with their keys, the
 *  `meta` record `oldQueue` and the file index. */
export async function read_start(
  skipPrefix: string,
  queuePrefix: string,
  oldQueue: string,
): Promise<{
  cache: [string, unknown][];
  queue: [string, unknown][];
  oldQueue: unknown;
  fileIndex: unknown;
}> {
  const db = await open_offline_db();
  if (!db) return { cache: [], queue: [], oldQueue: undefined, fileIndex: undefined };
  const tx = db.transaction(['cache', 'meta'], 'readonly');
  const os = tx.objectStore('cache');
  const meta = tx.objectStore('meta');
  const kr = key_range();
  const ranges = kr
    ? [kr.upperBound(skipPrefix, true), kr.lowerBound(skipPrefix + '\uffff', true)]
    : [undefined];
  const queueRange = kr?.bound(queuePrefix, queuePrefix + '\uffff');
  const [old, fileIndex, queueKeys, queueValues, ...parts] = await Promise.all([
    done(meta.get(oldQueue)),
    done(meta.get('__fileidx')),
    done(meta.getAllKeys(queueRange)),
    done(meta.getAll(queueRange)),
    ...ranges.map((r) => Promise.all([done(os.getAllKeys(r)), done(os.getAll(r))])),
  ]);
  const pairs = (keys: IDBValidKey[], values: unknown[]) =>
    keys.map((k, i): [string, unknown] => [String(k), values[i]]);
  const cache = (parts as [IDBValidKey[], unknown[]][])
    .flatMap(([keys, values]) => pairs(keys, values))
    .filter(([k]) => !k.startsWith(skipPrefix));
  const queue = pairs(queueKeys as IDBValidKey[], queueValues as unknown[]).filter(([k]) =>
    k.startsWith(queuePrefix),
  );
  return { cache, queue, oldQueue: old, fileIndex };
}

/** The keys of a store that start with the prefix, without their values. */
export async function read_keys(store: StoreName, prefix: string): Promise<string[]> {
  const db = await open_offline_db();
  if (!db) return [];
  const os = db.transaction(store, 'readonly').objectStore(store);
  const range = key_range()?.bound(prefix, prefix + '\uffff');
  const keys = await done(os.getAllKeys(range));
  return keys.map(String).filter((k) => k.startsWith(prefix));
}

export async function read_one(store: StoreName, key: string): Promise<unknown> {
  const db = await open_offline_db();
  if (!db) return undefined;
  return done(db.transaction(store, 'readonly').objectStore(store).get(key));
}

function finish(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('storage write failed'));
    tx.onabort = () => reject(tx.error ?? new Error('storage write aborted'));
  });
}

/** Writes one record (undefined deletes it); fails as the store does. */
export async function write_one(store: StoreName, key: string, value: unknown): Promise<void> {
  const db = await open_offline_db();
  if (!db) throw new Error('offline database unavailable');
  const tx = db.transaction(store, 'readwrite');
  if (value === undefined) tx.objectStore(store).delete(key);
  else tx.objectStore(store).put(value, key);
  await finish(tx);
}

/** Writes and deletes records of one store in one transaction: all of them or none. Deletes go
 *  first; `prefix`, when given, stands for every deleted key under it: one request for many. */
export async function write_batch(
  store: StoreName,
  puts: [string, unknown][],
  deletes: string[],
  prefix?: string,
): Promise<void> {
  const db = await open_offline_db();
  if (!db) throw new Error('offline database unavailable');
  const tx = db.transaction(store, 'readwrite');
  const os = tx.objectStore(store);
  const range = prefix === undefined ? undefined : key_range()?.bound(prefix, prefix + '\uffff');
  if (range) os.delete(range);
  for (const k of deletes) if (!range || !k.startsWith(prefix as string)) os.delete(k);
  for (const [k, v] of puts) os.put(v, k);
  await finish(tx);
}

export async function delete_offline_db(): Promise<void> {
  await close_offline_db();
  const factory = idb();
  if (!factory) return;
  await new Promise<void>((resolve) => {
    try {
      const req = factory.deleteDatabase(OFFLINE_DB_NAME);
      req.onsuccess = () => resolve();
      req.onerror = () => resolve();
      req.onblocked = () => resolve();
    } catch {
      resolve();
    }
  });
}
