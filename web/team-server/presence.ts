// Who is online: the user's own heartbeat and a map of everyone else's presence, rebuilt from
// the chat directory. One service per page; every avatar reads the same map.

import { server_request } from './serverRequest';
import { is_signed_in } from './serverUser';

export type Presence = 'online' | 'away' | 'busy' | 'offline';

export const PRESENCE_LOOKS: Record<Presence, { color: string; label: string }> = {
  online: { color: '#22C55E', label: 'Online' },
  away: { color: '#F59E0B', label: 'Away' },
  busy: { color: '#EF4444', label: 'Busy' },
  offline: { color: '#6B7280', label: 'Offline' },
};

export const HEARTBEAT_MS = 45_000;
export const DIRECTORY_MS = 30_000;

export function as_presence(v: unknown): Presence {
  return v === 'online' || v === 'away' || v === 'busy' ? v : 'offline';
}

export type PresenceMap = Map<string, Presence>;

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

export function build_presence_map(reply: unknown): PresenceMap {
  const map: PresenceMap = new Map();
  for (const raw of directory_list(reply)) {
    if (!raw || typeof raw !== 'object') continue;
    const e = raw as Record<string, unknown>;
    const p = as_presence(e.presence ?? e.status);
    if (typeof e.id === 'string' || typeof e.id === 'number') map.set(String(e.id), p);
    if (typeof e.name === 'string' && e.name.trim() !== '') map.set(name_key(e.name), p);
  }
  return map;
}

export function lookup_in(map: PresenceMap, id?: string | null, name?: string | null) {
  if (id) {
    const p = map.get(id);
    if (p) return p;
  }
  if (name && name.trim() !== '') return map.get(name_key(name));
  return undefined;
}

let map: PresenceMap = new Map();
const subscribers = new Set<() => void>();
let reading: Promise<void> | null = null;
let running: (() => void) | null = null;
let available: () => boolean = is_signed_in;

export function lookup_presence(id?: string | null, name?: string | null): Presence | undefined {
  return lookup_in(map, id, name);
}

export function presence_map_size(): number {
  return map.size;
}

export function subscribe_presence(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

/** Reads the directory and tells every subscriber; a failure keeps the old map. */
export function refresh_presence(): Promise<void> {
  if (!available()) return Promise.resolve();
  if (reading) return reading;
  reading = server_request('GET', '/api/chat/directory')
    .then((reply) => {
      map = build_presence_map(reply);
      for (const fn of [...subscribers]) fn();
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
  map = new Map();
  subscribers.clear();
  reading = null;
}
