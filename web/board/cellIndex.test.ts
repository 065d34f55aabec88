import { describe, expect, it } from 'vitest';
import { CellIndex } from './cellIndex';

describe('CellIndex', () => {
  const cells = [
    { item_id: 'i1', column_id: 'c1', value: 'a' },
    { item_id: 'i1', column_id: 'c2', value: null },
    { item_id: 'i2', column_id: '__proto__', value: 3 },
  ];

  it('tells a stored null from a missing cell, whatever the column id', () => {
    const index = CellIndex.of(cells);
    expect(index.get('i1', 'c1')).toBe('a');
    expect(index.get('i1', 'c2')).toBeNull();
    expect(index.get('i1', 'c3')).toBeUndefined();
    expect(index.get('i9', 'c1')).toBeUndefined();
    expect(index.get('i2', '__proto__')).toBe(3);
    expect(index.get('i1', 'toString')).toBeUndefined();
  });

  it('writes into a new index and leaves the old one as it was', () => {
    const before = CellIndex.of(cells);
    const after = before.with(['i1', 'i3'], 'c1', 'b');
    expect([after.get('i1', 'c1'), after.get('i3', 'c1'), after.get('i1', 'c2')]).toEqual([
      'b',
      'b',
      null,
    ]);
    expect([before.get('i1', 'c1'), before.get('i3', 'c1')]).toEqual(['a', undefined]);
  });

  it('reads cells in any order: items split into runs, columns in another order, the last repeat kept', () => {
    const index = CellIndex.of([
      { item_id: 'i1', column_id: 'c1', value: 1 },
      { item_id: 'i1', column_id: 'c2', value: 2 },
      { item_id: 'i2', column_id: 'c2', value: 3 },
      { item_id: 'i2', column_id: 'c3', value: 4 },
      { item_id: 'i1', column_id: 'c3', value: 5 },
      { item_id: 'i2', column_id: 'c1', value: 6 },
      { item_id: 'i1', column_id: 'c1', value: 7 },
    ]);
    const read = (item: string) => ['c1', 'c2', 'c3', 'c4'].map((c) => index.get(item, c));
    expect([read('i1'), read('i2')]).toEqual([
      [7, 2, 5, undefined],
      [6, 3, 4, undefined],
    ]);
    const added = index.with(['i2'], 'c4', 'new');
    expect([added.get('i2', 'c4'), added.get('i1', 'c4'), index.get('i2', 'c4')]).toEqual([
      'new',
      undefined,
      undefined,
    ]);
    expect(added.with(['i1'], 'c5', 0).get('i2', 'c4')).toBe('new');
  });
});
