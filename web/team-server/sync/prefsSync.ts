// A few personal preferences follow the user from computer to computer: the favourites and the
// Home layout. Local writes are sent shortly after they settle; the server's copy is pulled at
// start, on focus and every minute, and never overwrites a change still waiting to be sent.

import { sync_covers } from '../covers';
import { local_get, local_keys, local_set } from '../localKeys';
import { server_base } from '../serverAddress';
import { session_token } from '../serverUser';

export const FAVOURITES_KEY = 'velora.favourites';
export const PUSH_DELAY_MS = 600;
export const PULL_EVERY_MS = 60000;

export function is_synced_pref(key: string): boolean {
  return key === FAVOURITES_KEY || key.startsWith('velora.home-');
}

const queue = new Map<string, string | null>();
let pushTimer: ReturnType<typeof setTimeout> | null = null;
let pulling: Promise<void> | null = null;
let pullsOwnWrite = false;
let uninstall: (() => void) | null = null;

function endpoint(): { url: string; token: string } | null {
  const base = server_base();
  const token = session_token();
  return base !== '' && token ? { url: base + '/api/me/prefs', token } : null;
}

async function request(method: string, body?: unknown): Promise<unknown> {
  const to = endpoint();
  if (!to) return null;
  try {
    const res = await fetch(to.url, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + to.token },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) return null;
    return await res.json();
  } catch {
    return null;
  }
}

function schedule_push(): void {
  if (pushTimer) clearTimeout(pushTimer);
  pushTimer = setTimeout(() => void push_queued(), PUSH_DELAY_MS);
}

/** A local change of a synced key, sent with the next batch. */
export function queue_pref(key: string, value: string | null): void {
  queue.set(key, value);
  schedule_push();
}

async function push_queued(): Promise<void> {
  pushTimer = null;
  const batch = [...queue];
  queue.clear();
  await Promise.all(
    batch.map(async ([key, value]) => {
      const ok = (await request('POST', { key, value })) !== null;
      // A newer change queued meanwhile wins over the one that failed.
      if (!ok && !queue.has(key)) queue.set(key, value);
    }),
  );
}

function parsed_favourites(): unknown[] {
  try {
    const v: unknown = JSON.parse(local_get(FAVOURITES_KEY) ?? '[]');
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

async function pull_once(): Promise<void> {
  // Covers are brought in line first, so a pull never leaves them behind the preferences.
  await sync_covers();
  const reply = await request('GET');
  const prefs = (reply as { prefs?: unknown } | null)?.prefs;
  if (!prefs || typeof prefs !== 'object' || Array.isArray(prefs)) return;
  const server = prefs as Record<string, unknown>;
  const synced = Object.keys(server).filter(is_synced_pref);
  if (synced.length === 0) {
    // First use of this account: what this computer has becomes the account's.
    for (const key of local_keys().filter(is_synced_pref)) {
      const value = local_get(key);
      if (value !== null) queue_pref(key, value);
    }
    return;
  }
  let changed = false;
  pullsOwnWrite = true;
  try {
    for (const key of synced) {
      const value = server[key];
      if (typeof value !== 'string' || queue.has(key) || local_get(key) === value) continue;
      if (local_set(key, value)) changed = true;
    }
  } finally {
    pullsOwnWrite = false;
  }
  if (changed) {
    window.dispatchEvent(new CustomEvent('velora:prefs-synced'));
    window.dispatchEvent(
      new CustomEvent('velora:favourites-changed', { detail: parsed_favourites() }),
    );
  }
}

/** Pulls the server's copy; a pull already running is shared. */
export function pull_prefs(): Promise<void> {
  pulling ??= pull_once().finally(() => {
    pulling = null;
    // Entries that failed earlier go out with this chance too.
    if (queue.size > 0 && !pushTimer) schedule_push();
  });
  return pulling;
}

// The application's own writes to local storage are seen here, whichever module makes them.
function watch_storage(): () => void {
  const proto = Storage.prototype;
  const setItem = proto.setItem;
  const removeItem = proto.removeItem;
  proto.setItem = function (this: Storage, key: string, value: string) {
    setItem.call(this, key, value);
    if (!pullsOwnWrite && this === globalThis.localStorage && is_synced_pref(String(key))) {
      queue_pref(String(key), String(value));
    }
  };
  proto.removeItem = function (this: Storage, key: string) {
    removeItem.call(this, key);
    if (!pullsOwnWrite && this === globalThis.localStorage && is_synced_pref(String(key))) {
      queue_pref(String(key), null);
    }
  };
  return () => {
    proto.setItem = setItem;
    proto.removeItem = removeItem;
  };
}

/** Installs the preference sync once for the page. */
export function install_prefs_sync(): () => void {
  if (uninstall) return uninstall;
  const unwatch = watch_storage();
  const pull = () => void pull_prefs();
  const onTick = () => {
    if (typeof document === 'undefined' || document.visibilityState === 'visible') pull();
  };
  window.addEventListener('focus', pull);
  window.addEventListener('velora:server-changed', pull);
  const timer = setInterval(onTick, PULL_EVERY_MS);
  pull();
  uninstall = () => {
    unwatch();
    window.removeEventListener('focus', pull);
    window.removeEventListener('velora:server-changed', pull);
    clearInterval(timer);
    if (pushTimer) clearTimeout(pushTimer);
    pushTimer = null;
    queue.clear();
    uninstall = null;
  };
  return uninstall;
}
