import { describe, expect, it } from 'vitest';
import { bundleOf, col, group } from './fixtures';
import { contextOf, draftOf, newDraft, actionStart, savedName, triggerStart } from './draft';
import { buildQuickRule, buildRecipes, searchRecipes } from './recipes';
import { describeRule } from './vocabulary';

const STATUS = col(
  's',
  'status',
  'State',
  {
    labels: [
      { id: 7, text: 'Backlog' },
      { id: 8, text: 'Blocked' },
      { id: 9, text: 'Complete' },
    ],
  },
  2,
);
const PRIORITY = col('p', 'priority', 'Urgency', { labels: [{ id: 5, text: 'Urgent' }] }, 3);
const TIMELINE = col('t', 'timeline', 'Plan', {}, 4);
const PEOPLE = col('o', 'people', 'Lead', {}, 1);

const recipe = (
  name: string,
  columns = [STATUS, PRIORITY, TIMELINE, PEOPLE],
  groups = [group('g', 'Closed')],
) => {
  const r = buildRecipes(columns, groups).find((x) => x.name === name);
  if (!r) throw new Error(name);
  return r;
};

describe('ready-made rules', () => {
  it('are twenty, in six categories in order', () => {
    const all = buildRecipes([STATUS], []);
    expect(all).toHaveLength(20);
    expect([...new Set(all.map((r) => r.category))]).toEqual([
      'Getting started',
      'When work finishes',
      'When work stalls',
      'Deadlines',
      'Checklists',
      'Tidying up',
    ]);
  });

  it('pick the board’s own columns, labels and groups', () => {
    expect(recipe('Done → move into the Done group')).toMatchObject({
      trigger: { on: 'column_changed', column: 'State', to: 9 },
      actions: [{ type: 'move_to_group', group: 'Closed' }],
    });
    expect(recipe('Stuck → raise priority to High')).toMatchObject({
      trigger: { column: 'State', to: 8 },
      actions: [{ type: 'set_column', column: 'Urgency', value: { id: 5 } }],
    });
    expect(recipe('3 days before due → raise priority').trigger).toEqual({
      on: 'date_arrived',
      column: 'Plan',
      offset_days: -3,
    });
    expect(recipe('Due date passed and not finished → flag as Stuck').conditions).toEqual([
      { column: 'State', op: 'neq', value: { id: 9 } },
    ]);
  });

  it('fall back to the usual titles and label ids on a bare board', () => {
    const bare = (name: string) => recipe(name, [], []);
    // No done group on the board: the rule makes one rather than naming one that is not there.
    expect(bare('Done → move into the Done group')).toMatchObject({
      trigger: { column: 'Status', to: 3 },
      actions: [{ type: 'create_group', group: 'Done', move_item: true }],
    });
    expect(bare('New items get today’s date').actions).toEqual([
      { type: 'set_column', column: 'Date', value: { date: 'today' } },
    ]);
    expect(bare('Cancelled → clear the owner')).toMatchObject({
      trigger: { to: 4 },
      actions: [{ type: 'clear_column', column: 'Owner' }],
    });
    expect(bare('Due date reached → log an overdue note').trigger.column).toBe('Due Date');
  });

  it.each([
    ['weekly', ['Untouched for 7 days → log a chaser note']],
    ['  ARCHIVE ', ['Done → move the item to another project', 'Done → archive the item']],
    ['nothing like this', []],
  ])('search %j finds by name or reason', (query, names) => {
    expect(searchRecipes(buildRecipes([], []), query).map((r) => r.name)).toEqual(names);
  });
});

describe('the quick dialog', () => {
  it.each([
    [
      'Status changes to Done',
      'post an update',
      [STATUS],
      { on: 'column_changed', column: 'State', to: 9 },
    ],
    [
      'An item becomes overdue',
      'post an update',
      [TIMELINE],
      { on: 'date_arrived', column: 'Plan', offset_days: 1 },
    ],
    [
      'A due date arrives',
      'post an update',
      [TIMELINE, col('d', 'date', 'Due', {}, 9)],
      { on: 'date_arrived', column: 'Due', offset_days: 0 },
    ],
    [
      'An item is assigned to someone',
      'post an update',
      [PEOPLE],
      { on: 'column_changed', column: 'Lead' },
    ],
  ])('"%s" builds its trigger', (when, then, columns, trigger) => {
    const built = buildQuickRule(when, then, columns, []);
    expect(built).toMatchObject({ ok: true, rule: { trigger, conditions: [] } });
  });

  it.each([
    ['Status changes to Done', 'post an update', 'This project has no Status column'],
    ['An item becomes overdue', 'post an update', 'This project has no date or timeline column'],
    ['An item is assigned to someone', 'post an update', 'This project has no People column'],
    ['An item is created', 'set priority to High', 'This project has no Priority column'],
  ])('"%s" / "%s" is refused without its column', (when, then, error) => {
    expect(buildQuickRule(when, then, [], [])).toEqual({ ok: false, error });
  });

  it('names the rule from both choices and reuses a handover group', () => {
    const built = buildQuickRule(
      'An item is created',
      'move it to the Handover group',
      [],
      [group('h', 'Hand over')],
    );
    expect(built).toEqual({
      ok: true,
      name: 'When an item is created, move it to the Handover group',
      rule: {
        trigger: { on: 'item_created' },
        conditions: [],
        actions: [{ type: 'move_to_group', group: 'Hand over' }],
      },
    });
    expect(
      buildQuickRule('An item is created', 'move it to the Handover group', [], []),
    ).toMatchObject({
      rule: { actions: [{ type: 'create_group', group: 'Handover', move_item: true }] },
    });
  });
});

describe('the editor’s starting forms', () => {
  const bundle = bundleOf(
    [PEOPLE, STATUS, TIMELINE],
    [group('g2', 'Second', 2), group('g1', 'First', 1)],
    {
      people: [
        { id: 'p1', name: 'Ana', email: '', avatar: '', color: '', tz: '', capacity_hours: 40 },
      ],
    },
  );

  // The first step never writes the watched column: "State changes to anything → set State
  // Backlog" would undo every edit of it.
  it.each([
    ['with a done label', [PEOPLE, STATUS, TIMELINE], { column: 'State', to: 9 }],
    ['without one', [PEOPLE, PRIORITY, TIMELINE], { column: 'Urgency' }],
    ['with no choice column', [PEOPLE, TIMELINE], { column: 'Lead' }],
  ])('a new rule watches the first status-like column %s and writes an update', (_, cols, t) => {
    const d = newDraft(contextOf(bundleOf(cols), false));
    expect(d).toEqual({
      name: '',
      trigger: { on: 'column_changed', ...t },
      conditions: [],
      actions: [{ type: 'add_update', text: '{name} was updated by an automation.' }],
    });
  });

  it.each([
    ['column_changed', { on: 'column_changed', column: 'State' }],
    ['date_arrived', { on: 'date_arrived', column: 'Plan', offset_days: 0 }],
    ['status_stuck', { on: 'status_stuck', days: 7 }],
    ['item_created', { on: 'item_created' }],
  ])('choosing %s starts the trigger as %j', (on, trigger) => {
    expect(triggerStart(on, bundle.columns)).toEqual(trigger);
  });

  it('offers "me" as the person only while signed in', () => {
    expect(actionStart('assign', contextOf(bundle, true))).toEqual({
      type: 'assign',
      column: 'Lead',
      person: 'me',
    });
    expect(actionStart('assign', contextOf(bundle, false)).person).toBe('p1');
    expect(actionStart('assign', contextOf(bundleOf([]), false))).toEqual({
      type: 'assign',
      column: 'Owner',
      person: '',
    });
  });

  it('moves to the first group by position', () => {
    expect(actionStart('move_to_group', contextOf(bundle, false))).toEqual({
      type: 'move_to_group',
      group: 'First',
    });
  });

  it('keeps a stored retired step as it is, and gives an empty rule the default step', () => {
    const ctx = contextOf(bundle, false);
    const stored = {
      id: 'r',
      board_id: 'b',
      name: 'Old',
      trigger: { on: 'item_created' },
      conditions: 'junk',
      actions: [{ type: 'notify', text: 'hello' }],
      enabled: 0 as const,
      last_run: null,
      run_count: 2,
    };
    expect(draftOf(stored, ctx)).toEqual({
      name: 'Old',
      trigger: { on: 'item_created' },
      conditions: [],
      actions: [{ type: 'notify', text: 'hello' }],
    });
    expect(draftOf({ ...stored, actions: [] }, ctx).actions).toEqual(newDraft(ctx).actions);
  });

  it('names an unnamed rule with the first 60 characters of its sentence', () => {
    const sentence = describeRule(
      { on: 'status_stuck', days: 14 },
      [],
      [{ type: 'add_update', text: 'A long note about the item' }],
      [],
    );
    expect(savedName('   ', sentence)).toBe(sentence.slice(0, 60));
    expect(savedName('   ', sentence)).toHaveLength(60);
    expect(savedName(' Mine ', sentence)).toBe('Mine');
  });
});
