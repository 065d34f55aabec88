import { describe, expect, it } from 'vitest';
import { boardRecord, emptyBundle } from '../../../board/testing/fakeApi';
import { testColumn, testItem } from '../../../board/testing/records';
import { projectStats, summarise } from '../stats';
import type { CardContext } from './extra';
import { upcomingMilestones } from './insightCards';
import { monthCells } from './personalCards';
import { greetingFor } from './summaryCards';

const at = (d: string) => Date.parse(`${d}T00:00:00Z`);
const NOW = at('2026-03-11') + 43_200_000;

describe('the calendar month', () => {
  it.each([
    // 1 March 2026 is a Sunday: six blanks before it.
    [2026, 2, 6, 31],
    // 1 June 2026 is a Monday: none.
    [2026, 5, 0, 30],
    [2024, 1, 3, 29],
  ])('%i-%i starts after %i blanks and has %i days', (y, m, blanks, days) => {
    const cells = monthCells(y, m);
    expect(cells.slice(0, blanks).every((c) => c === null)).toBe(true);
    expect(cells[blanks]).toBe(new Date(y, m, 1).getTime());
    expect(cells.length - blanks).toBe(days);
  });
});

describe('the greeting', () => {
  it.each([
    ['06:00', 'Good morning'],
    ['11:59', 'Good morning'],
    ['12:00', 'Good afternoon'],
    ['17:59', 'Good afternoon'],
    ['18:00', 'Good evening'],
  ])('at %s says %s', (time, text) => {
    expect(greetingFor(Date.parse(`2026-03-11T${time}:00Z`))).toBe(text);
  });
});

describe('upcoming milestones', () => {
  const ctx = (names: Record<string, string>): CardContext => {
    const items = Object.keys(names).map((id) => testItem(id, { name: names[id] }));
    const due: Record<string, number> = {
      a: at('2026-03-20'),
      b: at('2026-03-12'),
      c: at('2026-03-01'),
      d: at('2026-03-15'),
    };
    const p = projectStats(
      {
        ...emptyBundle(boardRecord('p')),
        columns: [testColumn('d', 'date', 'Due')],
        items,
        cells: items.map((it) => ({ item_id: it.id, column_id: 'd', value: due[it.id] })),
      },
      { mode: 'unset' },
      NOW,
    );
    return {
      mode: 'home',
      scope: '__all',
      allProjects: [p],
      summary: summarise([p], new Map(), new Map(), NOW),
      raid: new Map(),
      now: NOW,
      myWork: [],
    };
  };

  it('takes the items named like milestones, soonest first, never past ones', () => {
    const list = upcomingMilestones(
      ctx({ a: 'Client sign-off', b: 'Pour slab', c: 'Kick-off', d: 'Go-live' }),
    );
    expect(list.map((r) => r.item.id)).toEqual(['d', 'a']);
  });

  it('falls back to the soonest upcoming items when none are named so', () => {
    const list = upcomingMilestones(ctx({ a: 'Paint', b: 'Pour slab', c: 'Dig', d: 'Roof' }));
    expect(list.map((r) => r.item.id)).toEqual(['b', 'd', 'a']);
  });
});
