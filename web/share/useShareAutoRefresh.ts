// Keeps the pages of the open board's share links current while the window is open.
import { useEffect } from 'react';
import { useBoard } from '../board/board';
import { boardLinks, refreshLink } from './shareInvoke';

export const FIRST_RUN_MS = 4000;
export const FOCUS_RUN_MS = 300;
export const CHANGE_RUN_MS = 2500;

export function useShareAutoRefresh(intervalMs: number): void {
  useEffect(() => {
    let gone = false;
    let running = false;
    let pending: ReturnType<typeof setTimeout> | undefined;

    const run = async () => {
      if (gone || running) return;
      const boardId = useBoard.getState().boardId;
      if (!boardId) return;
      running = true;
      try {
        const links = await boardLinks(boardId);
        for (const link of links) {
          if (gone) break;
          try {
            await refreshLink(link.token, boardId);
          } catch {
            // automatic updates fail quietly; the next run tries again
          }
        }
      } catch {
        // no list: nothing to refresh this time
      } finally {
        running = false;
      }
    };
    const later = (ms: number) => {
      clearTimeout(pending);
      pending = setTimeout(() => void run(), ms);
    };

    const first = setTimeout(() => void run(), FIRST_RUN_MS);
    const every = setInterval(() => void run(), intervalMs);
    const onFocus = () => later(FOCUS_RUN_MS);
    const onVisible = () => {
      if (document.visibilityState === 'visible') later(FOCUS_RUN_MS);
    };
    const unsubscribe = useBoard.subscribe(() => later(CHANGE_RUN_MS));
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      gone = true;
      clearTimeout(first);
      clearInterval(every);
      clearTimeout(pending);
      unsubscribe();
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [intervalMs]);
}
