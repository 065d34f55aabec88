import { describe, expect, it } from 'vitest';
import type { Dependency, Item } from '../../board/types';
import {
  computedCritical,
  isNotStarted,
  planAutoSchedule,
  planQuestion,
  shownFinish,
} from './autoPlan';

const DAY = 86_400_000;
const item = (id: string, deleted = false): Item => ({
  id,
  board_id: 'b',
  group_id: 'g',
  parent_id: null,
  name: `Task ${id}`,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: deleted ? 1 : null,
});
const dep = (pred: string, succ: string): Dependency => ({
  id: `${pred}${succ}`,
  pred_id: pred,
  succ_id: succ,
  type: 'FS',
  lag: 0,
});
const task = (id: string, start: number, end: number, critical = false) => ({
  id,
  start: start * DAY,
  end: end * DAY,
  slack_days: 0,
  critical,
});

describe('planAutoSchedule', () => {
  // a -> b linked; c unlinked; d pinned and linked; e recycled.
  const items = ['a', 'b', 'c', 'd', 'e'].map((id) => item(id, id === 'e'));
  const deps = [dep('a', 'b'), dep('a', 'd'), dep('e', 'b')];
  const cells: Record<string, unknown> = {
    a: { from: 10 * DAY, to: 12 * DAY, critical: true, milestone: true },
    b: { from: 20 * DAY, to: 21 * DAY },
    c: { from: 40 * DAY, to: 45 * DAY },
    d: { from: 30 * DAY, to: 31 * DAY, pinned: true },
  };
  const schedule = {
    tasks: [
      task('a', 10, 12),
      task('b', 3, 4),
      task('c', 1, 2),
      task('d', 13, 14),
      task('e', 0, 0),
    ],
  };
  const plan = (today: number, notStarted: (id: string) => boolean = () => true) =>
    planAutoSchedule({
      schedule,
      items,
      deps,
      timeline: (id) => cells[id] ?? null,
      notStarted,
      today: today * DAY,
    });

  it('moves only linked, unpinned items whose dates differ, keeping their other keys', () => {
    const p = plan(0);
    expect(p.moves.map((m) => m.id)).toEqual(['b']);
    expect(p.moves[0].before).toEqual(cells.b);
    expect(p.moves[0].after).toEqual({ from: 3 * DAY, to: 4 * DAY, critical: false, slack: 0 });
  });

  it('gives the finish of every dated item after the moves', () => {
    // c (unlinked) stays at day 45 even though the schedule computed it earlier.
    expect(plan(0).finish).toBe(45 * DAY);
  });

  it.each([
    ['moved before today and not started', 5, () => true, ['Task b']],
    ['moved before today but started', 5, () => false, []],
    ['moved on or after today', 3, () => true, []],
  ])('names early items: %s', (_, today, notStarted, names) => {
    expect(plan(today, notStarted).early).toEqual(names);
  });
});

describe('planQuestion', () => {
  it('asks nothing when nothing moves', () => {
    expect(planQuestion({ moves: [], finish: null, early: [] })).toBeNull();
  });

  it('counts, gives the finish and names the early items', () => {
    const q = planQuestion({
      moves: [
        { id: 'a', name: 'A', before: null, after: {} },
        { id: 'b', name: 'B', before: null, after: {} },
      ],
      finish: new Date(2027, 2, 12).getTime(),
      early: ['Design review'],
    });
    expect(q?.body).toContain('2 items will get new dates');
    expect(q?.body).toContain('finish on 12/03/2027');
    expect(q?.body).toContain('Not started but placed before today: Design review.');
    expect(q?.body).toContain('undo');
  });
});

describe('status and finish helpers', () => {
  it.each([
    ['', null, true],
    ['Not Started', 0, true],
    ['To do', null, true],
    ['Working on it', null, false],
    ['Done', null, false],
    ['Not Started', 20, false],
  ])('"%s" with progress %s is not started: %s', (status, progress, want) => {
    expect(isNotStarted(status, progress)).toBe(want);
  });

  it('reads the computed critical path and the latest shown end', () => {
    expect([...computedCritical({ tasks: [task('a', 0, 1, true), task('b', 0, 1)] })]).toEqual([
      'a',
    ]);
    expect(computedCritical(null).size).toBe(0);
    expect(shownFinish([{ tl: { to: 5 } }, { tl: { to: 9 } }, { tl: { to: 2 } }])).toBe(9);
    expect(shownFinish([])).toBeNull();
  });
});
