import { expect, it } from 'vitest';
import { boardRecord, column, emptyBundle, group, item } from '../../../board/testing/fakeApi';
import { markedMilestones } from './facts';

it('marks the items whose cell in the first timeline column carries the milestone mark', () => {
  const bundle = {
    ...emptyBundle(boardRecord('b1')),
    groups: [group('g', 0)],
    columns: [column('txt', 'text', 0), column('tl', 'timeline', 1), column('tl2', 'timeline', 2)],
    items: ['a', 'b', 'c', 'd', 'e'].map((id, i) => item(id, 'g', i)),
    cells: [
      { item_id: 'a', column_id: 'tl', value: { start: 1, end: 2, milestone: true } },
      { item_id: 'b', column_id: 'tl', value: { start: 1, end: 2 } },
      // only the first timeline counts, and no other column
      { item_id: 'c', column_id: 'tl2', value: { milestone: true } },
      { item_id: 'd', column_id: 'txt', value: { milestone: true } },
      // an item no longer on the board
      { item_id: 'gone', column_id: 'tl', value: { milestone: true } },
      { item_id: 'e', column_id: 'tl', value: 'milestone' },
    ],
  };
  expect([...markedMilestones(bundle)]).toEqual(['a']);
  expect(markedMilestones({ ...bundle, columns: [column('txt', 'text', 0)] }).size).toBe(0);
});
