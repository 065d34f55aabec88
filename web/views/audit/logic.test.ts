import { describe, expect, it } from 'vitest';
import type { BoardBundle } from '../../board/types';
import {
  changeShown,
  entityLabel,
  fieldLabel,
  initials,
  isRename,
  isReversible,
  pastCellText,
  travelMoment,
  quoteText,
  relativeTime,
  shortName,
  valueText,
  verb,
  type AuditEntry,
} from './logic';

const bundle = {
  board: { id: 'b1', name: 'Roadmap' },
  groups: [{ id: 'g1', title: 'Sprint' }],
  columns: [
    {
      id: 'st',
      title: 'Status',
      type: 'status',
      settings: {
        labels: [
          { id: 1, text: 'Working on it', color: '#fdab3d' },
          { id: 2, text: 'Done', color: '#00c875' },
        ],
      },
    },
  ],
  items: [{ id: 'i1', name: 'Task A' }],
  cells: [],
  people: [],
} as unknown as BoardBundle;

const entry = (p: Partial<AuditEntry>): AuditEntry => ({
  id: 1,
  ts: 0,
  actor: 'ann.lee@example.com',
  entity: 'item',
  entity_id: 'i1',
  action: 'update',
  field: null,
  before: null,
  after: null,
  undone: 0,
  ...p,
});

describe('an entry line', () => {
  it('shows status labels for a status change', () => {
    const e = entry({ field: 'st', before: '{"id":1}', after: '{"id":2}' });
    expect(verb(e, bundle)).toBe('changed Status on ');
    expect(entityLabel(e, bundle, [])).toBe('Task A');
    expect([valueText(e.before, e.field, bundle), valueText(e.after, e.field, bundle)]).toEqual([
      'Working on it',
      'Done',
    ]);
  });

  // An undo entry carries the undo's sentence, not values: it shows the change it took back,
  // turned round, and nothing when that change is not in the list.
  describe('the values shown', () => {
    const change = entry({ id: 5, field: 'st', before: '{"id":1}', after: '{"id":2}', undone: 1 });
    const older = entry({ id: 2, field: 'st', before: null, after: '{"id":1}', undone: 1 });
    const other = entry({ id: 6, field: 'st', entity_id: 'i2', undone: 1, after: '{"id":1}' });
    const undo = entry({ id: 9, field: 'st', action: 'undo', after: 'Value reverted' });
    const shown = (e: AuditEntry, list: AuditEntry[]) => {
      const c = changeShown(e, list);
      return c && [valueText(c.before, e.field, bundle), valueText(c.after, e.field, bundle)];
    };
    it.each<[string, AuditEntry, AuditEntry[], string[] | null]>([
      ['a change', change, [change], ['Working on it', 'Done']],
      [
        'an undo of the newest undone change',
        undo,
        [older, change, other, undo],
        ['Done', 'Working on it'],
      ],
      ['an undo of a change not listed', undo, [undo, other], null],
      ['an undo of a change not undone', undo, [{ ...change, undone: 0 }], null],
      ['an entry of no field', entry({ action: 'create', after: 'Task A' }), [], null],
      [
        "a rule's move between groups",
        entry({ field: 'group_id', before: 'g1', after: 'gone' }),
        [],
        ['Sprint', 'a removed group'],
      ],
      [
        'a move to another project',
        entry({ field: 'board_id', before: 'b1', after: 'b2' }),
        [],
        null,
      ],
    ])('%s', (_, e, list, want) => {
      expect(shown(e, list)).toEqual(want);
    });
  });

  it('shows a rename as old and new names', () => {
    const e = entry({ field: 'name', before: 'Old', after: 'New' });
    expect([isRename(e), verb(e, bundle)]).toEqual([true, 'renamed ']);
    expect(valueText(e.after, null, null)).toBe('New');
  });

  it.each([
    ['', '—'],
    ['null', '—'],
    ['{"text":"hello"}', 'hello'],
    ['{"foo":1}', '(details)'],
    ['"<img src=x onerror=alert(1)>"', '<img src=x onerror=alert(1)>'],
    [JSON.stringify('x'.repeat(50)), `${'x'.repeat(40)}…`],
    ['not json', 'not json'],
  ])('value %j reads %j', (json, want) => {
    expect(valueText(json, null, bundle)).toBe(want);
  });

  it.each<[Partial<AuditEntry>, string]>([
    [{ entity: 'group', entity_id: 'g1', action: 'create' }, 'created group '],
    [{ entity: 'column', action: 'delete' }, 'deleted column '],
    [{ entity: 'board', action: 'restore' }, 'restored project '],
    [{ entity: 'view', action: 'undo' }, 'undid a change on view '],
    [{ action: 'comment' }, 'commented on '],
    [{ action: 'update' }, 'updated '],
    [{ field: '0a1b2c3d-0000-4000-8000-000000000000' }, 'changed value on '],
  ])('verb of %j', (p, want) => {
    expect(verb(entry(p), bundle)).toBe(want);
  });

  const views = [{ id: 'v1', name: 'Gantt' }];
  it.each([
    [
      'a gone item by its stored name',
      { entity_id: 'gone', before: '{"name":"Old task"}' },
      'Old task',
    ],
    ['a binned item', { entity_id: 'r1' }, 'Binned'],
    ['a gone item with no name', { entity_id: 'abcdef123456' }, 'an item'],
    ['no entity', { entity_id: '' }, '—'],
    ['a view by its name', { entity: 'view', entity_id: 'v1', after: 'Timeline' }, 'Gantt'],
    [
      'a gone view by the name it was saved with',
      { entity: 'view', entity_id: 'v9', after: 'Timeline' },
      'Timeline',
    ],
    ['a group by its title', { entity: 'group', entity_id: 'g1', field: 'color' }, 'Sprint'],
    [
      'a gone group renamed',
      { entity: 'group', entity_id: 'g9', field: 'title', before: 'Old', after: 'New' },
      'New',
    ],
    [
      'a gone group recoloured',
      { entity: 'group', entity_id: 'g9', field: 'color', after: '#fff' },
      'a group',
    ],
    [
      'an item whose text cell changed',
      { entity_id: 'gone', field: 'st', after: '"hello"' },
      'an item',
    ],
  ])('labels %s, never by id', (_, p, want) => {
    const label = entityLabel(entry(p), bundle, [{ id: 'r1', name: 'Binned' }], views);
    expect(label).toBe(want);
  });

  it('keeps a field that is no column as it is', () => {
    expect(fieldLabel('custom', bundle)).toBe('custom');
  });

  it('quotes a comment only when it says more than the label', () => {
    expect(quoteText(entry({ action: 'comment', after: '"Looks good"' }), 'Task A')).toBe(
      'Looks good',
    );
    expect(quoteText(entry({ action: 'comment', after: '"task a"' }), 'Task A')).toBe('');
    expect(quoteText(entry({ action: 'create', after: '"x"' }), 'Task A')).toBe('');
  });
});

describe('reversible entries', () => {
  it.each<[Partial<AuditEntry>, boolean]>([
    [{ action: 'bulk_set' }, true],
    [{ entity: 'group', action: 'delete' }, true],
    [{ entity: 'board', action: 'update' }, false],
    [{ action: 'update', undone: 1 }, false],
    [{ action: 'undo' }, false],
    [{ field: 'group_id', before: 'g1', after: 'g2' }, true],
    [{ field: 'group_id', before: null, after: 'g2' }, false],
    [{ field: 'board_id', before: 'b1', after: 'b2' }, false],
  ])('%j: %s', (p, want) => {
    expect(isReversible(entry(p))).toBe(want);
  });
});

describe('actor and time', () => {
  it.each([
    ['ann.lee@example.com', 'ann', 'AL'],
    ['Bob Stone', 'Bob', 'BS'],
    ['   ', '', '?'],
  ])('%j', (actor, short, init) => {
    expect([shortName(actor), initials(actor)]).toEqual([short, init]);
  });
  it.each([
    [30_000, 'just now'],
    [5 * 60_000, '5m ago'],
    [3 * 3_600_000, '3h ago'],
    [2 * 86_400_000, '2d ago'],
  ])('%i ms ago reads %j', (ago, want) => {
    expect(relativeTime(1e12 - ago, 1e12)).toBe(want);
  });
});

describe('time travel', () => {
  it.each([
    ['a status as its label', 'st', { id: 2 }, 'Done'],
    ['an empty status', 'st', null, '—'],
    ['a value of a removed column', 'gone', { text: 'kept' }, 'kept'],
  ])('shows %s', (_, colId, value, want) => {
    const col = bundle.columns.find((c) => c.id === colId);
    expect(pastCellText(value, col, [])).toBe(want);
  });

  it.each([
    ['2026-03-02', '09:30', new Date(2026, 2, 2, 9, 30, 59, 999).getTime()],
    ['2026-03-02', '23:59', new Date(2026, 2, 2, 23, 59, 59, 999).getTime()],
    ['2026-03-02', '24:00', null],
    ['2026-3-2', '09:30', null],
    ['2026-03-02', '', null],
  ])('travels to %s at %s', (day, time, want) => {
    expect(travelMoment(day, time)).toBe(want);
  });
});
