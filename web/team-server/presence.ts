// Who is online: the user's own heartbeat and a map of everyone else's presence, rebuilt from
// the chat directory. One service per page; every avatar reads the same map.

import { server_request } from './serverRequest';
import { is_signed_in } from './serverUser';

export type Presence = 'online' | 'away' | 'busy' | 'offline';

// The dot's colour for each is the ui layer's, by the avatar's data-presence.
export const PRESENCE_LOOKS: Record<Presence, { label: string }> = {
  online: { label: 'Online' },
  away: { label: 'Away' },
  busy: { label: 'Busy' },
  offline: { label: 'Offline' },
};

export const HEARTBEAT_MS = 45_000;
export const DIRECTORY_MS = 30_000;

export function as_presence(v: unknown): Presence {
  return v === 'online' || v === 'away' || v === 'busy' ? v : 'offline';
}

function name_key(name: string): string {
  return 'n:' + name.trim().toLowerCase();
}

/** The list of a directory reply: the reply itself, or its `users` or `people`. */
export function directory_list(reply: unknown): unknown[] {
  if (Array.isArray(reply)) return reply;
  if (reply && typeof reply === 'object') {
    const r = reply as Record<string, unknown>;
    if (Array.isArray(r.users)) return r.users;
    if (Array.isArray(r.people)) return r.people;
  }
  return [];
}

interface Seen {
  presence: Presence;
  /** The reading that last listed this key. */
  reading: number;
}

/**
 * Everyone's presence by id and by name. A reading of the directory changes the entries in
 * place and answers the keys that changed, so a page of thousands does no work for the people
 * whose presence stayed the same.
 */
export class PresenceBook {
  private entries = new Map<string, Seen>();
  private readings = 0;
  // The key of each name as the directory spells it, so a reading cuts no new strings.
  private nameKeys = new Map<string, string>();

  get size(): number {
    return this.entries.size;
  }

  lookup(id?: string | null, name?: string | null): Presence | undefined {
    if (id) {
      const seen = this.entries.get(id);
      if (seen) return seen.presence;
    }
    if (name && name.trim() !== '') return this.entries.get(name_key(name))?.presence;
    return undefined;
  }

  /** Takes one reading of the directory; answers the keys that changed, came or went. */
  read(reply: unknown): Set<string> {
    const reading = ++this.readings;
    const changed = new Set<string>();
    let listed = 0;
    const note = (key: string, presence: Presence) => {
      const seen = this.entries.get(key);
      if (!seen) {
        this.entries.set(key, { presence, reading });
        listed += 1;
        changed.add(key);
        return;
      }
      if (seen.reading !== reading) {
        seen.reading = reading;
        listed += 1;
      }
      if (seen.presence !== presence) {
        seen.presence = presence;
        changed.add(key);
      }
    };
    for (const raw of directory_list(reply)) {
      if (!raw || typeof raw !== 'object') continue;
      const e = raw as Record<string, unknown>;
      const p = as_presence(e.presence ?? e.status);
      if (typeof e.id === 'string' || typeof e.id === 'number') note(String(e.id), p);
      if (typeof e.name === 'string' && e.name.trim() !== '') note(this.keyOfName(e.name), p);
    }
    if (listed < this.entries.size) {
      for (const [key, seen] of this.entries) {
        if (seen.reading === reading) continue;
        this.entries.delete(key);
        changed.add(key);
      }
      if (this.nameKeys.size > 2 * this.entries.size) this.nameKeys.clear();
    }
    return changed;
  }

  private keyOfName(name: string): string {
    let key = this.nameKeys.get(name);
    if (key === undefined) {
      key = name_key(name);
      this.nameKeys.set(name, key);
    }
    return key;
  }
}

let book = new PresenceBook();
const subscribers = new Set<() => void>();
const watchers = new Map<string, Set<() => void>>();
let reading: Promise<void> | null = null;
let following: Promise<void> | null = null;
let running: (() => void) | null = null;
let available: () => boolean = is_signed_in;

export function lookup_presence(id?: string | null, name?: string | null): Presence | undefined {
  return book.lookup(id, name);
}

export function presence_map_size(): number {
  return book.size;
}

/** Told after every reading that changed anyone's presence. */
export function subscribe_presence(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

function watch_key(key: string, fn: () => void): () => void {
  let set = watchers.get(key);
  if (!set) watchers.set(key, (set = new Set()));
  set.add(fn);
  return () => {
    set.delete(fn);
    if (set.size === 0 && watchers.get(key) === set) watchers.delete(key);
  };
}

/** Told only when the presence of this person (by id, or by name for want of one) changes. */
export function watch_presence(
  id: string | null | undefined,
  name: string | null | undefined,
  fn: () => void,
): () => void {
  const stops: (() => void)[] = [];
  if (id) stops.push(watch_key(id, fn));
  if (name && name.trim() !== '') stops.push(watch_key(name_key(name), fn));
  return () => stops.forEach((stop) => stop());
}

function tell(changed: Set<string>): void {
  if (changed.size === 0) return;
  for (const key of changed) {
    const set = watchers.get(key);
    if (set) for (const fn of [...set]) fn();
  }
  for (const fn of [...subscribers]) fn();
}

/** Reads the directory and tells every subscriber; a failure keeps the old map. A call while
 *  a reading is out gets one more reading after it: the one out may have left before the
 *  change the caller wants to see (a page shown again, someone just gone away). */
export function refresh_presence(): Promise<void> {
  if (!available()) return Promise.resolve();
  if (!reading) return read_directory();
  following ??= reading.then(() => {
    following = null;
    return refresh_presence();
  });
  return following;
}

function read_directory(): Promise<void> {
  reading = server_request('GET', '/api/chat/directory')
    .then((reply) => {
      tell(book.read(reply));
    })
    .catch(() => undefined)
    .finally(() => {
      reading = null;
    });
  return reading;
}

function hidden(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

export function send_presence(status: Presence): Promise<void> {
  return server_request('POST', '/api/chat/presence', { status }).then(
    () => undefined,
    () => undefined,
  );
}

function heartbeat(): void {
  if (available()) void send_presence(hidden() ? 'away' : 'online');
}

export interface PresenceOptions {
  /** Whether chat, and so presence, is on for this user; signed in by default. */
  chatAvailable?: () => boolean;
}

/** Starts the service once per page; a second start does nothing. Answers a stop function. */
export function start_presence(opts: PresenceOptions = {}): () => void {
  if (running) return running;
  available = opts.chatAvailable ?? is_signed_in;
  heartbeat();
  void refresh_presence();
  const beat = setInterval(heartbeat, HEARTBEAT_MS);
  const read = setInterval(() => void refresh_presence(), DIRECTORY_MS);
  const onVisible = () => {
    if (hidden()) return;
    heartbeat();
    void refresh_presence();
  };
  const onUnload = () => {
    if (is_signed_in()) void send_presence('offline');
  };
  document.addEventListener('visibilitychange', onVisible);
  window.addEventListener('beforeunload', onUnload);
  const stop = () => {
    clearInterval(beat);
    clearInterval(read);
    document.removeEventListener('visibilitychange', onVisible);
    window.removeEventListener('beforeunload', onUnload);
    running = null;
    available = is_signed_in;
  };
  running = stop;
  return stop;
}

/** For tests: forget the map and the subscribers. */
export function reset_presence_for_tests(): void {
  running?.();
  book = new PresenceBook();
  subscribers.clear();
  watchers.clear();
  reading = null;
  following = null;
}
