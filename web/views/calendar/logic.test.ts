import { afterEach, describe, expect, it } from 'vitest';
import {
  dayKey,
  dueOf,
  itemsByDay,
  monthGrid,
  moveTo,
  parseFields,
  step,
  title,
  toggleField,
} from './logic';

const local = (y: number, m: number, d: number) => new Date(y, m - 1, d);
const t = (y: number, m: number, d: number) => local(y, m, d).getTime();

describe('the day an item is shown on', () => {
  it.each([
    ['the date wins over the timeline', { date: t(2030, 3, 3) }, { to: t(2030, 3, 5) }, '2030-3-3'],
    [
      'the timeline end without a date',
      null,
      { from: t(2030, 3, 1), to: t(2030, 3, 5) },
      '2030-3-5',
    ],
    ['an empty date falls back to the timeline', { date: null }, { to: t(2030, 3, 5) }, '2030-3-5'],
    ['a timeline without an end: no day', null, { from: t(2030, 3, 1) }, null],
    ['nothing', 'soon', null, null],
  ])('%s', (_n, date, tl, key) => {
    const due = dueOf(date, tl);
    expect(due === null ? null : dayKey(due)).toBe(key);
  });

  it('groups items by day, once each', () => {
    const due: Record<string, number | null> = { a: t(2030, 3, 3), b: t(2030, 3, 3), c: null };
    const m = itemsByDay(['a', 'b', 'c'], (id) => due[id]);
    expect([...m.entries()]).toEqual([['2030-3-3', ['a', 'b']]]);
  });
});

describe('month grid, steps and titles', () => {
  it.each([
    // 1 July 2030 is a Monday: no leading days; February 2027 starts on a Monday: four rows.
    [local(2030, 7, 15), '2030-7-1', 35],
    [local(2027, 2, 10), '2027-2-1', 28],
    // 1 March 2030 is a Friday: four leading days from Monday 25 February.
    [local(2030, 3, 20), '2030-2-25', 35],
  ])('%s', (cursor, first, cells) => {
    const g = monthGrid(cursor);
    expect(dayKey(g[0])).toBe(first);
    expect(g.length).toBe(cells);
    expect(g[0].getDay()).toBe(1);
  });

  it('steps a day, a week, or to the 1st of a month', () => {
    expect(dayKey(step(local(2030, 1, 31), 'month', 1))).toBe('2030-2-1');
    expect(dayKey(step(local(2030, 3, 31), 'month', -1))).toBe('2030-2-1');
    expect(dayKey(step(local(2030, 2, 26), 'week', 1))).toBe('2030-3-5');
    expect(dayKey(step(local(2030, 3, 1), 'day', -1))).toBe('2030-2-28');
  });

  it('titles each mode', () => {
    const c = local(2030, 3, 6); // a Wednesday
    expect(title(c, 'day')).toBe('Wednesday 6 March 2030');
    expect(title(c, 'week')).toBe('4 Mar – 10 Mar 2030');
    expect(title(c, 'month')).toBe('March 2030 · due dates');
  });
});

describe('label fields', () => {
  it.each([
    [null, []],
    ['not json', []],
    ['{"a":1}', []],
    ['["c1", 2, null, "c2"]', ['c1', 'c2']],
  ])('%s', (raw, fields) => {
    expect(parseFields(raw)).toEqual(fields);
  });

  it('ticks and unticks in order of choice', () => {
    expect(toggleField(toggleField(['b'], 'a'), 'b')).toEqual(['a']);
  });
});

describe('moving an item to another day', () => {
  const saved = process.env.TZ;
  afterEach(() => {
    process.env.TZ = saved;
  });

  it('writes the date when it is shown by its date, keeping other keys', () => {
    expect(
      moveTo({ date: t(2030, 3, 3), note: 1 }, { to: t(2030, 3, 9) }, local(2030, 3, 7)),
    ).toEqual({
      kind: 'date',
      value: { date: t(2030, 3, 7), note: 1 },
    });
    expect(moveTo({ date: t(2030, 3, 3) }, null, local(2030, 3, 3))).toBeNull();
  });

  it('shifts the timeline by local days so that it ends on the day, across a clock change', () => {
    process.env.TZ = 'Europe/London';
    const tl = { from: t(2025, 3, 27), to: t(2025, 3, 28), critical: true };
    expect(moveTo(null, tl, local(2025, 3, 31))).toEqual({
      kind: 'timeline',
      value: { from: t(2025, 3, 30), to: t(2025, 3, 31), critical: true },
    });
    expect(moveTo(null, { from: t(2025, 3, 1) }, local(2025, 3, 31))).toBeNull();
  });
});
