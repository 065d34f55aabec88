import {
  durationText,
  localDateTime,
  parseDurationHours,
  parseLocalDateTime,
  percentOf,
  readNumber,
  xmlText,
} from './textRules';

describe('number and percent reading', () => {
  it.each([
    [12.5, 0, 12.5],
    ['  42abc', 0, 42],
    ['-3.5e2 units', 0, -350],
    ['£12', 7, 7],
    [null, 3, 3],
    [Number.NaN, 0, 0],
    [Infinity, 5, 5],
    ['1e999', 0, 0],
  ])('readNumber(%j, %j) is %j', (value, fallback, expected) => {
    expect(readNumber(value, fallback)).toBe(expected);
  });

  it.each([
    [49.5, 50],
    [-5, 0],
    ['150%', 100],
    ['abc', 0],
  ])('percentOf(%j) is %j', (value, expected) => {
    expect(percentOf(value)).toBe(expected);
  });
});

describe('XML text', () => {
  it.each([
    ['a & b < c > d "e" \'f\'', 'a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;'],
    ['tab\tline\nreturn\r', 'tab\tline\nreturn\r'],
    ['bell\u0007 nul\u0000 vt\u000b ff\u000c esc\u001b', 'bell nul vt ff esc'],
    ['lone \ud800 half, pair \ud83d\ude00', 'lone  half, pair \ud83d\ude00'],
    ['&amp;', '&amp;amp;'],
    [null, ''],
  ])('%j is written as %j', (value, expected) => {
    expect(xmlText(value)).toBe(expected);
  });
});

describe('local date-times', () => {
  const t = new Date(2025, 2, 7, 9, 5, 3).getTime();

  it('writes and reads back local time without a zone', () => {
    expect(localDateTime(t)).toBe('2025-03-07T09:05:03');
    expect(parseLocalDateTime('2025-03-07T09:05:03')).toBe(t);
    expect(parseLocalDateTime('2025-03-07')).toBe(new Date(2025, 2, 7).getTime());
  });

  it.each([null, undefined, Number.NaN, '2025-03-07', 8.64e16])('%j gives no text', (v) => {
    expect(localDateTime(v)).toBe('');
  });

  it.each([
    ['', null],
    ['not a date', null],
    ['2025-03-07T08:00:00.000Z', Date.UTC(2025, 2, 7, 8)],
  ])('parses %j as %j', (text, expected) => {
    expect(parseLocalDateTime(text)).toBe(expected);
  });
});

describe('durations', () => {
  it.each([
    [7.5, 'PT7H30M0S'],
    [32, 'PT32H0M0S'],
    [0, 'PT0H0M0S'],
    [-4, 'PT0H0M0S'],
    [1.999, 'PT2H0M0S'],
    [Number.NaN, 'PT0H0M0S'],
  ])('%j hours are written %j', (h, text) => {
    expect(durationText(h)).toBe(text);
  });

  it.each([
    ['PT7H30M0S', 7.5],
    ['PT1.5H', 1.5],
    ['PT90M', 1.5],
    ['PT0H0M3600S', 1],
    ['P2DT0H0M0S', 0],
    ['2 days', 0],
    ['', 0],
  ])('%j reads as %j hours', (text, hours) => {
    expect(parseDurationHours(text)).toBe(hours);
  });
});
