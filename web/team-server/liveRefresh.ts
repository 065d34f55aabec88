// A common way for team pages to keep themselves current: a run every interval while the page
// is visible, and at once when it becomes visible, the network returns or the server or the
// user's connections change. Runs never overlap and their failures are ignored.

import { useEffect, useRef } from 'react';

export const LIVE_REFRESH_MS = 30000;
const TRIGGERS = ['online', 'velora:server-changed', 'velora:friends-changed'] as const;

const visible = () => typeof document === 'undefined' || document.visibilityState === 'visible';

/** Starts the refresh loop; the answer stops it. */
export function start_live_refresh(
  callback: () => unknown,
  interval: number = LIVE_REFRESH_MS,
): () => void {
  let running = false;
  let stopped = false;
  const run = async () => {
    if (running || stopped) return;
    running = true;
    try {
      await callback();
    } catch {
      // The page keeps what it shows and tries again at the next run.
    } finally {
      running = false;
    }
  };
  const tick = () => {
    if (visible()) void run();
  };
  const onVisibility = () => {
    if (visible()) void run();
  };
  const onTrigger = () => void run();
  const timer = setInterval(tick, interval);
  document.addEventListener('visibilitychange', onVisibility);
  for (const t of TRIGGERS) window.addEventListener(t, onTrigger);
  return () => {
    stopped = true;
    clearInterval(timer);
    document.removeEventListener('visibilitychange', onVisibility);
    for (const t of TRIGGERS) window.removeEventListener(t, onTrigger);
  };
}

/** The hook form: the loop lives as long as the component, restarting when `deps` change. */
export function useLiveRefresh(
  callback: () => unknown,
  interval: number = LIVE_REFRESH_MS,
  deps: readonly unknown[] = [],
): void {
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  });
  useEffect(
    () => start_live_refresh(() => latest.current(), interval),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [interval, ...deps],
  );
}

export const live_refresh = useLiveRefresh;
