import { expect, it } from 'vitest';
import { colourInputValue, stateLine } from './writerState';

it.each([
  [true, false, 5, 'Unsaved changes'],
  [false, true, null, 'Draft · not saved yet'],
  [false, true, Date.UTC(2026, 0, 1, 9, 5), 'Draft · saved 09:05'],
  [false, false, Date.UTC(2026, 0, 1, 17, 30), 'Saved 17:30'],
])('dirty %s, draft %s, saved at %s reads "%s"', (dirty, draft, at, text) =>
  expect(stateLine(dirty, draft, at)).toBe(text),
);

it.each([
  ['#2f6feb', '#2f6feb'],
  ['#abc', '#aabbcc'],
  ['#abcd', '#aabbcc'],
  ['#11223344', '#112233'],
  ['red', '#2f6feb'],
  ['#12345', '#123450'],
])('accent %s shows as %s in the picker', (accent, shown) =>
  expect(colourInputValue(accent)).toBe(shown),
);
