import { describe, expect, it } from 'vitest';
import type { TrackingSettings } from '../../board/completion';
import { boardRecord, emptyBundle } from '../../board/testing/fakeApi';
import { testColumn, testItem } from '../../board/testing/records';
import type { BoardBundle, Cell, Column, Group, Item } from '../../board/types';
import type { RaidEntry } from '../raid/logic';
import { ascending } from './ascending';
import {
  driftOf,
  earnedValue,
  evmColumns,
  healthOf,
  openRisks,
  projectStats,
  severityClass,
  summarise,
  verdict,
  windowOf,
  type EvmTask,
  type ProjectStats,
} from './stats';

const DAY = 86_400_000;
const at = (d: string) => Date.parse(`${d}T00:00:00Z`);
// Wednesday 11 March 2026, noon (tests run in UTC).
const NOW = at('2026-03-11') + DAY / 2;
const UNSET: TrackingSettings = { mode: 'unset' };
const OFF: TrackingSettings = { mode: 'off' };

const STATUS = testColumn('st', 'status', 'Status', {
  labels: [
    { id: 0, text: 'Working on it', color: '#fdab3d' },
    { id: 1, text: 'Done', color: '#00c875' },
    { id: 2, text: 'Stuck', color: '#e2445c' },
  ],
});

function bundle(
  id: string,
  columns: Column[],
  items: Item[],
  cells: Record<string, Record<string, unknown>>,
  extra: Partial<BoardBundle> = {},
): BoardBundle {
  const list: Cell[] = [];
  for (const [item_id, row] of Object.entries(cells))
    for (const [column_id, value] of Object.entries(row)) list.push({ item_id, column_id, value });
  return {
    ...emptyBundle(boardRecord(id, `Project ${id}`)),
    columns: columns.map((c, i) => ({ ...c, pos: i })),
    items,
    cells: list,
    ...extra,
  };
}

const recent = { updated_at: NOW - DAY };
const ids = (list: { item: Item }[]) => list.map((r) => r.item.id);

describe('project statistics of one board', () => {
  const columns = [
    STATUS,
    testColumn('due', 'date', 'Due'),
    testColumn('own', 'people', 'Owner'),
    testColumn('hrs', 'number', 'Hours', { unit: 'h' }),
    testColumn('cost', 'number', 'Cost', { symbol: '£' }),
  ];
  const items = [
    testItem('a', { ...recent }),
    testItem('b', { ...recent }),
    testItem('c', { ...recent }),
    testItem('d', { ...recent }),
    testItem('e', { updated_at: NOW - 20 * DAY }),
    testItem('gone', { deleted_at: NOW }),
    testItem('sub', { ...recent, parent_id: 'a' }),
  ];
  const b = bundle(
    'p1',
    columns,
    items,
    {
      a: { st: { id: 1 }, due: { date: at('2026-03-01') }, hrs: 4 },
      b: { st: { id: 0 }, due: at('2026-03-10'), own: [{ id: 'pat' }], hrs: '2.5' },
      c: { st: { id: 2 }, due: '2026-03-11', hrs: 'n/a' },
      d: { due: { date: at('2026-03-18') }, own: ['pat', 'zz'], cost: 10 },
      e: { st: { id: 0 }, due: at('2026-03-19') },
      gone: { st: { id: 0 }, due: at('2026-03-01') },
      sub: { st: { id: 1 } },
    },
    { people: [{ ...person('pat', 'Pat Doe') }] },
  );
  const s = projectStats(b, UNSET, NOW);

  it('counts live items, done items and the tracker percentage over top-level items', () => {
    expect(s.total).toBe(6);
    expect(s.done).toBe(2);
    expect(s.tracked).toBe(true);
    // a of a, b, c, d, e is done: 1 / 5.
    expect(s.pct).toBe(20);
  });

  it('splits dated open items into overdue and due this week, today counting as this week', () => {
    expect(ids(s.overdue)).toEqual(['b']);
    expect(ids(s.dueSoon)).toEqual(['c', 'd']);
    expect(s.week).toEqual({ total: 2, done: 0 });
    expect(ids(s.dated)).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(s.nextDue).toBe(at('2026-03-11'));
    expect(s.nextItem?.id).toBe('c');
    expect([s.pStart, s.pFinish]).toEqual([at('2026-03-01'), at('2026-03-19')]);
  });

  it.each([
    ['a list of ids', ['pat', 'pat', 'zz'], { 'Pat Doe': 1, 'Unknown person': 1 }],
    ['ids under a key', { ids: ['zz', 'pat', 'zz'] }, { 'Unknown person': 1, 'Pat Doe': 1 }],
    ['people objects', { people: [{ id: 'pat' }, 'pat', { name: 'no id' }] }, { 'Pat Doe': 1 }],
    ['nothing usable', { ids: 'pat' }, {}],
  ])('counts each person a people cell names once: %s', (_name, own, expected) => {
    const one = bundle(
      'p2',
      columns,
      [testItem('x', { ...recent })],
      { x: { own } },
      {
        people: [{ ...person('pat', 'Pat Doe') }],
      },
    );
    const figures = projectStats(one, UNSET, NOW);
    expect(figures.perPerson).toEqual(expected);
    expect(figures.unassigned.length).toBe(Object.keys(expected).length === 0 ? 1 : 0);
  });

  it('tallies status, people, owners, blocked and stale work', () => {
    expect(s.statusCount).toEqual({
      Done: { count: 2, color: '#00c875' },
      'Working on it': { count: 2, color: '#fdab3d' },
      Stuck: { count: 1, color: '#e2445c' },
      'No status': { count: 1, color: '#475569' },
    });
    // An id with no person behind it is never shown as it is.
    expect(s.perPerson).toEqual({ 'Pat Doe': 2, 'Unknown person': 1 });
    // A person known on another loaded board is named from there.
    const other = projectStats(b, UNSET, NOW, new Map([['zz', 'Zoe Zhu']]));
    expect(other.perPerson).toEqual({ 'Pat Doe': 2, 'Zoe Zhu': 1 });
    expect(s.unassigned.map((i) => i.id)).toEqual(['c', 'e']);
    expect(s.blocked.map((r) => [r.item.id, r.label])).toEqual([['c', 'Stuck']]);
    expect(s.stale.map((i) => i.id)).toEqual(['e']);
    // No priority column: the second status-or-priority column is missing too.
    expect(s.priorityCount).toEqual({});
    expect([s.done7, s.done30, s.doneMonth]).toEqual([2, 2, 2]);
  });

  it('sums number cells that read as numbers, with the column unit', () => {
    expect(s.numTotals).toEqual([
      { title: 'Hours', sum: 6.5, unit: 'h' },
      { title: 'Cost', sum: 10, unit: '£' },
    ]);
  });
});

function person(id: string, name: string) {
  return { id, name, email: '', avatar: '', color: '', tz: '', capacity_hours: 0 };
}

describe('done items without a tracker', () => {
  const label = (text: string) =>
    testColumn('st', 'status', 'Status', { labels: [{ id: 7, text, color: '#000' }] });
  it.each([
    ['Signed-off', true],
    ['signed off', true],
    ['Delivered to client', true],
    ['Won', true],
    ['Not done yet', true],
    ['Working', false],
  ])('the label "%s" counts as done: %s', (text, done) => {
    const s = projectStats(
      bundle('p', [label(text)], [testItem('x')], { x: { st: { id: 7 } } }),
      OFF,
      NOW,
    );
    expect(s.done).toBe(done ? 1 : 0);
    expect(s.pct).toBe(done ? 100 : 0);
    expect(s.tracked).toBe(false);
  });

  it('a board without any status column has nothing done and is not tracked', () => {
    const s = projectStats(bundle('p', [], [testItem('x'), testItem('y')], {}), UNSET, NOW);
    expect([s.done, s.pct, s.tracked]).toEqual([0, 0, false]);
    expect(healthOf(s).tone).toBe('untracked');
  });
});

const fake = (over: Partial<ProjectStats>): ProjectStats =>
  ({
    ...projectStats(emptyBundle(boardRecord('f')), UNSET, NOW),
    ...over,
  }) as ProjectStats;
const overdueList = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    item: testItem(`o${i}`),
    board: boardRecord('f'),
    at: 0,
  }));

describe('project health', () => {
  it.each([
    [5, true, 100, 'off'],
    [4, true, 100, 'risk'],
    [1, false, 0, 'risk'],
    [0, true, 100, 'done'],
    [0, true, 99, 'ok'],
    [0, false, 100, 'untracked'],
  ])('%i overdue, tracked %s at %i%% is %s', (overdue, tracked, pct, tone) => {
    expect(healthOf(fake({ overdue: overdueList(overdue), tracked, pct })).tone).toBe(tone);
  });
});

describe('project windows', () => {
  it.each([
    // 1 Mar to 20 Mar is 20 days; 10 have passed by 11 Mar.
    ['2026-03-01', '2026-03-20', 20, 50],
    ['2026-03-12', '2026-03-20', 9, 0],
    ['2026-02-01', '2026-03-01', 29, 100],
    ['2026-03-11', '2026-03-11', 1, 0],
  ])('%s to %s lasts %i days, %i%% elapsed', (start, finish, days, elapsed) => {
    const w = windowOf(fake({ pStart: at(start), pFinish: at(finish) }), NOW);
    expect(w && [w.days, w.elapsed]).toEqual([days, elapsed]);
  });

  it('a project without both ends has no window', () => {
    expect(windowOf(fake({ pStart: at('2026-03-01'), pFinish: null }), NOW)).toBeNull();
  });

  it('ignores times of 0 or less and unreadable texts, reads object starts and ends', () => {
    const s = projectStats(
      bundle(
        'w',
        [testColumn('t', 'timeline', 'When'), testColumn('d', 'date', 'Due')],
        [testItem('a'), testItem('b'), testItem('c')],
        {
          a: { t: { from: at('2026-02-02'), to: at('2026-02-10') }, d: 0 },
          b: { t: { from: -5, to: 'soon' }, d: '2026-04-30' },
          c: { d: 'not a date' },
        },
      ),
      UNSET,
      NOW,
    );
    expect([s.pStart, s.pFinish]).toEqual([at('2026-02-02'), at('2026-04-30')]);
  });

  // A dated value's due time is its first of end, to, finish, date and start; the window's start
  // its first of from, start and date, its end its first of to, end, finish and date.
  const [d1, d2, d3, d4, d5] = ['01', '02', '03', '04', '05'].map((d) => at(`2026-03-${d}`));
  it.each([
    ['every field', { end: d1, to: d2, finish: d3, date: d4, start: d5, from: d5 }, d1, d5, d2],
    ['only to and finish', { to: d2, finish: d3 }, d2, null, d2],
    ['finish and date', { finish: d3, date: d4 }, d3, d4, d3],
    ['a start text past an empty date', { date: null, start: '2026-03-05' }, d5, d5, null],
    ['from with an unreadable to', { from: d1, to: 'soon' }, null, d1, null],
    ['a plain time', d2, d2, d2, d2],
    ['a time past the largest number', JSON.parse('{"date": 1e400}'), null, null, null],
  ])('%s', (_name, value, due, start, end) => {
    const s = projectStats(
      bundle('f', [testColumn('t', 'timeline', 'When')], [testItem('a')], { a: { t: value } }),
      UNSET,
      NOW,
    );
    expect([s.dated[0]?.at ?? null, s.pStart, s.pFinish]).toEqual([due, start, end]);
  });
});

describe('risks', () => {
  const entry = (id: string, status: string, impact: number, likelihood: number): RaidEntry => ({
    id,
    kind: 'risk',
    title: id,
    description: '',
    owner: '',
    impact,
    likelihood,
    status,
    mitigation: '',
    due: null,
  });

  it('keeps open entries of the boards in scope, worst first', () => {
    const raid = new Map([
      [
        'p1',
        [
          entry('low', ' Open ', 1, 2),
          entry('shut', 'closed', 5, 5),
          entry('blank', '', 2, 2),
          entry('worst', 'In Progress', 5, 4),
        ],
      ],
      ['p2', [entry('other', 'monitoring', 3, 3)]],
      ['p3', [entry('outside', 'open', 5, 5)]],
    ]);
    const list = openRisks(raid, ['p1', 'p2']);
    expect(list.map((r) => [r.entry.id, r.severity, r.cls])).toEqual([
      ['worst', 20, 'critical'],
      ['other', 9, 'high'],
      ['blank', 4, 'medium'],
      ['low', 2, 'low'],
    ]);
  });

  it.each([
    [15, 'critical'],
    [14, 'high'],
    [9, 'high'],
    [8, 'medium'],
    [4, 'medium'],
    [3, 'low'],
  ])('severity %i is %s', (s, cls) => expect(severityClass(s)).toBe(cls));
});

describe('baseline drift', () => {
  const p = fake({});
  it('reads the summary and names the row that drifted furthest', () => {
    const variance = {
      rows: [
        { name: 'Design', end_drift: 3 },
        { name: 'Build', end_drift: 9 },
        { name: 'Added', end_drift: null },
      ],
      summary: { late: 2, early: 1, on_track: 4, added: 1, removed: 0, worst_drift_days: 9 },
    };
    expect(
      driftOf(p, { hasBaseline: true, baseline: { name: 'Plan A', variance } }).variance,
    ).toEqual({
      name: 'Plan A',
      late: 2,
      early: 1,
      onTrack: 4,
      added: 1,
      removed: 0,
      worstDays: 9,
      worstItem: 'Build',
    });
  });

  it.each([
    ['a baseline without a variance', { hasBaseline: true }, true],
    ['no baseline', { hasBaseline: false }, false],
    ['nothing fetched', undefined, false],
  ])('%s', (_, input, has) => {
    const d = driftOf(p, input);
    expect([d.hasBaseline, d.variance]).toEqual([has, null]);
  });
});

describe('earned value', () => {
  const task = (over: Partial<EvmTask>): EvmTask => ({
    id: 't',
    name: 't',
    baselineStart: at('2026-03-01'),
    baselineEnd: at('2026-03-21'),
    budget: 0,
    percentComplete: 0,
    actualCost: 0,
    ...over,
  });
  // NOW is 10.5 days into the 20-day window 1..21 March.
  const mid = { baselineStart: NOW - 10 * DAY, baselineEnd: NOW + 10 * DAY };

  it('an overspending task at the middle of its window', () => {
    const r = earnedValue(
      [task({ ...mid, budget: 1000, percentComplete: 50, actualCost: 700 })],
      NOW,
    );
    const t = r.totals;
    expect([t.pv, t.ev, t.ac, t.bac, t.sv, t.cv]).toEqual([500, 500, 700, 1000, 0, -200]);
    expect(t.spi).toBe(1);
    expect(t.cpi).toBeCloseTo(0.714, 3);
    expect(t.eac).toBeCloseTo(1400, 6);
    expect(t.etc).toBeCloseTo(700, 6);
    expect(t.vac).toBeCloseTo(-400, 6);
    // (1000 - 500) / (1000 - 700)
    expect(t.tcpi).toBeCloseTo(1.667, 3);
    expect([t.pctComplete, t.pctSpent]).toEqual([50, 70]);
    expect(r.rows[0].overspending).toBe(true);
    expect([r.schedule, r.cost]).toEqual(['on-track', 'behind']);
  });

  it('adds tasks up and takes the ratios of the sums', () => {
    const r = earnedValue(
      [
        task({ ...mid, budget: 1000, percentComplete: 50, actualCost: 700 }),
        // Finished window: all planned.
        task({ budget: 2000, percentComplete: 100, actualCost: 1500, baselineEnd: NOW - DAY }),
      ],
      NOW,
    );
    const t = r.totals;
    expect([t.bac, t.pv, t.ev, t.ac, t.sv, t.cv]).toEqual([3000, 2500, 2500, 2200, 0, 300]);
    expect(t.cpi).toBeCloseTo(2500 / 2200, 9);
    // EAC = 3000 / (2500 / 2200) = 2640
    expect(t.eac).toBeCloseTo(2640, 6);
    expect(t.etc).toBeCloseTo(440, 6);
    expect(t.vac).toBeCloseTo(360, 6);
    expect(t.tcpi).toBeCloseTo(0.625, 9);
    expect(t.pctComplete).toBeCloseTo(83.333, 3);
    expect(r.cost).toBe('ahead');
    expect(r.rows.map((x) => x.overspending)).toEqual([true, false]);
  });

  it('cleans inputs before use', () => {
    const r = earnedValue(
      [
        task({ budget: -50, percentComplete: 40, actualCost: NaN }),
        task({ budget: 1e15, percentComplete: 150, baselineEnd: 5e12 }),
        task({ budget: 100, percentComplete: 50, baselineStart: null }),
      ],
      NOW,
    );
    expect(r.rows.map((x) => [x.bac, x.ev, x.ac, x.pv])).toEqual([
      [0, 0, 0, 0],
      [1e12, 1e12, 0, 0],
      [100, 50, 0, 0],
    ]);
    expect(r.totals.undated).toBe(2);
    expect(r.totals.cpi).toBeNull();
    expect(r.totals.spi).toBeNull();
    expect(r.totals.eac).toBeNull();
  });

  it('with no spend and no dates every index and verdict is unknown', () => {
    const r = earnedValue([task({ budget: 1000, baselineStart: null, baselineEnd: null })], NOW);
    expect([r.totals.spi, r.totals.cpi, r.totals.eac, r.schedule, r.cost]).toEqual([
      null,
      null,
      null,
      'unknown',
      'unknown',
    ]);
    expect(r.totals.tcpi).toBe(1);
  });

  it.each([
    [1.02, 0, 'ahead'],
    [1.0199, 0, 'on-track'],
    [0.98, 0, 'behind'],
    [0.9801, 5, 'on-track'],
    [null, 5, 'ahead'],
    [null, -1, 'behind'],
    [null, 0, 'unknown'],
  ])('index %s with variance %i reads %s', (index, variance, v) => {
    expect(verdict(index, variance)).toBe(v);
  });
});

describe('earned-value inputs from a board', () => {
  const numCol = (title: string) => testColumn(title, 'number', title);
  it.each([
    [['Budget', 'Actual cost', 'Progress'], 'Budget', 'Actual cost', 'Progress'],
    [['Cost', 'Actual cost'], 'Cost', 'Actual cost', undefined],
    [['Actual cost'], 'Actual cost', undefined, undefined],
    [['Planned cost', 'Spend', '% done'], 'Planned cost', 'Spend', '% done'],
    [['Estimate', 'Incurred'], 'Estimate', 'Incurred', undefined],
  ])('number columns %j', (titles, budget, actual, progress) => {
    const c = evmColumns(titles.map(numCol));
    expect([c.budget?.title, c.actual?.title, c.progress?.title]).toEqual([
      budget,
      actual,
      progress,
    ]);
  });

  it('prefers a timeline called baseline or plan for the window', () => {
    const cols = [
      testColumn('d', 'date', 'Due'),
      testColumn('t1', 'timeline', 'Timeline'),
      testColumn('t2', 'timeline', 'Baseline'),
    ];
    expect(evmColumns(cols).window?.id).toBe('t2');
    expect(evmColumns(cols.slice(0, 2)).window?.id).toBe('t1');
    expect(evmColumns(cols.slice(0, 1)).window?.id).toBe('d');
  });

  it('gives one input per live item, done items at 100% without a progress cell', () => {
    const s = projectStats(
      bundle(
        'e',
        [STATUS, numCol('Budget'), numCol('Actual cost'), testColumn('bl', 'timeline', 'Baseline')],
        [testItem('a'), testItem('b')],
        {
          a: { st: { id: 1 }, Budget: 400, bl: { from: at('2026-03-01'), to: at('2026-03-31') } },
          b: { Budget: '250', 'Actual cost': 90, bl: at('2026-03-20') },
        },
      ),
      UNSET,
      NOW,
    );
    expect(s.evmCols).toEqual({ budget: 'Budget', actual: 'Actual cost', window: 'Baseline' });
    expect(s.evmTasks.map((t) => [t.id, t.budget, t.percentComplete, t.actualCost])).toEqual([
      ['a', 400, 100, 0],
      ['b', 250, 0, 90],
    ]);
    expect(s.evmTasks.map((t) => [t.baselineStart, t.baselineEnd])).toEqual([
      [at('2026-03-01'), at('2026-03-31')],
      [null, at('2026-03-20')],
    ]);
  });

  it('a board with neither budget nor actual columns has no inputs', () => {
    const s = projectStats(
      bundle('e', [numCol('Progress')], [testItem('a')], { a: { Progress: 50 } }),
      UNSET,
      NOW,
    );
    expect(s.evmTasks).toEqual([]);
  });
});

describe('sums over a scope', () => {
  const prio = testColumn('pr', 'priority', 'Priority', {
    labels: [{ id: 0, text: 'High', color: '#f00' }],
  });
  const one = projectStats(
    bundle(
      'p1',
      [
        STATUS,
        prio,
        testColumn('n', 'number', 'Spend', { unit: 'GBP' }),
        testColumn('d', 'date', 'Due'),
      ],
      [testItem('a', { updated_at: 5 }), testItem('b', { updated_at: 9 })],
      {
        a: { st: { id: 1 }, n: 10, d: at('2026-03-12') },
        b: { st: { id: 2 }, pr: { id: 0 }, n: 5 },
      },
    ),
    UNSET,
    NOW,
  );
  const two = projectStats(
    bundle(
      'p2',
      [STATUS, testColumn('n', 'number', 'Spend', { unit: 'EUR' }), testColumn('d', 'date', 'Due')],
      [testItem('c', { updated_at: 7 })],
      { c: { st: { id: 2 }, n: 1, d: at('2026-03-13') } },
    ),
    UNSET,
    NOW,
  );

  it('merges labels and number totals by name, the first unit kept', () => {
    const sum = summarise([one, two], new Map(), new Map(), NOW);
    expect(sum.status.map((x) => [x.key, x.count])).toEqual([
      ['Stuck', 2],
      ['Done', 1],
    ]);
    expect(sum.nums).toEqual([{ title: 'Spend', sum: 16, unit: 'GBP' }]);
    expect(sum.priority.map((x) => [x.key, x.count])).toEqual([['High', 1]]);
    expect([sum.total, sum.done, sum.pct]).toEqual([3, 1, 33]);
    // Due this week: a (done) and c (open).
    expect(sum.weekPct).toBe(50);
    expect(sum.recent.map((r) => r.item.id)).toEqual(['b', 'c', 'a']);
    expect(sum.nextDue?.item.id).toBe('c');
  });

  it('with nothing due this week the week is complete', () => {
    expect(summarise([fake({})], new Map(), new Map(), NOW).weekPct).toBe(100);
  });
});

describe('reading a board whose ids look alike', () => {
  // Column and group ids share their first characters, the items are listed in another order
  // than their cells, and cells of a deleted and of an unknown item sit in between.
  const group = (id: string, pos: number) => ({
    id,
    board_id: 'b',
    title: id,
    color: '#000',
    pos,
    collapsed: 0 as const,
  });
  const s = projectStats(
    bundle(
      'p',
      [
        testColumn('ab-1', 'number', 'Hours'),
        testColumn('ab-2', 'number', 'Cost'),
        { ...STATUS, id: 'ab-3' },
      ],
      [
        testItem('z', { group_id: 'gg-2' }),
        testItem('gone', { group_id: 'gg-1', deleted_at: NOW }),
        testItem('y', { group_id: 'gg-1' }),
        testItem('x', { group_id: 'gg-1' }),
        testItem('w', { group_id: null }),
        testItem('sub', { group_id: 'gg-2', parent_id: 'z' }),
      ],
      {
        x: { 'ab-1': 1, 'ab-2': 10, 'ab-3': { id: 1 } },
        gone: { 'ab-1': 1000, 'ab-3': { id: 1 } },
        y: { 'ab-1': 2, 'ab-3': { id: 2 } },
        stranger: { 'ab-1': 5000, 'ab-2': 5000 },
        z: { 'ab-2': 30, 'ab-1': 4 },
        sub: { 'ab-3': { id: 0 } },
      },
      { groups: [group('gg-2', 1), group('gg-1', 0)] },
    ),
    UNSET,
    NOW,
  );

  it('puts every cell on its own item and column', () => {
    expect(s.numTotals.map((n) => [n.title, n.sum])).toEqual([
      ['Hours', 7],
      ['Cost', 40],
    ]);
    expect(s.statusCount).toEqual({
      'No status': { count: 2, color: '#475569' },
      Stuck: { count: 1, color: '#e2445c' },
      Done: { count: 1, color: '#00c875' },
      'Working on it': { count: 1, color: '#fdab3d' },
    });
    expect([...s.doneIds]).toEqual(['x']);
    expect(s.blocked.map((r) => r.item.id)).toEqual(['y']);
  });

  it('counts top-level items per group, in the groups order', () => {
    expect(s.groups.map((g) => [g.title, g.count])).toEqual([
      ['gg-1', 2],
      ['gg-2', 1],
    ]);
  });
});

describe('a damaged bundle', () => {
  it('leaves out cells and groups without a text id and counts the rest', () => {
    const b = bundle('p', [testColumn('n', 'number', 'Hours')], [testItem('x')], { x: { n: 2 } });
    const odd = { ...b, groups: [{ id: null, title: '', pos: 0 } as unknown as Group] };
    odd.cells = [
      { item_id: null, column_id: 'n', value: 100 },
      { item_id: 'x', column_id: null, value: 100 },
      ...b.cells,
    ] as unknown as Cell[];
    const s = projectStats(odd, UNSET, NOW);
    expect(s.total).toBe(1);
    expect(s.numTotals).toEqual([{ title: 'Hours', sum: 2, unit: '' }]);
    expect(s.groups.map((g) => g.count)).toEqual([0]);
  });
});

describe('boards read one after another', () => {
  const columns = [STATUS, testColumn('due', 'date', 'Due'), testColumn('n', 'number', 'Budget')];
  const group = (id: string, pos: number): Group => ({
    id,
    board_id: 'b',
    title: id,
    color: '#000',
    pos,
    collapsed: 0,
  });
  // Every other item done; the items spread over three groups.
  const many = Array.from({ length: 40 }, (_, i) =>
    testItem(`m${i}`, { ...recent, group_id: `g${i % 3}` }),
  );
  const full = bundle(
    'full',
    columns,
    many,
    Object.fromEntries(
      many.map((it, i) => [it.id, { st: { id: i % 2 ? 2 : 1 }, due: at('2026-03-01'), n: 1 }]),
    ),
    { groups: [group('g0', 0), group('g1', 1), group('g2', 2)] },
  );

  it('see none of the values, done flags or group counts of the board before, at any size', () => {
    // Read after a larger board, and after boards stopped by a damaged value: before their items
    // and half-way through them (a value that cannot be read past the first items).
    const damaged = new Proxy(
      {},
      {
        has() {
          throw new Error('damaged');
        },
      },
    );
    const halfWay = {
      ...full,
      cells: full.cells.map((c) =>
        c.item_id === 'm30' && c.column_id === 'due' ? { ...c, value: damaged } : c,
      ),
    };
    for (const before of [full, { ...full, groups: null } as unknown as BoardBundle, halfWay]) {
      try {
        projectStats(before, UNSET, NOW + 1);
      } catch {
        // the damaged one stops half-way
      }
      const next = bundle(
        'next',
        columns,
        [testItem('m0', { group_id: 'g1' }), testItem('m1', { ...recent })],
        { m1: { n: 3 } },
        { groups: [group('g1', 0)] },
      );
      const s = projectStats(next, UNSET, NOW);
      expect(s.statusCount).toEqual({ 'No status': { count: 2, color: '#475569' } });
      expect(s.dated).toEqual([]);
      expect(s.overdue).toEqual([]);
      expect(s.blocked).toEqual([]);
      expect(s.numTotals).toEqual([{ title: 'Budget', sum: 3, unit: '' }]);
      expect(s.groups.map((g) => [g.title, g.count])).toEqual([['g1', 1]]);
      expect(s.evmTasks.map((t) => [t.id, t.budget, t.percentComplete])).toEqual([
        ['m0', 0, 0],
        ['m1', 3, 0],
      ]);
    }
    const again = projectStats(full, UNSET, NOW + 2);
    expect(again.overdue).toHaveLength(20);
    expect(again.numTotals[0].sum).toBe(40);
    expect(again.groups.map((g) => g.count)).toEqual([14, 13, 13]);
    expect(again.evmTasks.filter((t) => t.percentComplete === 100)).toHaveLength(20);
  });
});

describe('asking again for the same bundle', () => {
  const b = bundle(
    'p',
    [STATUS, testColumn('due', 'date', 'Due')],
    [testItem('x'), testItem('y')],
    { x: { st: { id: 0 }, due: at('2026-03-12') }, y: { st: { id: 1 } } },
  );
  const later = NOW + 2 * DAY;

  it.each([
    ['the tracker', UNSET, NOW, ['y'], [], ['x']],
    ['another done label', { mode: 'status', colId: 'st', doneId: 0 }, NOW, ['x'], [], []],
    ['no tracker', OFF, NOW, ['y'], [], ['x']],
    ['a later moment', UNSET, later, ['y'], ['x'], []],
    ['the tracker again', UNSET, NOW, ['y'], [], ['x']],
  ] as const)(
    'with %s gives the figures of those settings',
    (_, tracking, now, done, late, soon) => {
      const s = projectStats(b, tracking as TrackingSettings, now);
      expect([...s.doneIds]).toEqual(done);
      expect(ids(s.overdue)).toEqual(late);
      expect(ids(s.dueSoon)).toEqual(soon);
    },
  );
});

describe('the most recently updated items of a scope', () => {
  it('keeps the 12 newest, newest first, equal times in the items order', () => {
    // Seconds by item, one in milliseconds; ties at the top and across the cut-off.
    const times = [5, 9, 9, 1, 7, 7, 3, 8, 2, 6, 4, 7, 0.5, 10_000_000_000_000, 2];
    const items = times.map((t, i) => testItem(`i${i}`, { updated_at: t }));
    const p = projectStats(bundle('p', [], items, {}), OFF, NOW);
    const sum = summarise([p], new Map(), new Map(), NOW);
    expect(ids(sum.recent)).toEqual([
      'i13',
      'i1',
      'i2',
      'i7',
      'i4',
      'i5',
      'i11',
      'i9',
      'i0',
      'i10',
      'i6',
      'i8',
    ]);
  });
});

describe('sorting by a time', () => {
  // Keys by position; the expected order is read off by hand, equal keys in their order.
  it.each([
    ['nothing', [], []],
    ['one', [4], [0]],
    ['already in order, with ties', [1, 1, 2, 5, 5], [0, 1, 2, 3, 4]],
    ['reversed', [9, 7, 5, 3], [3, 2, 1, 0]],
    ['ties apart', [3, 1, 3, 2, 1, 3, 0], [6, 1, 4, 3, 0, 2, 5]],
    ['three runs in order, one after another', [1, 4, 6, 2, 3, 9, 0, 5], [6, 0, 3, 4, 1, 7, 2, 5]],
    ['an odd length past a power of two', [5, 4, 3, 2, 1, 0, 2, 4, 6], [5, 4, 3, 6, 2, 1, 7, 0, 8]],
  ])('%s', (_, keys, order) => {
    const list = keys.map((at, i) => ({ at, i }));
    expect(ascending(list, (x) => x.at).map((x) => x.i)).toEqual(order);
  });

  it('agrees with a stable sort on a long list with many ties, and on short ones after it', () => {
    const list = Array.from({ length: 1000 }, (_, i) => ({ at: (i * 7919) % 37, i }));
    const expected = [...list].sort((a, b) => a.at - b.at);
    expect(ascending(list, (x) => x.at)).toEqual(expected);
    // Each sort starts from what the one before left in its working space.
    for (const n of [9, 2, 500, 3]) {
      const short = list.slice(0, n).reverse();
      expect(ascending(short, (x) => x.at)).toEqual([...short].sort((a, b) => a.at - b.at));
    }
  });
});
