// Long lists draw a first stretch of rows and the next one as the reader scrolls near its end,
// so switching between lists of thousands redraws only what can be seen.
import { useEffect, useState } from 'react';

export const REVEAL_STEP = 60;

// Without an observer (older engines, tests) every row is drawn at once.
const canObserve = () => typeof IntersectionObserver !== 'undefined';

/**
 * Answers how many rows to draw and a callback ref for a marker placed after the last one drawn. The
 * count starts again whenever `resetKey` changes; `atLeast` keeps a chosen row drawn; `step` is
 * how many rows each stretch adds (fewer for tall rows that are costly to draw).
 */
export function useRevealMore(total: number, resetKey: string, atLeast = 0, step = REVEAL_STEP) {
  const [state, setState] = useState({ key: resetKey, limit: step });
  const [marker, setMarker] = useState<Element | null>(null);
  if (state.key !== resetKey) setState({ key: resetKey, limit: step });
  const limit = state.key === resetKey ? state.limit : step;
  const shown = canObserve() ? Math.min(total, Math.max(limit, atLeast)) : total;

  useEffect(() => {
    if (!marker || shown >= total) return;
    const io = new IntersectionObserver(
      (seen) => {
        if (seen.some((e) => e.isIntersecting))
          setState((s) => ({ key: s.key, limit: Math.max(s.limit, shown) + step }));
      },
      { rootMargin: '800px 0px' },
    );
    io.observe(marker);
    return () => io.disconnect();
  }, [marker, shown, total, step]);

  return [shown, setMarker] as const;
}
