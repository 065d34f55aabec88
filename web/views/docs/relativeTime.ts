// "Edited …" times on document cards.
import type { Ms } from '../../board/types';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function relativeTime(then: Ms, now: Ms): string {
  const d = now - then;
  if (d < MINUTE) return 'just now';
  if (d < HOUR) return `${Math.round(d / MINUTE)} min ago`;
  if (d < DAY) return `${Math.round(d / HOUR)} h ago`;
  const days = Math.round(d / DAY);
  if (days === 1) return 'yesterday';
  if (d < 30 * DAY) return `${days} days ago`;
  return new Date(then).toLocaleDateString('en-GB', {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
  });
}

export const countText = (n: number): string => `${n} document${n === 1 ? '' : 's'}`;
