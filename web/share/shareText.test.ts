import { describe, expect, it } from 'vitest';
import {
  SHARE_PASSWORD_WORDS,
  randomSharePassword,
  randomWordIndex,
  shareExpiryText,
  shareUpdatedText,
} from './shareText';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 6, 11, 12, 0, 0); // 11-07-2026 12:00 UTC

describe('shareUpdatedText', () => {
  it.each([
    [null, 'never'],
    [undefined, 'never'],
    [NOW, 'just now'],
    [NOW + 5_000, 'just now'], // a clock ahead of ours
    [NOW - 59_999, 'just now'],
    [NOW - 90_000, '1 min ago'],
    [NOW - 3_599_000, '59 min ago'],
    [NOW - 3_600_000, '1 h ago'],
    [NOW - 86_399_000, '23 h ago'],
    [NOW - 86_400_000, '1 d ago'],
    [NOW - 10 * DAY - 5_000, '10 d ago'],
  ])('%s gives %s', (at, text) => {
    expect(shareUpdatedText(at, NOW)).toBe(text);
  });
});

describe('shareExpiryText', () => {
  const link = (expires_at: string | null, created_at = 0, ttl_days = 0) => ({
    expires_at,
    created_at,
    ttl_days,
  });
  it.each([
    ['server text is UTC', link('2026-07-14 12:00:00'), 'DD-MM-YYYY', '14-07-2026 (3 days)'],
    ['year first', link('2026-07-14 12:00:00'), 'YYYY-MM-DD', '2026-07-14 (3 days)'],
    ['one day', link('2026-07-12 11:00:00'), 'DD-MM-YYYY', '12-07-2026 (1 day)'],
    [
      'six hours left count as a day',
      link('2026-07-11 18:00:00'),
      'DD-MM-YYYY',
      '11-07-2026 (1 day)',
    ],
    ['a moment ago', link('2026-07-11 11:59:00'), 'DD-MM-YYYY', '11-07-2026 (today)'],
    ['past', link('2026-07-01 09:00:00'), 'DD-MM-YYYY', '01-07-2026 (expired)'],
    ['ISO text', link('2026-07-20T12:00:00Z'), 'DD-MM-YYYY', '20-07-2026 (9 days)'],
    [
      'no expiry: created 3 days ago for 7',
      link(null, NOW - 3 * DAY, 7),
      'DD-MM-YYYY',
      '15-07-2026 (4 days)',
    ],
    [
      'unreadable expiry falls back to the lifetime',
      link('soon', NOW - 3 * DAY, 7),
      'DD-MM-YYYY',
      '15-07-2026 (4 days)',
    ],
    ['empty expiry and no lifetime', link('', NOW, 0), 'DD-MM-YYYY', '—'],
    ['nothing at all', link(null), 'DD-MM-YYYY', '—'],
  ] as const)('%s', (_name, l, fmt, text) => {
    expect(shareExpiryText(l, fmt, NOW)).toBe(text);
  });
});

describe('randomSharePassword', () => {
  it('joins four of the 24 words with dashes', () => {
    const words = new Set<string>(SHARE_PASSWORD_WORDS);
    for (let i = 0; i < 20; i++) {
      const parts = randomSharePassword().split('-');
      expect(parts).toHaveLength(4);
      for (const p of parts) expect(words.has(p)).toBe(true);
    }
  });

  it('throws away draws from the uneven top of the range, so no word is favoured', () => {
    // 2^32 = 24 * 178956970 + 16: the last 16 values would favour the first 16 words.
    const top = 0xffff_ffff;
    const draws = [top, top - 15, 24 * 3 + 5];
    expect(randomWordIndex(() => draws.shift()!)).toBe(5);
    expect(draws).toHaveLength(0);
    expect(randomWordIndex(() => top - 16)).toBe((top - 16) % 24);
  });

  it('takes the word at the drawn number modulo 24', () => {
    const draws = [0, 23, 24 + 7, 48 + 23];
    expect(randomSharePassword(() => draws.shift()!)).toBe('amber-zephyr-harbour-zephyr');
  });
});
