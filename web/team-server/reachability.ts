// The connection model: whether the team server answers, kept up to date by every request and
// by the monitor. A single failure after a success switches commands to the offline copy at once
// but is announced only after 8 s, so that a short blip does not flash a banner.

export interface ReachabilityState {
  online: boolean;
  serverReachable: boolean;
  degradedSince: number;
  lastOkAt: number;
  lastError: string;
  checking: boolean;
}

export const QUIET_MS = 8000;
export const ANNOUNCE_MS = 8050;

function browser_online(): boolean {
  return typeof navigator === 'undefined' || typeof navigator.onLine !== 'boolean'
    ? true
    : navigator.onLine;
}

function initial_state(): ReachabilityState {
  return {
    online: browser_online(),
    serverReachable: true,
    degradedSince: 0,
    lastOkAt: 0,
    lastError: '',
    checking: false,
  };
}

let state: ReachabilityState = initial_state();
let failures = 0;
let firstFailureAt = 0;
let announceTimer: ReturnType<typeof setTimeout> | null = null;

export function reachability(): ReachabilityState {
  return { ...state };
}

/** Commands use the offline copy at once. */
export function is_offline(s: ReachabilityState = state): boolean {
  return !s.online || !s.serverReachable;
}

/** Banners: offline, never reached in this run, or unreachable for 8 s. */
export function show_offline(s: ReachabilityState = state, now = Date.now()): boolean {
  if (!s.online) return true;
  if (s.serverReachable) return false;
  return s.lastOkAt === 0 || (s.degradedSince > 0 && now - s.degradedSince >= QUIET_MS);
}

function announce(): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent('velora:net-changed', { detail: { ...state } }));
}

const WATCHED: (keyof ReachabilityState)[] = ['online', 'serverReachable', 'checking', 'lastError'];

/** Applies a change and announces it when a watched field moved (not for times alone). */
export function update_reachability(patch: Partial<ReachabilityState>, force = false): void {
  const before = state;
  state = { ...state, ...patch };
  if (force || WATCHED.some((k) => before[k] !== state[k])) announce();
}

export function mark_reachable(): void {
  failures = 0;
  firstFailureAt = 0;
  if (announceTimer !== null) clearTimeout(announceTimer);
  announceTimer = null;
  update_reachability({
    online: true,
    serverReachable: true,
    degradedSince: 0,
    lastOkAt: Date.now(),
    lastError: '',
  });
}

export function mark_unreachable(errorText: string, immediate = false): void {
  const now = Date.now();
  failures += 1;
  if (firstFailureAt === 0) firstFailureAt = now;
  const degradedSince = state.degradedSince || now;
  const quiet =
    !immediate && state.lastOkAt !== 0 && (failures === 1 || now - firstFailureAt < QUIET_MS);
  if (quiet) {
    state = { ...state, serverReachable: false, degradedSince, lastError: errorText };
    if (announceTimer === null) {
      announceTimer = setTimeout(() => {
        announceTimer = null;
        if (!state.serverReachable) announce();
      }, ANNOUNCE_MS);
    }
    return;
  }
  update_reachability(
    { online: browser_online(), serverReachable: false, degradedSince, lastError: errorText },
    true,
  );
}

/** The browser's own online and offline events. */
export function mark_browser_online(online: boolean): void {
  if (online) update_reachability({ online: true });
  else
    update_reachability({
      online: false,
      serverReachable: false,
      degradedSince: state.degradedSince || Date.now(),
    });
}

/** A fresh model, as after a reload (tests). */
export function reset_reachability(): void {
  if (announceTimer !== null) clearTimeout(announceTimer);
  announceTimer = null;
  failures = 0;
  firstFailureAt = 0;
  state = initial_state();
}

export const CONNECTED_TEXT = 'Connected';

export function connection_problem_text(s: ReachabilityState = state): string {
  return s.online
    ? 'The team server is not responding. Your changes are saved on this device and will be sent when it is reachable again.'
    : 'You are offline. Your changes are saved on this device and will be sent when the connection returns.';
}

export function connection_short_text(s: ReachabilityState = state): string {
  return s.online
    ? 'Server unreachable - working offline'
    : 'Offline - changes saved on this device';
}
