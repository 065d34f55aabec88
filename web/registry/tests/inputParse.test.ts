import { describe, expect, it } from 'vitest';
import { readDate, readDateFrom, readLink, readNumber } from '../inputParse';

const day = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();

describe('reading typed cell input', () => {
  it.each([
    ['', null],
    ['42', 42],
    [' -3.5 ', -3.5],
    ['1,234.5', 1234.5],
    ['.5', 0.5],
    ['+7', 7],
  ])('number %j reads as %j', (text, want) => {
    expect(readNumber(text)).toEqual({ value: want });
  });

  it.each(['1,234.5 hrs', '12,34', 'abc', '1.2.3', '-', '£5'])('number %j is refused', (text) => {
    expect(readNumber(text)).toHaveProperty('error');
  });

  it.each([
    ['31-01-2027', 'DD-MM-YYYY', day(2027, 1, 31)],
    ['31012027', 'DD-MM-YYYY', day(2027, 1, 31)],
    ['5/3/2026', 'DD-MM-YYYY', day(2026, 3, 5)],
    ['2026-03-05', 'DD-MM-YYYY', day(2026, 3, 5)],
    ['20260305', 'YYYY-MM-DD', day(2026, 3, 5)],
    ['29-02-2028', 'DD-MM-YYYY', day(2028, 2, 29)],
    ['', 'DD-MM-YYYY', null],
  ] as const)('date %j in %s reads', (text, format, want) => {
    expect(readDate(text, format)).toEqual({ value: want });
  });

  it.each([
    ['31022027', 'DD-MM-YYYY', 'February 2027 has no day 31. Type the date as DD-MM-YYYY.'],
    ['29-02-2027', 'DD-MM-YYYY', 'February 2027 has no day 29. Type the date as DD-MM-YYYY.'],
    ['13-13-2026', 'DD-MM-YYYY', '“13-13-2026” is not a date. Type the date as DD-MM-YYYY.'],
    ['2', 'DD-MM-YYYY', '“2” is not a date. Type the date as DD-MM-YYYY.'],
    ['01-01-0002', 'YYYY-MM-DD', '“01-01-0002” is not a date. Type the date as YYYY-MM-DD.'],
  ] as const)('date %j in %s is refused', (text, format, error) => {
    expect(readDate(text, format)).toEqual({ error });
  });

  // An end date is read as any typed date, and refused, with the start named, before it.
  it.each([
    ['20-04-2027', 'DD-MM-YYYY', day(2027, 4, 1), { value: day(2027, 4, 20) }],
    ['01-04-2027', 'DD-MM-YYYY', day(2027, 4, 1), { value: day(2027, 4, 1) }],
    ['2027-04-20', 'DD-MM-YYYY', null, { value: day(2027, 4, 20) }],
    ['', 'DD-MM-YYYY', day(2027, 4, 1), { value: null }],
    [
      '31-03-2027',
      'DD-MM-YYYY',
      day(2027, 4, 1),
      { error: '31-03-2027 is before the start date, 01-04-2027. Type a later date.' },
    ],
    [
      '20270331',
      'YYYY-MM-DD',
      day(2027, 4, 1),
      { error: '2027-03-31 is before the start date, 2027-04-01. Type a later date.' },
    ],
    [
      '31-04-2027',
      'DD-MM-YYYY',
      day(2027, 4, 1),
      { error: 'April 2027 has no day 31. Type the date as DD-MM-YYYY.' },
    ],
  ] as const)('end date %j in %s after %s', (text, format, min, want) => {
    expect(readDateFrom(text, format, min)).toEqual(want);
  });

  it.each([
    ['https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['mailto:ann@example.com', 'mailto:ann@example.com'],
    ['tel:+441234', 'tel:+441234'],
    ['example.com', 'example.com'],
    ['docs.example.co.uk/guide#top', 'docs.example.co.uk/guide#top'],
    ['', null],
  ])('link %j reads as %j', (text, want) => {
    expect(readLink(text)).toEqual({ value: want });
  });

  it.each([
    'not a url at all',
    'localhost',
    'javascript:alert(1)',
    'ftp://example.com',
    'https://',
  ])('link %j is refused', (text) => {
    expect(readLink(text)).toHaveProperty('error');
  });
});
