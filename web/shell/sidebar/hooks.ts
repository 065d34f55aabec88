// The sidebar's watchers: the narrow-window flag and the one refresh loop of the project list.
import { useEffect, useState } from 'react';
import { refreshSidebar } from './actions';

const REFRESH_MS = 30_000;

export function useNarrow(): boolean {
  const query = '(max-width: 900px)';
  const [narrow, setNarrow] = useState(() => window.matchMedia?.(query).matches ?? false);
  useEffect(() => {
    const mq = window.matchMedia?.(query);
    if (!mq) return;
    const on = () => setNarrow(mq.matches);
    mq.addEventListener('change', on);
    return () => mq.removeEventListener('change', on);
  }, []);
  return narrow;
}

// One refresh at a time: at start, every 30 s while visible, when the page shows again, when
// the server changes and when the browser comes back online. A change heard during a refresh
// is read by one more refresh after it.
export function useRefreshLoop(): void {
  useEffect(() => {
    let running = false;
    let again = false;
    const run = async () => {
      if (running) {
        again = true;
        return;
      }
      running = true;
      try {
        do {
          again = false;
          await refreshSidebar();
        } while (again);
      } finally {
        running = false;
      }
    };
    const tick = setInterval(() => {
      if (document.visibilityState === 'visible') void run();
    }, REFRESH_MS);
    const onVisible = () => {
      if (document.visibilityState === 'visible') void run();
    };
    const onChange = () => void run();
    document.addEventListener('visibilitychange', onVisible);
    window.addEventListener('velora:server-changed', onChange);
    window.addEventListener('online', onChange);
    return () => {
      clearInterval(tick);
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('velora:server-changed', onChange);
      window.removeEventListener('online', onChange);
    };
  }, []);
}
