import { describe, expect, it } from 'vitest';
import { DAY_MS } from '../../board/types';
import { CURRENT, admits, compare, counts, driftText, finishText, planOf } from './compare';

const D = (n: number) => Date.UTC(2026, 2, 1) + n * DAY_MS;

// One variance answer: an item that slipped 4 days and changed status, one on plan, one added
// and one removed since the baseline, and one whose end is missing in the baseline.
const answer = {
  baseline_id: 'b1',
  rows: [
    {
      item_id: 'slip',
      state: 'late',
      name: 'Design',
      renamed: 'Draft',
      baseline_start: D(0),
      baseline_end: D(9),
      current_start: D(0),
      current_end: D(13),
      status_from: 'Working on it',
      status_to: 'Stuck',
    },
    {
      item_id: 'same',
      state: 'on_track',
      name: 'Build',
      renamed: null,
      baseline_start: D(2),
      baseline_end: D(5),
      current_start: D(2),
      current_end: D(5),
      status_from: '',
      status_to: 'Done',
    },
    {
      item_id: 'gone',
      state: 'removed',
      name: 'Old',
      baseline_start: D(1),
      baseline_end: D(2),
      current_start: null,
      current_end: null,
    },
    {
      item_id: 'new',
      state: 'added',
      name: 'Fresh',
      baseline_start: null,
      baseline_end: null,
      current_start: D(3),
      current_end: D(20),
    },
    {
      item_id: 'open',
      state: 'on_track',
      name: 'Open',
      baseline_start: D(1),
      baseline_end: null,
      current_start: D(1),
      current_end: D(4),
      status_from: '',
      status_to: '',
    },
  ],
};

describe('plans from variance answers', () => {
  it('reads the current plan and a baseline plan from one answer', () => {
    const cache = new Map([['b1', answer]]);
    const cur = planOf(CURRENT, cache)!;
    const base = planOf('b1', cache)!;
    expect([...cur.keys()]).toEqual(['slip', 'same', 'new', 'open']);
    expect([...base.keys()]).toEqual(['slip', 'same', 'gone', 'open']);
    expect(base.get('slip')).toMatchObject({ name: 'Draft', end: D(9), status: 'Working on it' });
    expect(cur.get('slip')).toMatchObject({ name: 'Design', end: D(13), status: 'Stuck' });
  });

  it('has no plan until its answer is cached', () => {
    expect(planOf(CURRENT, new Map())).toBeNull();
    expect(planOf('b2', new Map([['b1', answer]]))).toBeNull();
    expect(planOf('', new Map([['b1', answer]]))).toBeNull();
  });
});

describe('comparing two plans', () => {
  const cache = new Map([['b1', answer]]);
  const cmp = compare(planOf('b1', cache)!, planOf(CURRENT, cache)!);
  const row = (id: string) => cmp.rows.find((r) => r.id === id)!;

  it('matches rows by item and marks drift, status, added and removed', () => {
    const table: [string, number | null, boolean, string][] = [
      ['slip', 4, true, '+4d late'],
      ['same', 0, false, 'on plan'], // an empty status on one side is no change
      ['gone', null, false, 'removed'],
      ['new', null, false, 'added'],
      ['open', null, false, '—'], // no end in the baseline: no drift
    ];
    for (const [id, drift, changed, text] of table) {
      expect([row(id).drift, row(id).statusChanged, driftText(row(id))], id).toEqual([
        drift,
        changed,
        text,
      ]);
    }
    expect(cmp.rows.map((r) => r.id)).toEqual(['slip', 'same', 'gone', 'open', 'new']);
  });

  it('counts the filters and the finish moved over the whole comparison', () => {
    expect(counts(cmp.rows)).toEqual({
      all: 5,
      late: 1,
      early: 0,
      changed: 3,
      onPlan: 1,
      statusChanged: 1,
    });
    expect(cmp.finishMoved).toBe(11); // latest end D(20) against D(9)
    expect(cmp.t0).toBe(D(0));
    expect(cmp.span).toBe(D(20) - D(0));
    expect(cmp.rows.filter((r) => admits('changed', r)).map((r) => r.id)).toEqual([
      'slip',
      'gone',
      'new',
    ]);
  });

  it('rounds drift to the nearest day, a half toward the later date', () => {
    const plan = (end: number) => new Map([['x', { start: null, end, status: '', name: 'x' }]]);
    const table: [number, number][] = [
      [36 * 3_600_000, 2],
      [-36 * 3_600_000, -1],
      [11 * 3_600_000, 0],
      [-3 * DAY_MS, -3],
    ];
    for (const [moved, want] of table)
      expect(compare(plan(D(5)), plan(D(5) + moved)).rows[0].drift, String(moved)).toBe(want);
  });

  it('shows a baseline against itself as on plan', () => {
    const base = planOf('b1', cache)!;
    const self = compare(base, base);
    expect(self.finishMoved).toBe(0);
    expect(finishText(self.finishMoved)).toBe('On plan');
    expect(self.rows.every((r) => r.drift === null || r.drift === 0)).toBe(true);
    expect(finishText(-2)).toBe('−2 days');
  });
});
