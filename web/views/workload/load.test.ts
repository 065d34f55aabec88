import { describe, expect, it } from 'vitest';
import type { Person } from '../../board/types';
import {
  avatarText,
  dayNumber,
  dayShort,
  dayText,
  doubleBookings,
  overAllocation,
  hoursColumn,
  personCards,
  safeImage,
  workloadTasks,
  type Task,
} from './load';
import { testColumn, testItem } from '../../board/testing/records';

const col = testColumn;
const item = testItem;
const person = (id: string, capacity = 40): Person => ({
  id,
  name: id.toUpperCase(),
  email: '',
  avatar: '',
  color: '#123456',
  tz: 'UTC',
  capacity_hours: capacity,
});
const d = (iso: string) => dayNumber(iso)!;
// Monday 2 March 2026 and the days after it.
const MON = d('2026-03-02');

describe('day numbers', () => {
  const table: [unknown, string | null][] = [
    ['2026-03-02', '2026-03-02'],
    ['2026-3-2T10:00', '2026-03-02'],
    [Date.UTC(2026, 2, 2, 13), '2026-03-02'],
    [Date.UTC(2026, 2, 2) / 1000, '2026-03-02'], // seconds
    [String(Date.UTC(2026, 2, 2)), '2026-03-02'],
    ['2026-13-01', null],
    ['2026-02-32', null],
    ['soon', null],
    [1e20, null],
    [null, null],
  ];
  for (const [v, want] of table)
    it(String(v), () => {
      const n = dayNumber(v);
      expect(n === null ? null : dayText(n)).toBe(want);
    });
  it('prints a short day', () => expect(dayShort(MON)).toBe('2 Mar'));
});

describe('person cards', () => {
  const cols = [
    col('o', 'people', 'Owner'),
    col('t', 'timeline', 'Timeline'),
    col('money', 'number', 'Budget'),
    col('h', 'number', 'Est. Hours'),
  ];
  const at = (day: number) => day * 86_400_000;
  // MON is the week shown; "two" runs Wednesday to the next Wednesday (6 working days).
  const cells: Record<string, Record<string, unknown>> = {
    a: { o: { ids: ['ann'] }, h: 30, money: 25000, t: { from: at(MON), to: at(MON + 2) } },
    b: { o: { ids: ['ann', 'bob'] }, h: 20, t: { from: at(MON + 4), to: at(MON + 4) } },
    two: { o: { ids: ['bob'] }, h: 12, t: { from: at(MON + 2), to: at(MON + 9) } },
    later: { o: { ids: ['ann'] }, h: 50, t: { from: at(MON + 7), to: at(MON + 9) } },
    undated: { o: { ids: ['ann'] }, h: 40 },
    done: { o: { ids: ['ann'] }, h: 40, t: { from: at(MON), to: at(MON) } },
    gone: { o: { ids: ['bob'] }, h: 99, t: { from: at(MON), to: at(MON) } },
  };
  const cell = (i: string, c: string) => cells[i]?.[c] ?? null;
  const items = ['a', 'b', 'two', 'later', 'undated', 'done', 'gone'].map((id) =>
    item(id, id === 'gone' ? { deleted_at: 5 } : {}),
  );
  const week = { monday: MON, done: (id: string) => id === 'done' };

  it('counts only the hours of open items dated in the week shown, never money', () => {
    const cards = personCards([person('bob'), person('ann')], items, cols, cell, week);
    expect(cards.map((c) => [c.person.id, c.hours, c.pct])).toEqual([
      ['ann', 50, 125],
      ['bob', 26, 65],
    ]);
    // Open items are listed whatever their dates; done and recycled ones are not.
    expect(cards[0].items.map((i) => i.id)).toEqual(['a', 'b', 'later', 'undated']);
  });

  it.each([
    ['no hours column: 8 per item in the week', [cols[0], cols[1], cols[2]], 16],
    ['an hours column', cols, 50],
  ])('%s', (_, columns, hours) => {
    expect(personCards([person('ann')], items, columns, cell, week)[0].hours).toBe(hours);
  });
});

describe('scheduling checks', () => {
  const task = (id: string, start: number, end: number, hours = 8, who = ['ann']): Task => ({
    id,
    name: id,
    start,
    end,
    assignees: who,
    hours,
  });

  it('finds overlaps that touch and sorts them longest first', () => {
    const got = doubleBookings(
      ['ann'],
      [
        task('x', MON, MON + 2),
        task('y', MON + 2, MON + 4),
        task('z', MON, MON + 4),
        task('w', MON + 9, MON + 9),
      ],
    );
    expect(got.top.map((o) => [o.a.id, o.b.id, o.days])).toEqual([
      ['x', 'z', 3],
      ['z', 'y', 3],
      ['x', 'y', 1],
    ]);
    expect([got.total, got.people]).toEqual([3, 1]);
    expect(dayText(got.top[2].from)).toBe('2026-03-04');
  });

  it('counts every overlap but keeps only the longest', () => {
    const many = Array.from({ length: 12 }, (_, i) => task(`t${i}`, MON, MON + i));
    const got = doubleBookings(['ann', 'bob'], many, 3);
    expect(got.total).toBe(66);
    expect(got.people).toBe(1);
    expect(got.top.map((o) => o.days)).toEqual([11, 10, 10]);
  });

  it('flags weeks beyond capacity', () => {
    const table: [string, Task[], number, [number, number][]][] = [
      ['60h in one week', [task('a', MON, MON + 4, 60)], 40, [[60, 20]]],
      ['60h over two weeks', [task('a', MON, MON + 11, 60)], 40, []],
      [
        'two tasks in one week',
        [task('a', MON, MON, 30), task('b', MON + 1, MON + 1, 11)],
        40,
        [[41, 1]],
      ],
      ['exactly at capacity', [task('a', MON, MON + 4, 40)], 40, []],
      ['end before start: start day only', [task('a', MON + 2, MON, 45)], 40, [[45, 5]]],
      ['weekend only task keeps its day', [task('a', MON + 5, MON + 6, 50)], 40, [[50, 10]]],
      ['zero and bad hours add nothing', [task('a', MON, MON, 0), task('b', MON, MON, NaN)], 1, []],
      ['capacity below one counts as one', [task('a', MON, MON, 2)], 0.1, [[2, 1]]],
    ];
    for (const [name, tasks, cap, want] of table) {
      const { weeks } = overAllocation(tasks, [person('ann', cap)]);
      expect(
        weeks.map((w) => [w.hours, w.overBy]),
        name,
      ).toEqual(want);
    }
  });

  it('names the week, its tasks and the peak day', () => {
    const { weeks, peak } = overAllocation(
      [task('a', MON, MON + 4, 50), task('b', MON + 2, MON + 2, 6, ['ann', 'ghost'])],
      [person('ann')],
    );
    expect(
      weeks.map((w) => [w.personName, dayText(w.weekStart), dayText(w.weekEnd), w.taskIds]),
    ).toEqual([['ANN', '2026-03-02', '2026-03-08', ['a', 'b']]]);
    expect(peak).toBe(16);
  });

  it('builds tasks from items with an assignee and a timeline start', () => {
    const cols = [col('o', 'people', 'Owner'), col('t', 'timeline', 'Timeline')];
    const cells: Record<string, Record<string, unknown>> = {
      a: { o: { ids: ['ann'] }, t: { from: Date.UTC(2026, 2, 2), to: Date.UTC(2026, 2, 4) } },
      b: { o: { ids: ['ann'] } },
      c: { t: { from: Date.UTC(2026, 2, 2) } },
      e: { o: [{ id: 'bob' }], t: [Date.UTC(2026, 2, 3)] },
    };
    const got = workloadTasks(
      ['a', 'b', 'c', 'e'].map((id) => item(id)),
      cols,
      (i, c) => cells[i]?.[c] ?? null,
    );
    expect(got.map((t) => [t.id, dayText(t.start), dayText(t.end), t.assignees, t.hours])).toEqual([
      ['a', '2026-03-02', '2026-03-04', ['ann'], 8],
      ['e', '2026-03-03', '2026-03-03', ['bob'], 8],
    ]);
  });
});

describe('avatars', () => {
  const table: [string, string | null][] = [
    ['data:image/png;base64,AAA', 'data:image/png;base64,AAA'],
    ['blob:https://x/1', 'blob:https://x/1'],
    ['https://example.test/a.png', 'https://example.test/a.png'],
    ['http://example.test/a.png', null],
    ['javascript:alert(1)', null],
    ['data:text/html,<b>', null],
    ['file:///etc/passwd', null],
  ];
  for (const [src, want] of table) it(src, () => expect(safeImage(src)).toBe(want));
  it('uses short avatar text, else initials', () => {
    expect(avatarText({ name: 'Ann Lee', avatar: 'AL' })).toBe('AL');
    expect(avatarText({ name: 'Ann Marie Lee', avatar: 'http://x/y.png' })).toBe('AM');
  });
});

describe('hours column', () => {
  const num = (id: string, title: string, settings: Record<string, unknown> = {}) => ({
    ...col(id, 'number', title),
    settings,
  });
  it.each([
    ['the hours column past a budget', [num('b', 'Budget'), num('h', 'Est. Hours')], 'h'],
    ['no column named for hours', [num('b', 'Budget'), num('n', 'Score')], undefined],
    ['an estimate held in money', [num('c', 'Estimated cost')], undefined],
    ['a pound unit', [num('e', 'Effort', { unit: '£' })], undefined],
    ['effort', [num('e', 'Effort')], 'e'],
  ])('%s', (_, columns, want) => {
    expect(hoursColumn(columns)?.id).toBe(want);
  });
});
