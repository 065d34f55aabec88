import { describe, expect, it } from 'vitest';
import type { TrackingSource } from '../../board/completion';
import type { Column, Group, Item, Person } from '../../board/types';
import { barWidth, computeFigures, type FigureInput } from './figures';

const NOW = Date.UTC(2026, 6, 11, 12, 0, 0);
const DAY = 86_400_000;

const col = (id: string, type: string, settings: Record<string, unknown> | null = null): Column =>
  ({ id, board_id: 'b', title: id, type, settings, pos: 0, width: 100, hidden: 0 }) as Column;
const item = (id: string, group = 'g1'): Item =>
  ({ id, board_id: 'b', group_id: group, parent_id: null, name: id, pos: 0 }) as Item;

const status = col('st', 'status', {
  labels: [
    { id: 0, text: 'Working', color: '#aaa' },
    { id: 1, text: 'Signed-off', color: '#0a0' },
    { id: 2, text: 'Stuck', color: '#a00' },
  ],
});
const prio = col('pr', 'priority', {
  labels: [
    { id: 0, text: 'High', color: '#f00' },
    { id: 1, text: 'Low', color: '#00f' },
  ],
});
const date = col('dt', 'date');
const timeline = col('tl', 'timeline');
const people = col('pp', 'people');
const groups: Group[] = [
  { id: 'g2', board_id: 'b', title: 'Later', color: '#222', pos: 2, collapsed: 0 },
  { id: 'g1', board_id: 'b', title: 'Now', color: '#111', pos: 1, collapsed: 0 },
];
const persons = [{ id: 'p1', name: 'Ada', color: '#123' }] as Person[];

function figures(
  cells: Record<string, Record<string, unknown>>,
  over: Partial<FigureInput> = {},
  items = Object.keys(cells).map((id) => item(id)),
) {
  return computeFigures({
    items,
    columns: [status, prio, date, timeline, people],
    groups,
    people: persons,
    cell: (i, c) => cells[i]?.[c] ?? null,
    source: null,
    now: NOW,
    ...over,
  });
}

describe('preview figures', () => {
  it('counts done, overdue, upcoming, finish and blocked from the first columns of each kind', () => {
    const f = figures({
      a: { st: { id: 1 }, dt: { date: NOW - DAY } }, // done: never overdue
      b: { st: { id: 0 }, dt: { date: NOW - 60_000 } }, // a minute late
      c: { st: { id: 2 }, dt: { date: NOW + 7 * DAY } }, // due at the very end of the week
      d: { st: '0', dt: { date: 0 }, tl: { from: NOW, to: NOW + 2 * DAY } }, // date 0: timeline
      e: { st: { text: 'Waiting on client' } },
    });
    expect([f.total, f.done, f.completion]).toEqual([5, 1, 20]);
    expect(f.overdue).toBe(1);
    expect(f.upcoming.map((u) => u.item.id)).toEqual(['d', 'c']);
    expect(f.finishDays).toBe(7);
    expect(f.blocked.map((i) => i.id)).toEqual(['c', 'e']);
  });

  it.each([
    ['Undone', 1],
    ['Delivered', 1],
    ['In review', null],
  ])('a status label %j counts as done: %s', (text, done) => {
    const st = col('st', 'status', {
      labels: [
        { id: 0, text: 'Working' },
        { id: 1, text },
      ],
    });
    const f = figures({ a: { st: { id: 1 } } }, { columns: [st] });
    expect(f.done).toBe(done ?? 0);
  });

  it('takes the configured percentage when the board names a source', () => {
    const source: TrackingSource = { kind: 'status', column: prio, doneId: 1 };
    const f = figures({ a: { pr: { id: 1 } }, b: { pr: { id: 0 } }, c: {} }, { source });
    expect([f.done, f.completion]).toEqual([1, 33]);
  });

  it('with no items: completion 0, no finish and every list empty', () => {
    const f = figures({});
    expect([f.total, f.done, f.completion, f.finishDays]).toEqual([0, 0, 0, null]);
    expect(f.sections.map((s) => [s.text, s.count])).toEqual([
      ['Now', 0],
      ['Later', 0],
    ]);
    expect(f.battery).toEqual([]);
  });

  it('splits open items by priority and person, largest first, unknown people under their id', () => {
    const f = figures({
      a: { pr: { id: 1 }, pp: { ids: ['p1', 'ghost'] } },
      b: { pr: { id: 1 }, pp: ['p1'] },
      c: { pr: { id: 0 }, pp: { ids: ['p1'] } },
      d: { pr: { id: 0 }, st: { id: 1 }, pp: { ids: ['p1'] } }, // done: left out
    });
    expect(f.priority?.map((b) => [b.text, b.count, b.color])).toEqual([
      ['Low', 2, '#00f'],
      ['High', 1, '#f00'],
    ]);
    expect(f.workload.map((b) => [b.text, b.count])).toEqual([
      ['Ada', 3],
      ['ghost', 1],
    ]);
    expect(figures({}, { columns: [status] }).priority).toBeNull();
  });

  it('gives each status in use a battery segment with its share of all items', () => {
    const cells: Record<string, Record<string, unknown>> = {};
    for (let i = 0; i < 10; i++) cells['i' + i] = { st: { id: i === 0 ? 2 : 0 } };
    const f = figures(cells);
    expect(f.battery.map((s) => [s.text, s.count, s.pct])).toEqual([
      ['Working', 9, 90],
      ['Stuck', 1, 10],
    ]);
  });
});

describe('barWidth', () => {
  it.each([
    [5, 10, 50],
    [10, 10, 100],
    [0, 10, 2],
    [1, 1000, 2],
  ])('%i of %i is %i %%', (count, largest, width) => {
    expect(barWidth(count, largest)).toBe(width);
  });
});
