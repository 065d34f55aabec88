import { describe, expect, it } from 'vitest';
import { commentTotal } from './commentCounts';

describe('commentTotal', () => {
  it.each([
    [3, 3],
    [{ total: 3, open: 1 }, 3],
    [0, 0],
    [{ open: 2 }, null],
    ['3', null],
    [null, null],
    [[3], null],
    [Number.NaN, null],
  ])('%j gives %j', (entry, total) => {
    expect(commentTotal(entry)).toBe(total);
  });
});
