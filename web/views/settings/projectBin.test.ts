import { describe, expect, it } from 'vitest';
import {
  britishDate,
  daysLeft,
  duePurge,
  leftText,
  purgedBanner,
  recordTime,
  relativeDeletion,
  type DeletedBoard,
} from './projectBin';

const H = 3_600_000;
const D = 24 * H;
const NOW = Date.UTC(2026, 5, 1, 12);
const board = (id: string, deleted_at: unknown): DeletedBoard => ({
  id,
  name: id,
  icon: '',
  color: '',
  description: '',
  items: 0,
  deleted_at,
});

describe('deletion times', () => {
  it('reads seconds and milliseconds as the same time', () => {
    const ms = Date.UTC(2026, 2, 1);
    expect(recordTime(ms / 1000)).toBe(ms);
    expect(recordTime(ms)).toBe(ms);
    expect([recordTime(0), recordTime(-5), recordTime('1700000000'), recordTime(null)]).toEqual([
      null,
      null,
      null,
      null,
    ]);
    expect(britishDate(ms / 1000)).toBe('01/03/2026');
  });

  it.each([
    [30 * D + H, 0, 'Due for deletion'],
    [29 * D + 23 * H, 1, '1 day until permanent deletion'],
    [D, 29, '29 days until permanent deletion'],
  ])('deleted %i ms ago leaves %i days', (ago, left, text) => {
    expect(daysLeft(NOW - ago, NOW)).toBe(left);
    expect(leftText(daysLeft(NOW - ago, NOW))).toBe(text);
  });

  it.each([
    [20_000, 'just now'],
    [60_000, '1 minute ago'],
    [5 * 60_000, '5 minutes ago'],
    [H, '1 hour ago'],
    [2 * D, '2 days ago'],
    [65 * D, '2 months ago'],
  ])('%i ms ago reads %j', (ago, want) => {
    expect(relativeDeletion(NOW - ago, NOW)).toBe(want);
  });
});

describe('automatic purge', () => {
  it('takes only boards past retention, never one without a time or from the future', () => {
    const boards = [
      board('old', NOW - 30 * D - H),
      board('oldSeconds', (NOW - 40 * D) / 1000),
      board('fresh', NOW - 29 * D - 23 * H),
      board('none', 0),
      board('future', NOW + 400 * D),
    ];
    expect(duePurge(boards, NOW).map((b) => b.id)).toEqual(['old', 'oldSeconds']);
  });

  it.each([
    [1, '1 project passed the 30-day retention limit and was destroyed.'],
    [3, '3 projects passed the 30-day retention limit and were destroyed.'],
  ])('banner for %i', (n, text) => {
    expect(purgedBanner(n)).toBe(text);
  });
});
