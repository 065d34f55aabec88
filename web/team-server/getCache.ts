// The offline copy of the GET replies that pages need while the server is away. In memory for
// now; the encrypted offline store replaces the backing store through set_get_cache_store.

export interface GetCacheStore {
  get(key: string): unknown;
  has(key: string): boolean;
  set(key: string, value: unknown): void;
  clear(): void;
}

export function memory_get_cache(): GetCacheStore {
  const map = new Map<string, unknown>();
  return {
    get: (key) => map.get(key),
    has: (key) => map.has(key),
    set: (key, value) => void map.set(key, value),
    clear: () => map.clear(),
  };
}

let store: GetCacheStore = memory_get_cache();

export function set_get_cache_store(next: GetCacheStore): void {
  store = next;
}

/** The backing store itself, for other copies kept beside the GET replies (raw boards). */
export function get_cache_store(): GetCacheStore {
  return store;
}

const CACHEABLE =
  /^\/api\/(tasks|tasks\/[^/?]+\/updates|announcements|workspaces|workspaces\/[^/?]+\/members|branding|policy|company\/policy)(\?.*)?$/;

export function is_cacheable_get_path(path: string): boolean {
  return CACHEABLE.test(path);
}

export function get_cache_key(path: string): string {
  return 'GET|' + JSON.stringify({ path });
}

/** The stored copy for a path, as a fresh copy the caller may change; undefined when none. */
export function cached_get(path: string): unknown {
  const key = get_cache_key(path);
  if (!store.has(key)) return undefined;
  return structuredClone(store.get(key));
}

export function store_get_reply(path: string, value: unknown): void {
  if (is_cacheable_get_path(path)) store.set(get_cache_key(path), structuredClone(value));
}
