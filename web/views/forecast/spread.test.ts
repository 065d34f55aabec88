import { describe, expect, it } from 'vitest';
import type { BoardBundle, Column, Item, Person } from '../../board/types';
import {
  csvField,
  defaultByTeam,
  estimateColumn,
  forecast,
  forecastCsv,
  monthLabel,
  monthWorkdays,
  teamColumn,
  workingDays,
  type ForecastBoard,
} from './spread';
import { testColumn, testItem } from '../../board/testing/records';

const col = testColumn;
const item = testItem;
const person = (id: string, name: string, role?: string): Person =>
  ({
    id,
    name,
    email: '',
    avatar: '',
    color: '#111',
    tz: '',
    capacity_hours: 40,
    ...(role ? { role } : {}),
  }) as Person;
const day = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();
const STATUS = col('s', 'status', 'Status', {
  labels: [
    { id: 0, text: 'Working on it' },
    { id: 1, text: 'Done' },
  ],
});

function board(
  columns: Column[],
  cells: Record<string, Record<string, unknown>>,
  people: Person[] = [],
  extra: Item[] = [],
): ForecastBoard {
  const bundle = {
    board: { id: 'b' },
    groups: [],
    columns,
    items: [...Object.keys(cells).map((id) => item(id)), ...extra],
    cells: [],
    deps: [],
    people,
    automations: [],
  } as unknown as BoardBundle;
  return { bundle, cell: (i, c) => cells[i]?.[c] ?? null };
}

const COLS = [
  STATUS,
  col('o', 'people', 'Owner'),
  col('t', 'timeline', 'Timeline'),
  col('e', 'number', 'Est. Hrs'),
];
const opts = { byTeam: false, hoursPerDay: 7.5, remainingOnly: true };

describe('picking columns', () => {
  it('takes the estimate column by the strictest title first', () => {
    const table: [string[], string | undefined][] = [
      [['Effort', 'Hours', 'Est. Hrs'], 'Est. Hrs'],
      [['Effort', 'hrs.'], 'hrs.'],
      [['Budget', 'Effort points'], 'Effort points'],
      [['Budget'], undefined],
    ];
    for (const [titles, want] of table)
      expect(estimateColumn(titles.map((t, i) => col(`c${i}`, 'number', t, {}, i)))?.title).toBe(
        want,
      );
  });

  it('takes the team column by its exact word, else by a looser title', () => {
    expect(
      teamColumn([col('a', 'tags', 'Squad tags', {}, 0), col('b', 'tags', ' Teams ', {}, 1)])?.id,
    ).toBe('b');
    expect(teamColumn([col('a', 'tags', 'Labels'), col('b', 'tags', 'Discipline')])?.id).toBe('b');
    expect(teamColumn([col('a', 'text', 'Team')])).toBeUndefined();
  });
});

describe('working days', () => {
  it('walks local weekdays and keeps the start day when there are none', () => {
    expect(workingDays(day(2026, 3, 6), day(2026, 3, 9)).map((d) => d.getDate())).toEqual([6, 9]);
    expect(workingDays(day(2026, 3, 7), day(2026, 3, 8)).map((d) => d.getDate())).toEqual([7]);
    expect([monthWorkdays('2026-03'), monthWorkdays('2026-02')]).toEqual([22, 20]);
  });
});

describe('spreading estimates', () => {
  it('gives 75h over 10 working days of a 22-day month at 7.5h/day about 0.45 FTE', () => {
    const f = forecast(
      [
        board(
          COLS,
          { a: { o: { ids: ['ann'] }, t: { from: day(2026, 3, 2), to: day(2026, 3, 13) }, e: 75 } },
          [person('ann', 'Ann')],
        ),
      ],
      opts,
    );
    expect(f.months).toEqual(['2026-03']);
    expect(f.fte(f.buckets[0], '2026-03')).toBeCloseTo(75 / (22 * 7.5), 10);
    expect(f.buckets[0].label).toBe('Ann');
    expect([f.totalHours, f.projects, f.available, f.short]).toEqual([75, 1, 1, []]);
  });

  it('splits across months by working day and between owners', () => {
    // 30 Jan (Fri) to 2 Feb (Mon): two working days, one in each month, two owners.
    const f = forecast(
      [
        board(COLS, {
          a: {
            o: { ids: ['ann', 'bob'] },
            t: { from: day(2026, 1, 30), to: day(2026, 2, 2) },
            e: 40,
          },
        }),
      ],
      opts,
    );
    expect(f.months).toEqual(['2026-01', '2026-02']);
    expect(f.buckets.map((b) => [b.label, Object.fromEntries(b.byMonth)])).toEqual([
      ['ann', { '2026-01': 10, '2026-02': 10 }],
      ['bob', { '2026-01': 10, '2026-02': 10 }],
    ]);
  });

  it('skips done, unestimated, undated and deleted items; reversed dates are swapped', () => {
    const cells = {
      done: { s: { id: 1 }, t: { from: day(2026, 3, 2), to: day(2026, 3, 2) }, e: 10 },
      none: { t: { from: day(2026, 3, 2), to: day(2026, 3, 2) }, e: 0 },
      undated: { e: 5 },
      back: { t: { from: day(2026, 3, 3), to: day(2026, 3, 2) }, e: 4 },
    };
    const f = forecast([board(COLS, cells, [], [item('gone', { deleted_at: 1 })])], opts);
    expect(f.totalHours).toBe(4);
    expect(f.buckets.map((b) => [b.label, b.byMonth.get('2026-03')])).toEqual([['Unassigned', 4]]);
    expect(forecast([board(COLS, cells)], { ...opts, remainingOnly: false }).totalHours).toBe(14);
  });

  it('groups by team tags, else by owner role, and counts team members as available', () => {
    const cols = [...COLS, col('tm', 'tags', 'Team')];
    const people = [
      person('ann', 'Ann', 'Design'),
      person('bob', 'Bob'),
      person('cy', 'Cy', 'Design'),
    ];
    const t = { from: day(2026, 3, 2), to: day(2026, 3, 2) };
    const b = board(
      cols,
      {
        a: { o: { ids: ['ann', 'bob'] }, tm: { tags: ['Build'] }, t, e: 400 },
        c: { o: { ids: ['cy'] }, t, e: 10 },
        d: { o: { ids: ['bob'] }, t, e: 5 },
        u: { t, e: 1 },
      },
      people,
    );
    expect(defaultByTeam(b.bundle)).toBe(true);
    const f = forecast([b], { ...opts, byTeam: true });
    expect(f.buckets.map((x) => [x.label, x.hours, x.available])).toEqual([
      ['Build', 400, 2],
      ['Design', 10, 1],
      ['Unassigned', 6, 1],
    ]);
    expect(f.short).toEqual(['2026-03']); // 400h in March is 2.4 FTE against two people
    expect(f.peak).toBe('2026-03');
  });

  it('has no estimate column on a board without one', () => {
    const f = forecast([board([STATUS], { a: {} })], opts);
    expect([f.hasEstimate, f.months]).toEqual([false, []]);
  });
});

describe('Copy as CSV', () => {
  it('quotes every field and defuses formulas', () => {
    const table: [string | number, string][] = [
      ['Design', '"Design"'],
      ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
      ['+1', '"\'+1"'],
      ['-2', '"\'-2"'],
      ['@SUM(A1)', '"\'@SUM(A1)"'],
      [1.5, '"1.5"'],
    ];
    for (const [v, want] of table) expect(csvField(v)).toBe(want);
  });

  it('writes the header, a row per bucket and the people needed', () => {
    const f = forecast(
      [
        board(
          COLS,
          { a: { o: { ids: ['ann'] }, t: { from: day(2026, 3, 2), to: day(2026, 3, 13) }, e: 75 } },
          [person('ann', '=Ann')],
        ),
      ],
      opts,
    );
    expect(forecastCsv(f, false).split('\n')).toEqual([
      '"Person","Available","Mar 2026"',
      '"\'=Ann","1","0.45"',
      '"People needed","1","0.45"',
    ]);
  });
});

describe('month labels', () => {
  // A two-digit year after the month reads as a day of that month.
  it.each([
    ['2027-01', 'Jan 2027'],
    ['2026-12', 'Dec 2026'],
    ['2031-05', 'May 2031'],
  ])('%s reads %s', (key, label) => {
    expect(monthLabel(key)).toBe(label);
  });
});
