import { describe, expect, it } from 'vitest';
import {
  compareSides,
  describeReport,
  normaliseKey,
  scoreReport,
  suggestColumnPairs,
  type Side,
} from './mirrorMatch';

const side = (...names: string[]): Side[] =>
  names.map((n, i) => ({ id: `i${i}`, name: n, raw: n }));

describe('normaliseKey', () => {
  it.each([
    ['  Order   42 ', {}, 'order 42'],
    ['order 42', {}, 'order 42'],
    ['ORD-042', {}, 'ord-042'],
    ['ORD-042', { loose: true }, 'ord042'],
    ['ord 042', { loose: true }, 'ord042'],
    ['1.50', {}, '1.5'],
    ['007', {}, '7'],
    ['7.0', {}, '7'],
    ['.5', {}, '0.5'],
    ['-3', {}, '-3'],
    ['Alpha', { ci: false }, 'Alpha'],
    ['  a  b ', { trim: false }, '  a  b '],
    ['Café-Ünd', { loose: true }, 'caféünd'],
    ['---', { loose: true }, ''],
    ['   ', {}, ''],
    [null, {}, ''],
    [undefined, {}, ''],
    ['null', {}, ''],
    ['NaN', {}, ''],
    [42, {}, '42'],
  ])('%j with %j gives %j', (value, opts, want) => {
    expect(normaliseKey(value, opts)).toBe(want);
  });
});

describe('compareSides', () => {
  it('sorts each local item into matched, unmatched, ambiguous or blank', () => {
    const local = side('Alpha', 'Beta', 'Gamma', '');
    const foreign = side('alpha', 'ALPHA', 'beta ', '', 'Delta', 'Delta');
    const r = compareSides(local, foreign);
    expect(r.matched.map((m) => [m.itemName, m.target?.name])).toEqual([['Beta', 'beta ']]);
    expect(r.ambiguous.map((m) => [m.itemName, m.candidates?.length])).toEqual([['Alpha', 2]]);
    expect(r.unmatched.map((m) => m.itemName)).toEqual(['Gamma']);
    expect(r.blank.map((m) => m.itemId)).toEqual(['i3']);
    expect(r.duplicateKeys).toEqual(['alpha', 'delta']);
    expect([r.localCount, r.targetCount]).toEqual([4, 6]);
    expect(describeReport(r)).toBe('1 matched, 1 ambiguous, 1 not found, 1 blank');
    expect(describeReport(null)).toBe('Nothing compared yet.');
  });

  it('matches only loosely across punctuation', () => {
    expect(compareSides(side('ORD-042'), side('ord 042')).matched).toHaveLength(0);
    expect(compareSides(side('ORD-042'), side('ord 042'), { loose: true }).matched).toHaveLength(1);
  });
});

describe('scoreReport', () => {
  it.each([
    // matched 2 of 4 usable, one blank out of 5, no ambiguity
    [side('a', 'b', 'c', 'd', ''), side('a', 'b'), false, 0.5, 0.7 * 0.5 + 0.3 * 0.4],
    [side('a', 'b'), side('a', 'b'), true, 1, 1 - 0.02],
    [side('', ''), side('a'), false, 0, 0],
    // one ambiguous of two usable: 0.7*0.5 + 0.3*0.5 - 0.5*0.5
    [side('a', 'b'), side('a', 'b', 'b'), false, 0.5, 0.25],
  ])('case %#', (local, foreign, loose, rate, score) => {
    const r = scoreReport(compareSides(local, foreign, { loose }), loose);
    expect(r.rate).toBeCloseTo(rate);
    expect(r.score).toBeCloseTo(score);
  });
});

describe('suggestColumnPairs', () => {
  const col = (colId: string, title: string, values: string[]) => ({
    colId,
    title,
    values: side(...values),
  });

  it('ranks the pair that lines up first, describes it and drops weak pairs', () => {
    const local = [
      col('name', 'Item name', ['Task 1', 'Task 2', 'Task 3']),
      col('ref', 'Ref', ['ORD-1', 'ORD-2', 'ORD-3']),
      col('empty', 'Empty', ['', '', '']),
    ];
    const foreign = [
      col('name', 'Item name', ['Other', 'Task 1', 'Nothing']),
      col('code', 'Code', ['ord 1', 'ord 2', 'ord 3']),
    ];
    const got = suggestColumnPairs(local, foreign);
    expect(got.map((s) => [s.localColId, s.foreignColId, s.loose])).toEqual([
      ['ref', 'code', true],
    ]);
    expect(got[0].reason).toBe(
      '3 of 3 items match (100%) — e.g. “ord1” · ignoring spaces/punctuation',
    );
  });

  it('keeps a rate of 0.34 and drops 0.33', () => {
    const names = (n: number) => Array.from({ length: n }, (_, i) => `k${i}`);
    const foreign = [col('f', 'F', ['k0', 'x', 'y'])];
    const third = suggestColumnPairs([col('l', 'L', names(3))], foreign);
    expect(third).toHaveLength(0); // 1 of 3 = 0.333
    const half = suggestColumnPairs([col('l', 'L', names(2))], foreign);
    expect(half.map((s) => s.reason)).toEqual(['1 of 2 items match (50%) — e.g. “k0”']);
  });
});
