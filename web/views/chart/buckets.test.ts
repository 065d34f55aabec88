import { describe, expect, it } from 'vitest';
import type { Column, Item, Person } from '../../board/types';
import {
  GROUP_KEY,
  bucketsFor,
  chartData,
  measuredValue,
  periodOf,
  type ChartContext,
  type ChartSpec,
} from './buckets';
import { testItem } from '../../board/testing/records';

const col = (id: string, type: string, settings: Record<string, unknown> = {}): Column => ({
  id,
  board_id: 'b',
  title: id.toUpperCase(),
  type,
  settings,
  pos: 0,
  width: 100,
  hidden: 0,
});
const item = (id: string, extra: Partial<Item> = {}): Item =>
  testItem(id, { group_id: 'g1', ...extra });
const STATUS = col('status', 'status', {
  labels: [
    { id: 0, text: 'Todo', color: '#111111' },
    { id: 1, text: 'Doing', color: '#222222' },
    { id: 2, text: 'Done', color: '#333333' },
  ],
});
const people: Person[] = [
  { id: 'p1', name: 'Ann', email: '', avatar: 'A', color: '#aa0000', tz: '', capacity_hours: 40 },
];

function ctx(cells: Record<string, Record<string, unknown>>, columns: Column[]): ChartContext {
  return {
    columns,
    groups: [
      { id: 'g1', board_id: 'b', title: 'Phase 1', color: '#123456', pos: 1, collapsed: 0 },
      { id: 'g0', board_id: 'b', title: 'Phase 0', color: '', pos: 0, collapsed: 0 },
    ],
    people,
    cell: (i, c) => cells[i]?.[c] ?? null,
  };
}

const spec = (extra: Partial<ChartSpec>): ChartSpec => ({
  id: 'x',
  kind: 'column',
  groupBy: 'status',
  measure: 'count',
  sort: 'natural',
  showValues: true,
  showLegend: false,
  hideEmpty: false,
  includeSubitems: false,
  ...extra,
});

describe('bucketing one item', () => {
  const wed = new Date(2026, 2, 11, 15).getTime(); // Wednesday 11 March 2026, local
  const table: [string, Column | null, unknown, string[]][] = [
    ['status by id', STATUS, { id: 1 }, ['Doing']],
    ['status by text', STATUS, { text: 'Done' }, ['Done']],
    ['status missing', STATUS, null, ['Not set']],
    ['people', col('o', 'people'), { ids: ['p1', 'zz'] }, ['Ann', 'Unknown']],
    ['nobody', col('o', 'people'), { ids: [] }, ['Unassigned']],
    ['tags', col('t', 'tags'), { tags: ['ui', 'api'] }, ['ui', 'api']],
    ['no tags', col('t', 'tags'), null, ['No tags']],
    ['dropdown', col('d', 'dropdown'), { selected: ['A', 'B'] }, ['A', 'B']],
    ['checkbox on', col('c', 'checkbox'), { checked: true }, ['Yes']],
    ['checkbox off', col('c', 'checkbox'), null, ['No']],
    ['date by month', col('dt', 'date'), { date: wed }, ['Mar 26']],
    ['timeline from', col('tl', 'timeline'), { from: wed, to: wed + 9e8 }, ['Mar 26']],
    ['no date', col('dt', 'date'), null, ['No date']],
    ['progress 45%', col('pr', 'progress'), { percent: 45 }, ['40–60']],
    ['rating', col('r', 'rating'), 4, ['4']],
    ['number', col('n', 'number'), 27.5, ['20–30']],
    ['negative number', col('n', 'number'), -3, ['-10–0']],
    ['number blank', col('n', 'number'), null, ['Blank']],
    ['text', col('x', 'text'), '  Alpha ', ['Alpha']],
    ['text blank', col('x', 'text'), '', ['Blank']],
    ['board group', null, null, ['Phase 1']],
  ];
  for (const [name, c, value, want] of table) {
    it(name, () => {
      const cx = ctx({ i: c ? { [c.id]: value } : {} }, c ? [c] : []);
      expect(bucketsFor(item('i'), c, cx).map((b) => b.label)).toEqual(want);
    });
  }

  it('labels each period and starts weeks on Monday', () => {
    const wedMs = new Date(2026, 2, 11, 15).getTime();
    const got = (['day', 'week', 'month', 'quarter', 'year'] as const).map(
      (p) => periodOf(wedMs, p).label,
    );
    expect(got).toEqual(['11 Mar', 'w/c 9 Mar', 'Mar 26', 'Q1 2026', '2026']);
    expect(periodOf(new Date(2026, 2, 15).getTime(), 'week').label).toBe('w/c 9 Mar'); // Sunday
  });
});

describe('measured values', () => {
  const table: [string, Column, unknown, number | null][] = [
    ['number', col('n', 'number'), '12.5', 12.5],
    ['number blank', col('n', 'number'), null, null],
    ['progress', col('p', 'progress'), { percent: 30 }, 30],
    ['checkbox', col('c', 'checkbox'), { checked: true }, 1],
    ['checkbox empty', col('c', 'checkbox'), null, 0],
    ['time seconds', col('t', 'time_tracking'), { seconds: 5400 }, 1.5],
    ['time total', col('t', 'time_tracking'), { total: 7200 }, 2],
    ['formula', col('f', 'formula'), 7, 7],
    ['formula error', col('f', 'formula'), { error: 'x' }, null],
  ];
  for (const [name, c, v, want] of table) it(name, () => expect(measuredValue(c, v)).toBe(want));
});

describe('a whole chart', () => {
  const HOURS = col('h', 'number');
  const cells = {
    a: { status: { id: 0 }, h: 4 },
    b: { status: { id: 0 }, h: 6 },
    c: { status: { id: 2 }, h: 1 },
    d: { status: null, h: null },
    s: { status: { id: 2 }, h: 100 },
  };
  const items = ['a', 'b', 'c', 'd'].map((id) => item(id)).concat(item('s', { parent_id: 'a' }));
  const cx = ctx(cells, [STATUS, HOURS]);
  const bars = (s: Partial<ChartSpec>) =>
    chartData(spec(s), items, cx).bars.map((b) => [b.label, b.value]);

  it('pre-lists every label, counts top-level items and puts Not set last', () => {
    expect(bars({})).toEqual([
      ['Todo', 2],
      ['Doing', 0],
      ['Done', 1],
      ['Not set', 1],
    ]);
    expect(bars({ hideEmpty: true }).map(([l]) => l)).toEqual(['Todo', 'Done', 'Not set']);
    expect(bars({ includeSubitems: true })[2]).toEqual(['Done', 2]);
  });

  it('skips items without a measured value and reduces per bucket', () => {
    const table: [ChartSpec['measure'], [string, number][]][] = [
      [
        'sum',
        [
          ['Todo', 10],
          ['Doing', 0],
          ['Done', 1],
        ],
      ],
      [
        'avg',
        [
          ['Todo', 5],
          ['Doing', 0],
          ['Done', 1],
        ],
      ],
      [
        'min',
        [
          ['Todo', 4],
          ['Doing', 0],
          ['Done', 1],
        ],
      ],
      [
        'max',
        [
          ['Todo', 6],
          ['Doing', 0],
          ['Done', 1],
        ],
      ],
    ];
    for (const [measure, want] of table)
      expect(bars({ measure, measureCol: 'h' }), measure).toEqual(want);
  });

  it('sorts and folds the rest into Other beyond the top N', () => {
    const many = Array.from({ length: 8 }, (_, i) => item(`t${i}`));
    const tcells = Object.fromEntries(many.map((it, i) => [it.id, { x: `k${i}`, n: i + 1 }]));
    const c2 = ctx(tcells, [col('x', 'text'), col('n', 'number')]);
    const got = chartData(
      spec({ groupBy: 'x', measure: 'sum', measureCol: 'n', sort: 'value-desc', limit: 5 }),
      many,
      c2,
    ).bars.map((b) => [b.label, b.value]);
    expect(got).toEqual([
      ['k7', 8],
      ['k6', 7],
      ['k5', 6],
      ['k4', 5],
      ['k3', 4],
      ['Other (3)', 6],
    ]);
    expect(bars({ sort: 'label' }).map(([l]) => l)).toEqual(['Doing', 'Done', 'Not set', 'Todo']);
    expect(bars({ sort: 'value-asc' })[0][1]).toBe(0);
  });

  it('says why there is no plot', () => {
    const table: [Partial<ChartSpec>, Item[], string][] = [
      [{ groupBy: 'gone' }, items, 'That column was deleted. Choose another under Configure.'],
      [{ measure: 'sum' }, items, 'Pick a number column for this measure under Configure.'],
      [{}, [], 'Nothing to chart yet — no rows match the current filters.'],
    ];
    for (const [s, list, msg] of table) expect(chartData(spec(s), list, cx).message).toBe(msg);
  });

  it('titles the chart from its measure and grouping', () => {
    const table: [Partial<ChartSpec>, string][] = [
      [{}, 'Items by STATUS'],
      [{ measure: 'avg', measureCol: 'h' }, 'Average H by STATUS'],
      [{ groupBy: GROUP_KEY }, 'Items by group'],
      [{ groupBy: 'gone' }, 'Items by column'],
      [{ title: 'Mine' }, 'Mine'],
    ];
    for (const [s, want] of table) expect(chartData(spec(s), items, cx).title).toBe(want);
  });

  it('orders board groups by position', () => {
    const two = [
      item('a', { group_id: 'g1' }),
      item('b', { group_id: 'g0' }),
      item('c', { group_id: null }),
    ];
    expect(chartData(spec({ groupBy: GROUP_KEY }), two, cx).bars.map((b) => b.label)).toEqual([
      'Phase 0',
      'Phase 1',
      'No group',
    ]);
  });
});
