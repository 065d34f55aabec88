import { describe, expect, it } from 'vitest';
import { serverReply } from '../../../tests/replies';
import { leaves_as_is, merge_board_delta } from '../boardDelta';

// Two groups; g1 holds i1 with a sub-item i2 and its sub-item i3; g2 holds i4.
function raw() {
  return {
    board: { id: 'b', name: 'B', seq: 10, version: 10, your_role: 'editor' },
    seq: 10,
    your_role: 'editor',
    __full_at: 5,
    groups: [
      { id: 'g1', title: 'One', pos: 0 },
      { id: 'g2', title: 'Two', pos: 1 },
    ],
    columns: [
      { id: 'c1', title: 'Status', type: 'status', pos: 0 },
      { id: 'c2', title: 'Due', type: 'date', pos: 1 },
    ],
    items: [
      { id: 'i1', group_id: 'g1', parent_id: null, name: 'Top', pos: 0 },
      { id: 'i2', group_id: 'g1', parent_id: 'i1', name: 'Sub', pos: 1 },
      { id: 'i3', group_id: null, parent_id: 'i2', name: 'Subsub', pos: 2 },
      { id: 'i4', group_id: 'g2', parent_id: null, name: 'Other', pos: 3 },
    ],
    cells: [
      { item_id: 'i1', column_id: 'c1', value: 'a' },
      { item_id: 'i3', column_id: 'c1', value: 'b' },
      { item_id: 'i4', column_id: 'c1', value: 'c' },
      { item_id: 'i4', column_id: 'c2', value: 'd' },
    ],
    deps: [
      { id: 'd1', pred_id: 'i1', succ_id: 'i4' },
      { id: 'd2', pred_id: 'i4', succ_id: 'i4' },
    ],
  };
}

const ids = (rows: unknown) => (rows as { id: string }[]).map((r) => r.id);
const cells = (rows: unknown) =>
  (rows as { item_id: string; column_id: string; value: unknown }[]).map(
    (c) => `${c.item_id}/${c.column_id}=${String(c.value)}`,
  );

describe('merge_board_delta', () => {
  it("takes the board's people whole when they come with the change", () => {
    const [before, changed] = [raw(), serverReply('board-changes')];
    const people = [{ id: 'p1', name: 'Ann' }];
    const out = merge_board_delta({ ...before, people }, changed);
    expect((out.people as { name: string }[]).map((p) => p.name)).toEqual(
      (changed.people as { name: string }[]).map((p) => p.name),
    );
    expect((out.people as { name: string }[]).map((p) => p.name)).toContain('Admin User');
    expect(merge_board_delta({ ...before, people }, { seq: 11 }).people).toBe(people);
  });

  it('drops a deleted group with its items, their sub-items to any depth, their cells and deps', () => {
    const out = merge_board_delta(raw(), { seq: 11, deleted_groups: ['g1'] });
    expect(ids(out.groups)).toEqual(['g2']);
    expect(ids(out.items)).toEqual(['i4']);
    expect(cells(out.cells)).toEqual(['i4/c1=c', 'i4/c2=d']);
    expect(ids(out.deps)).toEqual(['d2']);
  });

  it('takes the deleted ids as a list or as a keyed object', () => {
    const asList = merge_board_delta(raw(), {
      seq: 11,
      deleted_items: ['i2'],
      deleted_columns: ['c2'],
    });
    const asKeys = merge_board_delta(raw(), {
      seq: 11,
      deleted_items: { i2: true },
      deleted_columns: { c2: 1 },
    });
    for (const out of [asList, asKeys]) {
      expect(ids(out.items)).toEqual(['i1', 'i4']);
      expect(ids(out.columns)).toEqual(['c1']);
      expect(cells(out.cells)).toEqual(['i1/c1=a', 'i4/c1=c']);
    }
  });

  it('lays changed records over the old fields, adds new ones and sorts by position', () => {
    const out = merge_board_delta(raw(), {
      seq: 12,
      version: 14,
      board: { name: 'Renamed' },
      groups: [
        { id: 'g2', pos: -1 },
        { id: 'g3', title: 'Three' },
      ],
      items: [
        { id: 'i4', name: 'Moved', pos: 0.5 },
        { id: 'i5', group_id: 'g2', name: 'New', pos: 9 },
      ],
      cells: [
        { item_id: 'i1', column_id: 'c1', value: 'A' },
        { item_id: 'i5', column_id: 'c2', value: 'E' },
      ],
    });
    expect(out.board).toMatchObject({ name: 'Renamed', seq: 12, version: 14, id: 'b' });
    expect(out.groups).toEqual([
      { id: 'g2', title: 'Two', pos: -1 },
      { id: 'g1', title: 'One', pos: 0 },
      { id: 'g3', title: 'Three' },
    ]);
    expect(ids(out.items)).toEqual(['i1', 'i4', 'i2', 'i3', 'i5']);
    expect((out.items as object[])[1]).toEqual({
      id: 'i4',
      group_id: 'g2',
      parent_id: null,
      name: 'Moved',
      pos: 0.5,
    });
    expect(cells(out.cells)).toEqual(['i1/c1=A', 'i3/c1=b', 'i4/c1=c', 'i4/c2=d', 'i5/c2=E']);
    expect(out.__full_at).toBe(5);
  });

  it('replaces every dependency when the delta sends them', () => {
    const out = merge_board_delta(raw(), {
      seq: 11,
      deleted_items: ['i1'],
      deps: [{ id: 'd9', pred_id: 'i4', succ_id: 'i2' }],
    });
    expect(ids(out.deps)).toEqual(['d9']);
  });

  it('stops at an unchanged delta after taking its seq and role', () => {
    const before = raw();
    const out = merge_board_delta(before, {
      seq: 10,
      unchanged: true,
      your_role: 'viewer',
      items: [{ id: 'ignored' }],
    });
    expect(out.board).toMatchObject({ seq: 10, your_role: 'viewer' });
    expect(out.your_role).toBe('viewer');
    expect(out.items).toBe(before.items);
  });

  it('leaves the raw copy as it was', () => {
    const before = raw();
    const copy = structuredClone(before);
    merge_board_delta(before, {
      seq: 13,
      board: { name: 'X' },
      deleted_groups: ['g2'],
      items: [{ id: 'i1', name: 'Y' }],
      cells: [{ item_id: 'i1', column_id: 'c1', value: 'Z' }],
    });
    expect(before).toEqual(copy);
  });
});

describe('leaves_as_is', () => {
  const same = { seq: 10, your_role: 'editor', full: false, unchanged: true };
  it.each([
    ['an unchanged board with the same numbers and role', same, true],
    ['an unchanged board without them', { unchanged: true }, true],
    ['a new role', { ...same, your_role: 'viewer' }, false],
    ['a number the copy keeps in the board alone', { ...same, version: 10 }, false],
    ['a visibility the copy lacks', { ...same, visibility: 'company' }, false],
    ['changed board fields', { ...same, board: { name: 'X' } }, false],
    ['a change', { ...same, seq: 11, unchanged: false }, false],
  ])('%s: %s', (_name, delta, kept) => {
    const before = raw();
    expect(leaves_as_is(before, delta)).toBe(kept);
    if (kept) expect(merge_board_delta(before, delta)).toEqual(before);
  });
});
