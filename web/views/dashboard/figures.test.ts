import { describe, expect, it } from 'vitest';
import type { BoardBundle, Column, Item } from '../../board/types';
import { DEFAULT_ORDER, extraCards, moveCard, readOrder, readShown, topSection } from './figures';
import { testColumn, testItem } from '../../board/testing/records';

const col = testColumn;
const item = testItem;
const STATUS = col('s', 'status', 'Status', {
  labels: [
    { id: 0, text: 'Working on it', color: '#fa0' },
    { id: 1, text: 'Stuck', color: '#e24' },
    { id: 2, text: 'Done', color: '#0c7' },
  ],
});
const NOW = new Date(2026, 2, 10, 12).getTime();
const DAY = 86_400_000;

function bundle(columns: Column[], items: Item[], cells: Record<string, Record<string, unknown>>) {
  const b: BoardBundle = {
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
    groups: [{ id: 'g', board_id: 'b', title: 'G', color: '#111', pos: 0, collapsed: 0 }],
    columns,
    items,
    cells: [],
    deps: [],
    people: [
      {
        id: 'ann',
        name: 'Ann Lee',
        email: '',
        avatar: '',
        color: '#a00',
        tz: '',
        capacity_hours: 40,
      },
      { id: 'bob', name: 'Bob', email: '', avatar: '', color: '#0a0', tz: '', capacity_hours: 40 },
    ],
    automations: [],
  };
  return { b, cell: (i: string, c: string) => cells[i]?.[c] ?? null };
}

describe('dashboard top section', () => {
  const cols = [
    STATUS,
    col('o', 'people', 'Owner'),
    col('t', 'timeline', 'Timeline'),
    col('h', 'number', 'Est. Hours'),
  ];
  const items = [
    item('a'),
    item('b'),
    item('c'),
    item('d', { deleted_at: 1 }),
    item('e', { parent_id: 'a' }),
  ];
  const { b, cell } = bundle(cols, items, {
    a: {
      s: { id: 2 },
      o: { ids: ['ann', 'bob'] },
      h: 10,
      t: { from: NOW - 9 * DAY, to: NOW - 5 * DAY },
    },
    b: { s: { id: 1 }, o: { ids: ['ann'] }, h: 3, t: { from: NOW - 9 * DAY, to: NOW - 2 * DAY } },
    c: { o: { ids: ['ghost'] }, h: 4.4, t: { from: NOW, to: NOW + 3 * DAY } },
  });
  const top = topSection(b, cell, NOW);

  it('counts live top-level items, done, overdue and hours left', () => {
    expect([top.items, top.complete, top.overdue, top.hoursLeft]).toEqual([3, 33, 1, 7]);
    expect(top.mix.map((s) => [s.label, s.count])).toEqual([
      ['Stuck', 1],
      ['Done', 1],
      ['No status', 1],
    ]);
  });

  it('splits an item’s hours equally between its owners', () => {
    expect(top.byPerson.map((p) => [p.name, p.initials, p.hours])).toEqual([
      ['Ann Lee', 'AL', 8],
      ['Bob', 'B', 5],
      ['Unknown', 'U', 4.4],
    ]);
  });

  it('lists open items soonest first and marks the late ones', () => {
    expect(top.next.map((n) => [n.id, n.status, n.late])).toEqual([
      ['b', 'Stuck', true],
      ['c', '', false],
    ]);
  });

  it('without a status column shows only No status and nothing done', () => {
    const bare = bundle([col('x', 'text', 'Note')], [item('a'), item('b')], {});
    const t = topSection(bare.b, bare.cell, NOW);
    expect([t.complete, t.mix]).toEqual([0, [{ label: 'No status', colour: '#475569', count: 2 }]]);
  });
});

describe('dashboard extra cards', () => {
  it('counts over the filtered items only', () => {
    const { b, cell } = bundle([STATUS, col('o', 'people', 'Owner')], [item('a'), item('b')], {
      a: { s: { id: 1 } },
      b: { s: { id: 2 }, o: { ids: ['bob'] } },
    });
    const all = extraCards(b, b.columns, b.items, cell, NOW, null);
    expect(all.completion).toEqual({ pct: 50, done: 1, total: 2 });
    expect(all.blocked.map((x) => x.id)).toEqual(['a']);
    expect(all.unassigned?.map((x) => x.id)).toEqual(['a']);
    const one = extraCards(b, b.columns, [b.items[1]], cell, NOW, null);
    expect(one.completion).toEqual({ pct: 100, done: 1, total: 1 });
  });
});

describe('card layout', () => {
  it('reads stored orders and choices defensively', () => {
    expect(readOrder(null)).toEqual(DEFAULT_ORDER);
    const got = readOrder(['summary', 'nope', 'summary', 3, 'battery']);
    expect(got.slice(0, 3)).toEqual(['summary', 'battery', 'completion']);
    expect(got).toHaveLength(DEFAULT_ORDER.length);
    expect(readShown({ groups: true, completion: false, nope: true, cost: 'yes' })).toMatchObject({
      groups: true,
      completion: false,
      cost: true,
      recent: false,
    });
  });

  it('moves a dragged card to where the target stood', () => {
    const o = ['a', 'b', 'c', 'd'];
    const table: [string, string, string[]][] = [
      ['a', 'c', ['b', 'c', 'a', 'd']],
      ['d', 'b', ['a', 'd', 'b', 'c']],
      ['b', 'b', o],
    ];
    for (const [k, t, want] of table) expect(moveCard(o, k, t), `${k}→${t}`).toEqual(want);
  });
});
