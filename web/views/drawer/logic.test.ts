import { describe, expect, it } from 'vitest';
import type { Column, Dependency } from '../../board/types';
import {
  authorInitials,
  drawerWidth,
  fullTime,
  lagText,
  linksOf,
  parseLag,
  quickFields,
  relativeTime,
} from './logic';

describe('drawer width', () => {
  it.each([
    // pointer x, window width, width
    [1300, 1600, 480],
    [1000, 1600, 600],
    [10, 1600, 1480],
    [0, 1000, 880],
    [900, 1000, 480],
  ])('pointer at %i on a %i px window gives %i px', (x, w, want) => {
    expect(drawerWidth(x, w)).toBe(want);
  });
});

describe('relative times', () => {
  const now = Date.UTC(2025, 5, 15, 12, 0, 0);
  const ago = (s: number) => now - s * 1000;
  it.each([
    [ago(10), 'just now'],
    [ago(44), 'just now'],
    [ago(50), '1m ago'],
    [ago(59 * 60), '59m ago'],
    [ago(3 * 3600), '3h ago'],
    [ago(23 * 3600), '23h ago'],
    [ago(2 * 86400), '2d ago'],
    [ago(8 * 86400), '1w ago'],
    [ago(29 * 86400), '4w ago'],
    [ago(40 * 86400), '6 May 2025'],
    // seconds are read as seconds
    [Math.floor(ago(120) / 1000), '2m ago'],
  ])('%i → %s', (t, want) => {
    expect(relativeTime(t, now)).toBe(want);
  });

  it('gives the full time in the date format every other date uses', () => {
    const t = new Date(2026, 2, 5, 14, 7).getTime();
    expect(fullTime(t)).toBe('05-03-2026 14:07');
    expect(fullTime(Math.floor(t / 1000))).toBe('05-03-2026 14:07');
  });

  it('takes two letters of the author in capitals', () => {
    expect(authorInitials('me')).toBe('ME');
    expect(authorInitials('')).toBe('');
  });
});

describe('quick fields and links', () => {
  const col = (id: string, type: string, pos: number, hidden: 0 | 1 = 0): Column => ({
    id,
    board_id: 'b',
    title: id,
    type,
    settings: {},
    pos,
    width: 100,
    hidden,
  });

  it('takes the first visible column of each quick type, in type order', () => {
    const cols = [
      col('num', 'number', 0),
      col('st-hidden', 'status', 1, 1),
      col('st', 'status', 5),
      col('st2', 'status', 6),
      col('who', 'people', 2),
      col('txt', 'text', 3),
      col('due', 'date', 4),
    ];
    expect(quickFields(cols).map((c) => c.id)).toEqual(['st', 'who', 'due', 'num']);
  });

  it('lists the item as successor ("after") or predecessor ("before")', () => {
    const deps: Dependency[] = [
      { id: '1', pred_id: 'a', succ_id: 'me', type: 'FS', lag: 2 },
      { id: '2', pred_id: 'me', succ_id: 'b', type: 'SS', lag: -1 },
      { id: '3', pred_id: 'x', succ_id: 'y', type: 'FF', lag: 0 },
    ];
    expect(linksOf('me', deps).map((l) => [l.dir, l.otherId, l.type, lagText(l.lag)])).toEqual([
      ['after', 'a', 'FS', '+2d'],
      ['before', 'b', 'SS', '-1d'],
    ]);
    expect(lagText(0)).toBe('');
  });

  it.each([
    ['3', 3],
    ['-2', -2],
    ['', 0],
    ['abc', 0],
  ])('lag %j counts as %i', (text, want) => {
    expect(parseLag(text)).toBe(want);
  });
});
