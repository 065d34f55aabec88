// Reloading a page's data while the person can see it.
import { useEffect } from 'react';

/** Runs `load` every `everyMs` while the window is visible, and when it shows again. */
export function useVisibleReload(load: () => void, everyMs: number): void {
  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState === 'visible') load();
    }, everyMs);
    const onVisible = () => {
      if (document.visibilityState === 'visible') load();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [load, everyMs]);
}
