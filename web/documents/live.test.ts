import { describe, expect, it } from 'vitest';
import type { TrackingSource } from '../board/completion';
import { liveCards, liveItemsTable, refreshLiveFields, type LiveContext } from './live';
import type { CardKey, ItemsSelection } from './model';
import { field, fixtureBundle, fixtureDoc, NOW } from './testing';

const bundle = fixtureBundle();
const tracking: TrackingSource = { kind: 'status', column: bundle.columns[0], doneId: 2 };
const ctx: LiveContext = { bundle, tracking, now: NOW };
const all: ItemsSelection = { colIds: ['st', 'tl', 'due'], itemIds: [], mode: 'all' };

describe('live items table', () => {
  it('lists live items by group then item position with formatted cells', () => {
    expect(liveItemsTable(all, ctx)).toEqual({
      headers: ['Item', 'Status', 'Timeline', 'Due'],
      rows: [
        ['c', 'Working on it', '10 Dec → 12 Dec', ''],
        ['b', 'Signed off', '', '3 Jan 2027'],
        ['a', 'Done', '14 Dec → 14 Dec', '20 Dec'],
      ],
    });
  });

  it.each<[string, Partial<ItemsSelection>, string[]]>([
    ['open only drops finished statuses', { openOnly: true }, ['c']],
    ['group titles limit, any case', { groupTitles: [' build '] }, ['a']],
    [
      'pick keeps the chosen items in board order',
      { mode: 'pick', itemIds: ['a', 'c', 'gone'] },
      ['c', 'a'],
    ],
    [
      'pick ignores open only and groups',
      { mode: 'pick', itemIds: ['b'], openOnly: true, groupTitles: ['Build'] },
      ['b'],
    ],
  ])('%s', (_name, sel, names) => {
    expect(liveItemsTable({ ...all, ...sel }, ctx).rows.map((r) => r[0])).toEqual(names);
  });

  it('finds recreated columns by title when the ids are gone', () => {
    const table = liveItemsTable(
      { colIds: ['old-st', 'old-own'], colTitles: [' STATUS ', 'owner'], itemIds: [], mode: 'all' },
      ctx,
    );
    expect(table.headers).toEqual(['Item', 'Status', 'Owner']);
    expect(table.rows[2]).toEqual(['a', 'Done', 'Ann, Bo']);
  });
});

describe('live cards', () => {
  const keys: CardKey[] = [
    'total',
    'done',
    'open',
    'pct',
    'groups',
    'people',
    'overdue',
    'duesoon',
    'milestones',
  ];
  const values = (c: LiveContext) =>
    Object.fromEntries(liveCards(keys, c).map((k) => [k.key, [k.value, k.sub]]));

  it('counts the board with completion tracking', () => {
    expect(values(ctx)).toEqual({
      total: ['3', 'items on the board'],
      done: ['1', ''],
      open: ['2', ''],
      pct: ['33%', ''],
      groups: ['2', ''],
      people: ['2', ''],
      overdue: ['1', ''],
      duesoon: ['2', ''],
      milestones: ['1', ''],
    });
    expect(liveCards(['pct'], ctx)[0].label).toBe('Percent complete');
  });

  it('says so when tracking is off', () => {
    expect(values({ ...ctx, tracking: null })).toMatchObject({
      done: ['—', 'no status column chosen'],
      open: ['—', 'no status column chosen'],
      pct: ['Not tracking', 'pick a status column'],
    });
  });
});

describe('refreshing live fields', () => {
  const doc = () =>
    fixtureDoc([
      {
        title: 'Live',
        fields: [
          field('items', 'Project items', '', {
            sel: all,
            table: { headers: ['Item'], rows: [['old']] },
          }),
          field('cards', 'Dashboard', '', { cardSel: ['total'] }),
        ],
      },
    ]);

  it('recomputes only for the document’s own board', () => {
    const fresh = refreshLiveFields(doc(), ctx).sections[0].fields;
    expect(fresh[0].table?.rows).toHaveLength(3);
    expect(fresh[1].cards?.[0].value).toBe('3');
    const other = { ...ctx, bundle: { ...bundle, board: { ...bundle.board, id: 'b2' } } };
    const kept = refreshLiveFields(doc(), other).sections[0].fields;
    expect(kept[0].table?.rows).toEqual([['old']]);
    expect(refreshLiveFields(doc(), null).sections[0].fields[1].cards).toBeUndefined();
  });
});
