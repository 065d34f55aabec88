import { describe, expect, it } from 'vitest';
import { next_reminder_time } from '../reminders';

// Local times, as the reminders step in local time.
const at = (y: number, m: number, d: number, h = 9, min = 30) =>
  new Date(y, m - 1, d, h, min).getTime();

describe('next_reminder_time', () => {
  it.each([
    [
      'monthly from 31 January → last day of February',
      at(2027, 1, 31),
      'monthly',
      at(2027, 2, 1),
      at(2027, 2, 28),
    ],
    ['monthly in a leap year', at(2028, 1, 31), 'monthly', at(2028, 2, 1), at(2028, 2, 29)],
    [
      'monthly keeps the 31st when the month has it',
      at(2027, 1, 31),
      'monthly',
      at(2027, 3, 1),
      at(2027, 3, 31),
    ],
    ['yearly from 29 February', at(2028, 2, 29), 'yearly', at(2028, 3, 1), at(2029, 2, 28)],
    [
      'daily skips to the first time after now',
      at(2027, 5, 1),
      'daily',
      at(2027, 5, 10, 12),
      at(2027, 5, 11),
    ],
    [
      'daily at exactly now is the next day',
      at(2027, 5, 1),
      'daily',
      at(2027, 5, 2),
      at(2027, 5, 3),
    ],
    ['weekly', at(2027, 5, 3), 'weekly', at(2027, 5, 4), at(2027, 5, 10)],
    [
      'weekdays from a Friday → Monday',
      at(2027, 5, 7),
      'weekdays',
      at(2027, 5, 7, 10),
      at(2027, 5, 10),
    ],
    [
      'weekdays from a Saturday → Monday',
      at(2027, 5, 8),
      'weekdays',
      at(2027, 5, 8, 10),
      at(2027, 5, 10),
    ],
  ])('%s', (_name, start, repeat, now, expected) => {
    expect(next_reminder_time(start, repeat, now)).toBe(expected);
  });

  it('keeps the local time of day across a clock change', () => {
    const tz = process.env.TZ;
    process.env.TZ = 'Europe/London';
    try {
      // British summer time starts on 28 March 2027.
      const next = next_reminder_time(at(2027, 3, 27, 9, 0), 'daily', at(2027, 3, 27, 10));
      expect(next! - at(2027, 3, 27, 9, 0)).toBe(23 * 3_600_000);
      expect(new Date(next!).getHours()).toBe(9);
    } finally {
      process.env.TZ = tz;
    }
  });

  it.each([
    ['no time', null, 'daily'],
    ['a time that is not a number', '2027-01-01', 'daily'],
    ['an infinite time', Infinity, 'daily'],
    ['no repeat', at(2027, 1, 1), null],
    ['an unknown repeat', at(2027, 1, 1), 'hourly'],
  ])('%s → null', (_name, start, repeat) => {
    expect(next_reminder_time(start, repeat, at(2027, 1, 2))).toBeNull();
  });

  it('gives up after 5,000 steps', () => {
    expect(next_reminder_time(at(2000, 1, 1), 'daily', at(2020, 1, 1))).toBeNull();
    expect(next_reminder_time(at(2010, 1, 1), 'daily', at(2020, 1, 1))).not.toBeNull();
  });
});
