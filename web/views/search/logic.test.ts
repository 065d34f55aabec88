// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { boardRecord } from '../../board/testing/fakeApi';
import { testItem } from '../../board/testing/records';
import type { Person } from '../../board/types';
import {
  isHeading,
  localItemResults,
  readQueries,
  readRecent,
  rememberQuery,
  rememberResult,
  searchRows,
  stepHighlight,
  type ListRow,
  type SearchInputs,
} from './logic';

beforeEach(() => localStorage.clear());

const person = (id: string, name: string): Person => ({
  id,
  name,
  email: id + '@example.test',
  avatar: '',
  color: '',
  tz: '',
  capacity_hours: 0,
});

const base: SearchInputs = {
  text: '',
  boards: [],
  results: null,
  notes: [],
  people: [],
  recent: [],
  queries: [],
};

// Headings and titles, in the order shown.
const outline = (rows: ListRow[]) =>
  rows.map((r) => (isHeading(r) ? '# ' + r.heading : r.kind + ' ' + r.title));

const many = (n: number, make: (i: number) => object) =>
  Array.from({ length: n }, (_, i) => make(i + 1));

describe('the list for an empty field', () => {
  it('offers recent results, the first four searches and the jumps', () => {
    const rows = searchRows({
      ...base,
      recent: [{ kind: 'i', id: 'i1', title: 'Survey', boardId: 'b1' }],
      queries: ['a', 'b', 'c', 'd', 'e'],
    });
    expect(outline(rows)).toEqual([
      '# Recent',
      'i Survey',
      '# Recent searches',
      'q a',
      'q b',
      'q c',
      'q d',
      '# Jump to',
      'v Notes',
      'v Calendar',
      'v Tasks',
      'v Settings → Themes',
    ]);
  });

  it('falls back to the first three active projects when nothing was chosen yet', () => {
    const boards = [
      boardRecord('b1', 'Old', 1),
      ...['One', 'Two', 'Three', 'Four'].map((n, i) => boardRecord('p' + i, n)),
    ];
    const rows = searchRows({ ...base, text: '   ', boards });
    expect(outline(rows).slice(0, 4)).toEqual(['# Recent', 'p One', 'p Two', 'p Three']);
  });
});

describe('the sections for a text', () => {
  it('orders and limits every section, leaving empty ones out', () => {
    const rows = searchRows({
      ...base,
      text: 'plan',
      boards: [
        ...many(7, (i) => boardRecord('b' + i, 'Plan ' + i)),
        boardRecord('bx', 'Planned (archived)', 1),
        boardRecord('by', 'Other'),
      ] as never,
      results: [
        ...many(9, (i) => ({ item_id: 'i' + i, name: 'Plan item ' + i, board_name: 'Plan 1' })),
        ...many(6, (i) => ({ kind: 'note', id: 'n' + i, title: i === 1 ? '' : 'Note ' + i })),
        ...many(3, (i) => ({
          kind: 'thread',
          id: 'f' + i,
          thread_id: 't' + i,
          title: 'Thread ' + i,
        })),
        ...many(3, (i) => ({ kind: 'reply', id: 'r' + i, thread_id: 't9', title: 'Reply ' + i })),
        ...many(5, (i) => ({ kind: 'announcement', id: 'a' + i, title: 'News ' + i })),
        ...many(5, (i) => ({ kind: 'task', id: 't' + i, title: 'Task ' + i })),
      ],
      people: many(7, (i) => person('u' + i, 'Planner ' + i)) as Person[],
    });
    const counts: Record<string, number> = {};
    let at = '';
    for (const r of rows) {
      if (isHeading(r)) at = r.heading;
      else counts[at] = (counts[at] ?? 0) + 1;
    }
    expect(Object.entries(counts)).toEqual([
      ['Projects', 6],
      ['Items', 8],
      ['Notes', 5],
      ['Forum', 5],
      ['Announcements', 4],
      ['Tasks', 4],
      ['People', 5],
    ]);
    expect(outline(rows)).toContain('n Untitled note');
    expect(rows.find((r) => !isHeading(r) && r.kind === 'f')).toMatchObject({ id: 't1' });
    expect(rows.find((r) => !isHeading(r) && r.kind === 'c')).toMatchObject({
      sub: 'u1@example.test',
    });
  });

  it('finds notes in the loaded list when the results carry no kinds', () => {
    const notes = [
      { id: 'n1', title: '', body: '<p>Budget <b>plan</b>&nbsp;for Q3</p>' },
      { id: 'n2', title: 'Plan B', body: '', deleted_at: 5 },
      { id: 'n3', title: 'Groceries', body: 'milk' },
    ];
    const rows = searchRows({ ...base, text: 'PLAN', notes, results: [{ name: 'x' }] });
    expect(outline(rows)).toEqual(['# Items', 'i x', '# Notes', 'n Untitled note']);
  });

  it('shows an item snippet only when it says more than the name', () => {
    const rows = searchRows({
      ...base,
      text: 'fox',
      results: [
        { item_id: 'i1', name: 'Fox', board_name: 'Zoo', snippet: '[[mark]]Fox[[/mark]]' },
        { item_id: 'i2', name: 'Den', board_name: 'Zoo', snippet: 'the [[mark]]fox[[/mark]] den' },
      ],
    });
    expect(
      rows.filter((r) => !isHeading(r)).map((r) => (r as { snippet?: string }).snippet),
    ).toEqual([undefined, 'the [[mark]]fox[[/mark]] den']);
  });

  it('says nothing found with an empty list', () => {
    expect(searchRows({ ...base, text: 'zzz', results: [] })).toEqual([]);
  });
});

describe('offline fallback', () => {
  it("lists the open board's items named like the text, at most 8", () => {
    const items = [
      ...many(10, (i) => testItem('i' + i, { name: 'Roof tile ' + i })),
      testItem('gone', { name: 'Roof gone', deleted_at: 1 }),
      testItem('x', { name: 'Wall' }),
    ];
    const found = localItemResults(' roof ', boardRecord('b', 'House'), items as never);
    expect(found).toHaveLength(8);
    expect(found[0]).toEqual({
      kind: 'item',
      item_id: 'i1',
      name: 'Roof tile 1',
      board_id: 'b',
      board_name: 'House',
    });
    expect(localItemResults('roof', null, items as never)).toEqual([]);
  });
});

describe('recent searches and results', () => {
  it('keeps a query once, newest first, at most six', () => {
    for (const q of ['a', 'b', 'a ', ' ', 'c', 'd', 'e', 'f', 'g']) rememberQuery(q);
    expect(readQueries()).toEqual(['g', 'f', 'e', 'd', 'c', 'a']);
  });

  it('keeps chosen projects and items once, at most six, and nothing else', () => {
    rememberResult({ kind: 'p', id: 'b1', title: 'One', boardId: 'b1' });
    rememberResult({ kind: 'n', id: 'n1', title: 'Note' });
    for (let i = 0; i < 6; i++)
      rememberResult({ kind: 'i', id: 'i' + i, title: 'I', boardId: 'b1' });
    rememberResult({ kind: 'i', id: 'i2', title: 'I', boardId: 'b1', sub: 'One' });
    expect(readRecent().map((r) => r.kind + r.id)).toEqual([
      'ii2',
      'ii5',
      'ii4',
      'ii3',
      'ii1',
      'ii0',
    ]);
  });

  it('reads damaged lists as empty', () => {
    localStorage.setItem('velora.topsearch.queries', '{');
    localStorage.setItem('velora.topsearch.recent', '[{"kind":"p"},7]');
    expect(readQueries()).toEqual([]);
    expect(readRecent()).toEqual([]);
  });
});

it('moves the highlight over result rows only, wrapping round', () => {
  const rows: ListRow[] = [
    { heading: 'A' },
    { kind: 'p', id: '1', title: 'x' },
    { heading: 'B' },
    { kind: 'i', id: '2', title: 'y' },
  ];
  expect([
    stepHighlight(rows, -1, 1),
    stepHighlight(rows, 1, 1),
    stepHighlight(rows, 3, 1),
    stepHighlight(rows, -1, -1),
    stepHighlight([{ heading: 'A' }], -1, 1),
  ]).toEqual([1, 3, 1, 3, -1]);
});
