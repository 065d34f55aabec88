import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  applyFilters,
  applySorts,
  displayValue,
  formatDate,
  formatDateTime,
  isEmptyValue,
  isMainTableView,
  matchesFilter,
  nextLabelId,
  shownColumns,
  sortValue,
  type ViewFilter,
} from './cells';
import { daysBetween, parseIsoDay, toIsoDay, type Column, type Person } from './types';

function col(type: string, settings: Record<string, unknown> | null = null, id = type): Column {
  return { id, board_id: 'b', title: type, type, settings, pos: 0, width: 100, hidden: 0 };
}

const status = col('status', {
  labels: [
    { id: 0, text: 'Not started' },
    { id: 1, text: 'Working on it' },
    { id: 2, text: 'Done' },
  ],
});
const people: Person[] = [
  { id: 'p1', name: 'Zoë Park', email: '', avatar: '', color: '', tz: '', capacity_hours: 0 },
  { id: 'p2', name: 'Adam Lee', email: '', avatar: '', color: '', tz: '', capacity_hours: 0 },
];

describe('sortValue and displayValue by column type', () => {
  it.each<[string, Column | null, unknown, number | string, string]>([
    ['no column, number', null, 4, 4, '4'],
    ['no column, null', null, null, '', ''],
    ['status label', status, { id: 2 }, 2, 'Done'],
    ['status unknown label', status, { id: 9 }, 999, ''],
    ['status id as text is another label', status, { id: '1' }, 999, ''],
    ['number', col('number'), 12.5, 12.5, '12.5'],
    ['number as text', col('number'), '3.25', 3.25, '3.25'],
    ['number not a number', col('number'), 'abc', 0, 'abc'],
    ['rating object', col('rating'), { value: 4 }, 4, '{"value":4}'],
    ['progress', col('progress'), { percent: 40 }, 40, '40%'],
    ['progress missing', col('progress'), {}, 0, '0%'],
    ['checkbox ticked', col('checkbox'), { checked: true }, 1, 'Yes'],
    ['checkbox cleared', col('checkbox'), { checked: false }, 0, 'No'],
    ['people', col('people'), { ids: ['p1', 'p2'] }, 'zoë park', 'Zoë Park, Adam Lee'],
    ['people unknown first', col('people'), { ids: ['zz', 'p2'] }, '', ', Adam Lee'],
    ['tags', col('tags'), { tags: ['Red', 'Blue'] }, 'red,blue', 'Red, Blue'],
    ['dropdown selected', col('dropdown'), { selected: 'Option B' }, 'option b', 'Option B'],
    ['dropdown values', col('dropdown'), { values: ['A', 'B'] }, 'a,b', 'A, B'],
    ['dropdown text', col('dropdown'), 'Plain', 'plain', 'Plain'],
    ['formula number', col('formula'), 7, 7, '7'],
    ['formula text', col('formula'), 'High', 'high', 'High'],
    ['mirror', col('mirror'), { display: '  Shown  ' }, '{"display":"  shown  "}', 'Shown'],
    ['text', col('text'), 'Hello', 'hello', 'Hello'],
    ['link object', col('link'), { url: 'X' }, '{"url":"x"}', '{"url":"X"}'],
    ['null in a column', col('text'), null, '', ''],
  ])('%s', (_name, column, value, sortKey, text) => {
    expect(sortValue(value, column, people)).toEqual(sortKey);
    expect(displayValue(value, column, people)).toBe(text);
  });
});

describe('isEmptyValue', () => {
  it.each<[unknown, boolean]>([
    [null, true],
    ['', true],
    [[], true],
    [{}, true],
    [{ ids: [] }, true],
    [{ ids: ['p'] }, false],
    [{ tags: [] }, true],
    [{ id: null }, true],
    [{ id: 0 }, false],
    [{ date: '' }, true],
    [{ from: null, to: 5 }, true],
    [{ checked: false }, false],
    [0, false],
    ['x', false],
  ])('%j → %s', (value, empty) => {
    expect(isEmptyValue(value)).toBe(empty);
  });
});

describe('filter and sort engine', () => {
  const num = col('number', null, 'n');
  const text = col('text', null, 't');
  const items = [
    { id: 'a', name: 'banana', pos: 3 },
    { id: 'b', name: 'Apple', pos: 1 },
    { id: 'c', name: 'cherry', pos: 2 },
    { id: 'd', name: 'apple', pos: 0 },
  ];
  const cells: Record<string, Record<string, unknown>> = {
    a: { n: 10, t: 'Ripe fruit', s: { id: 2 } },
    b: { n: 2, t: 'green', s: { id: 0 } },
    c: { n: 10, s: { id: 1 } },
    d: { n: '5', t: 'Fruit salad' },
  };
  const cell = (i: string, c: string) => cells[i]?.[c] ?? null;
  const columns = [num, text, { ...status, id: 's' }];
  const ids = (list: { id: string }[]) => list.map((i) => i.id);

  it.each<[ViewFilter, string[]]>([
    [{ columnId: 't', op: 'is', value: 'GREEN' }, ['b']],
    [{ columnId: 't', op: 'is_not', value: 'green' }, ['a', 'c', 'd']],
    [{ columnId: 't', op: 'contains', value: 'fruit' }, ['a', 'd']],
    [{ columnId: 't', op: 'contains', value: '' }, ['a', 'b', 'c', 'd']],
    [{ columnId: 't', op: 'not_contains', value: 'fruit' }, ['b', 'c']],
    [{ columnId: 'n', op: 'gt', value: '5' }, ['a', 'c']],
    [{ columnId: 'n', op: 'lt', value: 5 }, ['b']],
    [{ columnId: 'n', op: 'between', value: 2, value2: 5 }, ['b', 'd']],
    [{ columnId: 't', op: 'empty' }, ['c']],
    [{ columnId: 't', op: 'not_empty' }, ['a', 'b', 'd']],
    [{ columnId: 's', op: 'is', value: 'done' }, ['a']],
    [{ columnId: 'gone', op: 'is', value: 'x' }, ['a', 'b', 'c', 'd']],
    [{ columnId: 't', op: 'someday', value: 'x' }, ['a', 'b', 'c', 'd']],
  ])('%j keeps %j', (filter, kept) => {
    expect(ids(applyFilters(items, [filter], columns, cell, people))).toEqual(kept);
  });

  it('needs every filter to match', () => {
    const both: ViewFilter[] = [
      { columnId: 'n', op: 'gt', value: 3 },
      { columnId: 't', op: 'not_empty' },
    ];
    expect(ids(applyFilters(items, both, columns, cell))).toEqual(['a', 'd']);
  });

  it('matches with no filter or no column', () => {
    expect(matchesFilter(null, 1, num)).toBe(true);
    expect(matchesFilter({ columnId: 'n', op: 'is', value: 'x' }, 1, null)).toBe(true);
  });

  it('sorts by position when there are no sorts', () => {
    expect(ids(applySorts(items, [], columns, cell))).toEqual(['d', 'b', 'c', 'a']);
  });

  it('sorts by each sort in order, then by position', () => {
    const got = applySorts(
      items,
      [
        { columnId: 'n', dir: 'desc' },
        { columnId: 'gone', dir: 'asc' },
        { columnId: '__name__', dir: 'asc' },
      ],
      columns,
      cell,
    );
    expect(ids(got)).toEqual(['a', 'c', 'd', 'b']);
  });

  it('compares names and text keys with the locale comparison', () => {
    expect(ids(applySorts(items, [{ columnId: '__name__', dir: 'asc' }], columns, cell))).toEqual([
      'd',
      'b',
      'a',
      'c',
    ]);
    // A missing value keys as empty text, which sorts before the label positions.
    const bySort = applySorts(items, [{ columnId: 's', dir: 'asc' }], columns, cell);
    expect(ids(bySort)).toEqual(['d', 'b', 'c', 'a']);
  });
});

describe('columns, views and labels', () => {
  it('shows the unhidden columns by position', () => {
    const cols = [
      { ...col('text', null, 'x'), pos: 3 },
      { ...col('text', null, 'y'), pos: 1, hidden: 1 as const },
      { ...col('text', null, 'z'), pos: 2 },
    ];
    expect(shownColumns(cols).map((c) => c.id)).toEqual(['z', 'x']);
  });

  it('finds the main table view by position, then id', () => {
    const views = [
      { id: 'k', kind: 'kanban', pos: 0 },
      { id: 't2', kind: 'table', pos: 1 },
      { id: 't1', kind: 'table', pos: 1 },
      { id: 't0', kind: 'table', pos: 5 },
    ];
    expect(views.filter((v) => isMainTableView(v, views)).map((v) => v.id)).toEqual(['t1']);
    const noPos = [
      { id: 'b', kind: 'table' },
      { id: 'a', kind: 'table', pos: 0 },
    ];
    expect(isMainTableView(noPos[1], noPos)).toBe(true);
  });

  it('gives the next label id', () => {
    expect(nextLabelId([])).toBe(0);
    expect(nextLabelId([{ id: 0 }, { id: 4 }, { id: 2 }])).toBe(5);
  });
});

// The same instants seen from two zones: the day and time shown must follow the local zone.
describe.each([
  ['UTC', { day: '30/06/2024', date: '30-06-2024', iso: '2024-06-30', time: '23:30' }],
  ['Europe/London', { day: '01/07/2024', date: '01-07-2024', iso: '2024-07-01', time: '00:30' }],
])('dates in %s', (zone, want) => {
  const saved = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = saved;
  });
  const instant = Date.UTC(2024, 5, 30, 23, 30);

  it('formats a date cell and a timeline cell in the local day', () => {
    expect(displayValue({ date: instant }, col('date'))).toBe(want.day);
    const to = Date.UTC(2024, 6, 2, 12);
    expect(displayValue({ from: instant, to }, col('timeline'))).toBe(`${want.day} → 02/07/2024`);
    expect(displayValue({ from: null }, col('timeline'))).toBe('');
  });

  it('formats in both date formats', () => {
    expect(formatDate(instant, 'DD-MM-YYYY')).toBe(want.date);
    expect(formatDate(instant, 'YYYY-MM-DD')).toBe(want.iso);
    expect(formatDateTime(instant, 'DD-MM-YYYY')).toBe(`${want.date} ${want.time}`);
    expect(formatDate(null)).toBe('');
  });

  it('reads and writes ISO days at local midnight', () => {
    expect(toIsoDay(instant)).toBe(want.iso);
    const midnight = parseIsoDay('2024-07-01T09:00')!;
    const d = new Date(midnight);
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2024, 6, 1, 0]);
    expect(toIsoDay(midnight)).toBe('2024-07-01');
    expect(parseIsoDay('')).toBeNull();
    expect(parseIsoDay('not a date')).toBeNull();
    expect(toIsoDay(Number.NaN)).toBe('');
  });

  it('counts days across the clock change', () => {
    const sat = parseIsoDay('2024-03-30')!;
    expect(daysBetween(sat, parseIsoDay('2024-04-01')!)).toBe(2);
    expect(daysBetween(parseIsoDay('2024-10-28')! - 1, parseIsoDay('2024-10-26')!)).toBe(-1);
  });
});
