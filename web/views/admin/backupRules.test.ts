import { describe, expect, it } from 'vitest';
import {
  clamp_time,
  contents_text,
  last_good,
  normalise_backups,
  size_text,
  toggle_day,
  whole_at_least_zero,
} from './backupRules';

describe('backup rules', () => {
  it.each([
    [1, 1, '1 project, 1 item'],
    [1, 12, '1 project, 12 items'],
    [0, 0, '0 projects, 0 items'],
  ])('a backup of %i projects and %i items holds %j', (boards, items, want) => {
    expect(contents_text(boards, items)).toBe(want);
  });

  it.each([
    [1536, '1.5 KB'],
    [20_480, '20 KB'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1.5 * 1_048_576, '1.5 MB'],
    [300 * 1_048_576, '300 MB'],
    [5 * 1_073_741_824 * 1024, '5120 GB'],
    [0, '—'],
    [null, '—'],
  ])('shows %s bytes as %s', (bytes, text) => {
    expect(size_text(bytes)).toBe(text);
  });

  it.each([
    ['25:75', 23, 59],
    ['', 2, 0],
    ['7', 7, 0],
    ['-3:-1', 0, 0],
    ['ab:cd', 0, 0],
    [' 06:05 ', 6, 5],
  ])('reads the typed time %j as %i:%i', (typed, hour, minute) => {
    expect(clamp_time(typed)).toEqual({ hour, minute });
  });

  it.each([
    ['135', '3', '15'],
    ['15', '2', '125'],
    ['1234567', '7', '123456'],
    ['3', '3', null],
  ])('toggles day %s in %s', (days, digit, next) => {
    expect(toggle_day(days, digit)).toBe(next);
  });

  it.each([
    ['3.7', 3],
    ['-2', 0],
    ['abc', 0],
    ['', 0],
    ['14', 14],
  ])('saves the number field %j as %i', (text, n) => {
    expect(whole_at_least_zero(text)).toBe(n);
  });

  it('reads a list with missing and mistyped fields, and finds the last good backup', () => {
    const list = normalise_backups({
      backups: [
        { id: 9, status: 'failed', error: 'disk full' },
        { id: 'b', kind: 'manual', status: 'ok', bytes: '12', sha256: 'ab', started_at: 5 },
        { id: 'a', status: 'ok' },
      ],
      next_run_at: 'soon',
    });
    expect(list.backups[0]).toMatchObject({ id: '9', kind: 'scheduled', error: 'disk full' });
    expect(list.backups[1]).toMatchObject({ kind: 'manual', bytes: 0, sha256: 'ab' });
    expect(list.next_run_at).toBeNull();
    expect(last_good(list.backups)?.id).toBe('b');
    expect(normalise_backups(null)).toEqual({ backups: [], directory: '', next_run_at: null });
  });
});
