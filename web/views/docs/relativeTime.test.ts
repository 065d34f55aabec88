import { expect, it } from 'vitest';
import { countText, relativeTime } from './relativeTime';

const NOW = Date.UTC(2026, 11, 14, 12);
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

it.each([
  [59_000, 'just now'],
  [5 * MIN, '5 min ago'],
  [59 * MIN, '59 min ago'],
  [3 * HOUR, '3 h ago'],
  [DAY + 2 * HOUR, 'yesterday'],
  [4 * DAY, '4 days ago'],
  [29 * DAY + 20 * HOUR, '30 days ago'],
  [45 * DAY, '30 Oct 2026'],
])('%i ms ago reads as "%s"', (ago, text) => expect(relativeTime(NOW - ago, NOW)).toBe(text));

it.each([
  [0, '0 documents'],
  [1, '1 document'],
  [2, '2 documents'],
])('%i counts as "%s"', (n, text) => expect(countText(n)).toBe(text));
