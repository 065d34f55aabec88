import { describe, expect, it } from 'vitest';
import { DAY_MS } from '../../board/types';
import { healthOf, progressOfStatus, reportFigures, shortDate, spanOf, tableDate } from './figures';
import { NOW, day, fixtureBundle } from './testing';

describe('progress from the status text', () => {
  it.each([
    ['Done', 100],
    ['Closed - won', 100],
    ['COMPLETED', 100],
    ['In review', 50],
    ['Working on it', 50],
    ['Started', 50],
    ['Not started', 0],
    ['Not yet started', 0],
    ['Stuck', 0],
    ['', 0],
  ])('%s counts as %i', (text, want) => {
    expect(progressOfStatus(text)).toBe(want);
  });
});

describe('a task span from its timeline cell', () => {
  it.each([
    ['milliseconds', { from: day(1), to: day(5) }, { start: day(1), end: day(5) }],
    ['start and end keys', { start: day(2), end: day(3) }, { start: day(2), end: day(3) }],
    [
      'seconds',
      { from: 1_700_000_000, to: 1_700_086_400 },
      { start: 1_700_000_000_000, end: 1_700_086_400_000 },
    ],
    ['date text', { from: '2026-03-01', to: '2026-03-04' }, { start: day(1), end: day(4) }],
    ['reversed', { from: day(9), to: day(2) }, { start: day(2), end: day(9) }],
    ['start only', { from: day(7) }, { start: day(7), end: day(7) }],
    ['empty cell', {}, null],
    ['not an object', 'soon', null],
    ['unreadable text', { from: 'whenever' }, null],
  ])('%s', (_name, cell, want) => {
    expect(spanOf(cell)).toEqual(want);
  });
});

describe('health from the overdue count', () => {
  it.each([
    [0, 20, 'On track'],
    [2, 20, 'At risk'],
    [3, 20, 'Off track'],
    [1, 5, 'At risk'],
    [2, 5, 'Off track'],
    [1, 1, 'At risk'],
  ])('%i overdue of %i is %s', (overdue, tasks, want) => {
    expect(healthOf(overdue, tasks)).toBe(want);
  });
});

describe('report figures', () => {
  const bundle = fixtureBundle([
    ['build-b', 'g2', 2, 0, day(10), day(20)],
    ['build-a', 'g2', 1, 1, day(1), day(3)],
    ['plan-a', 'g1', 1, 3, day(4), day(12)],
    ['plan-b', 'g1', 2, 2, day(14), day(14)],
    ['plan-c', 'g1', 3, null],
  ]);
  bundle.items.push(
    { ...bundle.items[0]!, id: 'sub', parent_id: 'build-b', name: 'sub' },
    { ...bundle.items[0]!, id: 'gone', deleted_at: 1, name: 'gone' },
  );

  it('takes live top-level items group by group in position order', () => {
    const fig = reportFigures(bundle, NOW);
    expect(fig.tasks.map((t) => t.item.id)).toEqual([
      'plan-a',
      'plan-b',
      'plan-c',
      'build-a',
      'build-b',
    ]);
    expect(fig.tasks.map((t) => t.status)).toEqual([
      'In review',
      'Stuck',
      '',
      'Done',
      'Working on it',
    ]);
  });

  it('counts progress, the window, overdue tasks and milestones', () => {
    const fig = reportFigures(bundle, NOW);
    expect([fig.complete, fig.inProgress, fig.notStarted, fig.completePct]).toEqual([1, 2, 2, 20]);
    expect(fig.window).toEqual({ start: day(1), end: day(20) });
    // plan-a ended on the 12th in review; build-a is done; plan-b (the 14th) is stuck.
    expect(fig.overdue.map((t) => t.item.id)).toEqual(['plan-a', 'plan-b']);
    expect(fig.health).toBe('Off track');
    // No marked milestones: the one-day tasks stand in.
    expect(fig.milestones.map((t) => t.item.id)).toEqual(['plan-b']);
  });

  it('prefers milestones marked on the timeline cell', () => {
    const b = structuredClone(bundle);
    const cell = b.cells.find((c) => c.item_id === 'build-b' && c.column_id === 'tl');
    cell!.value = { from: day(10), to: day(20), milestone: true };
    expect(reportFigures(b, NOW).milestones.map((t) => t.item.id)).toEqual(['build-b']);
  });

  it('without status or timeline columns every task is not started and undated', () => {
    const b = fixtureBundle([['x', 'g1', 1, 1, day(1), day(2)]], { timeline: false });
    b.columns = b.columns.filter((c) => c.type !== 'status');
    const fig = reportFigures(b, NOW);
    expect([fig.complete, fig.inProgress, fig.notStarted]).toEqual([0, 0, 1]);
    expect(fig.window).toBeNull();
    expect(fig.overdue).toEqual([]);
    expect(fig.health).toBe('On track');
  });

  it('has no window when every task falls on one instant', () => {
    const b = fixtureBundle([['x', 'g1', 1, 0, day(3), day(3)]]);
    expect(reportFigures(b, NOW).window).toBeNull();
  });
});

describe('report dates', () => {
  it('writes tables as DD/MM/YYYY and the report date with a short month', () => {
    expect(tableDate(day(5))).toBe('05/03/2026');
    expect(shortDate(NOW)).toBe('15 Mar 2026');
    expect(shortDate(NOW + 300 * DAY_MS)).toBe('9 Jan 2027');
  });
});
