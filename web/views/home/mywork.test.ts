import { describe, expect, it } from 'vitest';
import { boardRecord, emptyBundle } from '../../board/testing/fakeApi';
import { testColumn, testItem } from '../../board/testing/records';
import type { BoardBundle } from '../../board/types';
import { dueValue, myWorkItems } from './mywork';

const person = (id: string, email: string) => ({
  id,
  name: id,
  email,
  avatar: '',
  color: '',
  tz: '',
  capacity_hours: 0,
});

function board(id: string, archived: 0 | 1 = 0): BoardBundle {
  return {
    ...emptyBundle(boardRecord(id, `Project ${id}`, archived)),
    columns: [
      testColumn('own', 'people', 'Owner', {}, 0),
      testColumn('st', 'status', 'Status', { labels: [{ id: 3, text: 'Done', color: '#0f0' }] }, 1),
      testColumn('due', 'timeline', 'When', {}, 2),
    ],
    people: [person('p-ann', 'Ann@Example.com'), person('p-bob', 'bob@example.com')],
    items: [
      testItem('by-email'),
      testItem('by-id'),
      testItem('other'),
      testItem('gone', { deleted_at: 5 }),
    ],
    cells: [
      { item_id: 'by-email', column_id: 'own', value: { ids: ['p-ann'] } },
      { item_id: 'by-email', column_id: 'st', value: { id: 3 } },
      { item_id: 'by-email', column_id: 'due', value: { from: 10, to: 20 } },
      { item_id: 'by-id', column_id: 'own', value: ['u-7'] },
      { item_id: 'other', column_id: 'own', value: ['p-bob'] },
      { item_id: 'gone', column_id: 'own', value: ['p-ann'] },
    ],
  };
}

describe('my work', () => {
  it('collects items naming the user by e-mail or id, with status and due date', () => {
    // A second people column, its cell listed after the item's due date.
    const a = board('a');
    a.columns.push(testColumn('help', 'people', 'Helpers', {}, 3));
    a.items.push(testItem('helped'));
    a.cells.unshift({ item_id: 'helped', column_id: 'due', value: { from: 1, to: 5 } });
    a.cells.push({ item_id: 'helped', column_id: 'help', value: { ids: ['u-7'] } });
    const list = myWorkItems([a, board('b', 1)], {
      userId: 'u-7',
      email: 'ann@example.com',
    });
    expect(list.map((w) => [w.boardId, w.item.id, w.status?.text ?? null, w.due, w.done])).toEqual([
      ['a', 'by-email', 'Done', 20, true],
      ['a', 'by-id', null, null, false],
      ['a', 'helped', null, 5, false],
    ]);
  });

  it("keeps a board's items while its bundle stays, and reads a new bundle or another user afresh", () => {
    const a = board('a');
    const ann = { email: 'ann@example.com' };
    const first = myWorkItems([a], ann);
    expect(myWorkItems([a, board('b')], ann)[0]).toBe(first[0]);
    expect(myWorkItems([a], { userId: 'u-7' }).map((w) => w.item.id)).toEqual(['by-id']);
    const changed = { ...a, cells: a.cells.filter((c) => c.item_id !== 'by-email') };
    expect(myWorkItems([changed], ann)).toEqual([]);
    expect(myWorkItems([a], ann).map((w) => w.item.id)).toEqual(['by-email']);
  });

  it('has nothing for nobody', () => {
    expect(myWorkItems([board('a')], null)).toEqual([]);
    expect(myWorkItems([board('a')], {})).toEqual([]);
  });

  it.each([
    ['a date cell', 'date', { date: 1 }, 50, { date: 50 }],
    ['a timeline keeps its start', 'timeline', { from: 10, to: 20 }, 50, { from: 10, to: 50 }],
    ['a timeline start moves back', 'timeline', { from: 60, to: 70 }, 50, { from: 50, to: 50 }],
    ['an empty timeline', 'timeline', null, 50, { from: 50, to: 50 }],
  ])('a new due date on %s', (_, type, old, due, value) => {
    expect(dueValue(testColumn('c', type, 'C'), old, due)).toEqual(value);
  });
});
