// The background probe of the team server: every 30 s while it answers, backing off from 3 s
// while it does not, never unforced while the page is hidden.

import {
  is_offline,
  mark_browser_online,
  mark_reachable,
  mark_unreachable,
  reachability,
  update_reachability,
} from './reachability';
import { server_base } from './serverAddress';
import { failure_text } from './serverError';

export const PROBE_TIMEOUT_MS = 8000;
export const ONLINE_WAIT_MS = 30000;
export const OFFLINE_WAITS_MS = [3000, 5000, 10000, 15000, 30000];
export const FRESH_CONTACT_MS = 25000;
export const FIRST_PROBE_WAIT_MS = 4000;

let probing: Promise<boolean> | null = null;

async function probe_once(): Promise<boolean> {
  update_reachability({ checking: true });
  const abort = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    abort.abort();
  }, PROBE_TIMEOUT_MS);
  try {
    await fetch(server_base() + '/api/server-info', { method: 'GET', signal: abort.signal });
    mark_reachable();
    return true;
  } catch (e) {
    mark_unreachable(failure_text(e, timedOut), false);
    return false;
  } finally {
    clearTimeout(timer);
    update_reachability({ checking: false });
  }
}

/** Any HTTP answer, whatever its status, means the server is there. One probe at a time. */
export function probe_now(): Promise<boolean> {
  if (server_base() === '') return Promise.resolve(reachability().serverReachable);
  if (!probing) probing = probe_once().finally(() => (probing = null));
  return probing;
}

let firstProbe: Promise<void> | null = null;

/** The first server command waits for one probe, at most 4 s; later ones never wait. */
export function wait_first_probe(): Promise<void> {
  if (firstProbe) return firstProbe;
  firstProbe = new Promise<void>((resolve) => {
    let settled = false;
    const timer = setTimeout(() => {
      if (settled) return;
      settled = true;
      mark_unreachable('The team server did not answer within 4 seconds.', false);
      resolve();
    }, FIRST_PROBE_WAIT_MS);
    void probe_now().finally(() => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve();
    });
  });
  return firstProbe;
}

let running: (() => void) | null = null;

function page_hidden(): boolean {
  return typeof document !== 'undefined' && document.hidden === true;
}

/** Started once by the shell; a second start answers the first's stop function. */
export function start_reachability_monitor(): () => void {
  if (running) return running;
  let stopped = false;
  let failedChecks = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const schedule = () => {
    if (stopped) return;
    if (timer !== null) clearTimeout(timer);
    const wait = is_offline()
      ? OFFLINE_WAITS_MS[Math.min(Math.max(failedChecks - 1, 0), OFFLINE_WAITS_MS.length - 1)]
      : ONLINE_WAIT_MS;
    timer = setTimeout(() => void check(false), wait);
  };

  const check = async (forced: boolean) => {
    if (stopped) return;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const s = reachability();
    const fresh = !is_offline(s) && Date.now() - s.lastOkAt < FRESH_CONTACT_MS;
    const skip = s.checking || (!forced && (page_hidden() || fresh));
    if (!skip) {
      if (await probe_now()) failedChecks = 0;
      else failedChecks += 1;
    }
    schedule();
  };

  const onOnline = () => {
    mark_browser_online(true);
    void check(true);
  };
  const onOffline = () => {
    mark_browser_online(false);
    schedule();
  };
  const onVisible = () => {
    if (!page_hidden()) void check(true);
  };
  if (typeof window !== 'undefined') {
    window.addEventListener('online', onOnline);
    window.addEventListener('offline', onOffline);
  }
  if (typeof document !== 'undefined') document.addEventListener('visibilitychange', onVisible);

  const stop = () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (typeof window !== 'undefined') {
      window.removeEventListener('online', onOnline);
      window.removeEventListener('offline', onOffline);
    }
    if (typeof document !== 'undefined') {
      document.removeEventListener('visibilitychange', onVisible);
    }
    running = null;
  };
  running = stop;
  void check(false);
  return stop;
}

/** Forgets the first probe and any monitor, as a reload does (tests). */
export function reset_monitor(): void {
  running?.();
  firstProbe = null;
  probing = null;
}
