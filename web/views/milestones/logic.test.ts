import { describe, expect, it } from 'vitest';
import type { BoardBundle, Column, Item } from '../../board/types';
import { DAY, buildMilestones, counters, distanceText, matches, type Milestone } from './logic';
import { testItem } from '../../board/testing/records';

const col = (
  id: string,
  type: string,
  title = id,
  settings: Record<string, unknown> = {},
): Column => ({
  id,
  board_id: 'b',
  title,
  type,
  settings,
  pos: 0,
  width: 0,
  hidden: 0,
});
const item = (id: string, extra: Partial<Item> = {}): Item =>
  testItem(id, { group_id: 'g1', ...extra });

function bundle(cells: Record<string, Record<string, unknown>>, columns: Column[]): BoardBundle {
  return {
    board: {
      id: 'b',
      name: 'B',
      icon: '',
      color: '',
      kind: '',
      description: '',
      created_at: 0,
      updated_at: 0,
      archived: 0,
    },
    groups: [{ id: 'g1', board_id: 'b', title: 'Build', color: '#00C875', pos: 1, collapsed: 0 }],
    columns,
    items: Object.keys(cells).map((id) => item(id, id === 'gone' ? { deleted_at: 1 } : {})),
    cells: [],
    deps: [],
    people: [
      { id: 'p1', name: 'Ann Smith', email: '', avatar: '', color: '', tz: '', capacity_hours: 40 },
    ],
    automations: [],
  };
}

describe('milestone records', () => {
  const status = col('st', 'status', 'Status', {
    labels: [
      { id: 0, text: 'Working on it', color: '#FDAB3D' },
      { id: 1, text: 'COMPLETED', color: '#00C875' },
    ],
  });
  const columns = [
    col('tl', 'timeline'),
    status,
    col('pc', 'number', 'Progress %'),
    col('own', 'people'),
  ];
  const cells: Record<string, Record<string, unknown>> = {
    late: { tl: { milestone: true, from: 500, to: 900 }, st: { id: 0 }, own: { ids: ['p1'] } },
    onlyFrom: { tl: { milestone: true, from: 300 } },
    swapped: { tl: { milestone: true, start: '2030-03-09', end: '2030-03-01' } },
    undated: { tl: { milestone: true } },
    byLabel: { tl: { milestone: true, to: 100 }, st: { id: 1 } },
    byProgress: { tl: { milestone: true, to: 200 }, st: 'Waiting', pc: { value: 100 } },
    unmarked: { tl: { from: 1, to: 2 } },
    gone: { tl: { milestone: true, from: 1 } },
  };
  const list = buildMilestones(bundle(cells, columns), (i, c) => cells[i]?.[c] ?? null);
  const by = Object.fromEntries(list.map((m) => [m.id, m]));

  it('takes only live marked items, by due date with undated last', () => {
    expect(list.map((m) => m.id)).toEqual([
      'byLabel',
      'byProgress',
      'onlyFrom',
      'late',
      'swapped',
      'undated',
    ]);
  });

  it('reads dates, owner, status and progress', () => {
    expect([by.onlyFrom.start, by.onlyFrom.due]).toEqual([300, 300]);
    expect(by.swapped.start).toBe(new Date(2030, 2, 1).getTime());
    expect(by.swapped.due).toBe(new Date(2030, 2, 9).getTime());
    expect([by.undated.start, by.undated.due]).toEqual([null, null]);
    expect(by.late).toMatchObject({
      owner: 'Ann Smith',
      status: 'Working on it',
      done: false,
      group: 'Build',
    });
    expect(by.byLabel).toMatchObject({ status: 'COMPLETED', statusColour: '#00C875', done: true });
    expect(by.byProgress).toMatchObject({
      status: 'Waiting',
      statusColour: '',
      progress: 100,
      done: true,
    });
  });

  it('finds nothing without a timeline column', () => {
    expect(buildMilestones(bundle(cells, [status]), () => null)).toEqual([]);
  });
});

describe('counters, filters and distances', () => {
  const now = 1_000 * DAY;
  const m = (id: string, due: number | null, done = false): Milestone => ({
    id,
    name: `${id} review`,
    group: 'Phase 1',
    groupColour: '',
    start: due,
    due,
    owner: 'Ann',
    status: '',
    statusColour: '',
    progress: null,
    done,
  });
  const list = [
    m('a', now - DAY),
    m('b', now + 10 * DAY),
    m('c', now - 5 * DAY, true),
    m('d', null),
  ];

  it('counts and filters', () => {
    expect(counters(list, now)).toEqual({ total: 4, achieved: 1, overdue: 1, soon: 1 });
    const ids = (f: 'all' | 'open' | 'overdue' | 'done', q = '') =>
      list.filter((x) => matches(x, f, q, now)).map((x) => x.id);
    expect(ids('open')).toEqual(['a', 'b', 'd']);
    expect(ids('overdue')).toEqual(['a']);
    expect(ids('done')).toEqual(['c']);
    expect(ids('all', 'B REV')).toEqual(['b']);
    expect(ids('all', 'ann phase')).toEqual([]);
    expect(ids('all', 'ann')).toHaveLength(4);
  });

  it.each([
    [-24, '1d late'],
    [-3, '0d late'],
    [12, 'in 1d'],
    [11, 'Today'],
    [24 * 5, 'in 5d'],
  ])('due %s hours from now: %s', (hours, text) => {
    expect(distanceText(m('x', now + hours * 3_600_000), now)).toBe(text);
  });
});
