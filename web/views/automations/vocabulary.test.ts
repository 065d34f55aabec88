import { describe, expect, it } from 'vitest';
import { col } from './fixtures';
import { defaultValueFor, describeRule, describeValue, isSettable } from './vocabulary';

const STATUS = col('c-status', 'status', 'Status', {
  labels: [
    { id: 0, text: 'Not Started', color: '#ccc' },
    { id: 3, text: 'Done', color: '#0c7' },
  ],
});
const DUE = col('c-due', 'date', 'Due Date');
const OWNER = col('c-owner', 'people', 'Owner');
const CHANNEL = col('c-chan', 'dropdown', 'Channel', { options: ['Blog', 'Email'] });
const COLUMNS = [STATUS, DUE, OWNER, CHANNEL, col('c-est', 'number', 'Estimate')];

const say = (trigger: unknown, actions: unknown[] = [{ type: 'archive' }], conditions?: unknown) =>
  describeRule(trigger, conditions ?? [], actions, COLUMNS);

describe('describeRule', () => {
  it.each([
    [{ on: 'item_created' }, 'When an item is created'],
    [{ on: 'column_changed', column: 'Status' }, 'When Status changes to anything'],
    [{ on: 'column_changed', column: 'Status', to: null }, 'When Status changes to anything'],
    [{ on: 'column_changed', column: 'status', to: 3 }, 'When Status becomes "Done"'],
    [{ on: 'column_changed', column: 'c-status', to: 9 }, 'When Status becomes option 9'],
    [
      { on: 'column_changed', column: 'Channel', to: { selected: 'Blog' } },
      'When Channel becomes "Blog"',
    ],
    [{ on: 'column_changed' }, 'When a column changes to anything'],
    [{ on: 'column_changed', column: 'Gone', to: 'x' }, 'When Gone becomes "x"'],
    [{ on: 'date_arrived', column: 'Due Date', offset_days: 0 }, 'When Due Date arrives'],
    [{ on: 'date_arrived', column: 'Due Date' }, 'When Due Date arrives'],
    [{ on: 'date_arrived', column: 'Due Date', offset_days: -3 }, 'When Due Date is 3 day(s) away'],
    [{ on: 'date_arrived', offset_days: 7 }, 'When a date was 7 day(s) ago'],
    [{ on: 'status_stuck', days: 14 }, 'When an item has not changed for 14 day(s)'],
    [{ on: 'status_stuck' }, 'When an item has not changed for 7 day(s)'],
    [{ on: 'status_stuck', days: 2.5 }, 'When an item has not changed for 7 day(s)'],
    [{ on: 'Item_Created' }, 'When something happens'],
    [null, 'When something happens'],
  ])('trigger %j reads "%s"', (trigger, phrase) => {
    expect(say(trigger)).toBe(`${phrase}, archive the item.`);
  });

  it.each([
    [{ type: 'set_column', column: 'Status', value: { id: 3 } }, 'set Status to "Done"'],
    [{ type: 'set_column', column: 'Estimate', value: 5 }, 'set Estimate to 5'],
    [
      { type: 'set_column', column: 'Channel', value: { selected: 'Email' } },
      'set Channel to "Email"',
    ],
    [{ type: 'set_column', value: '' }, 'set a column to blank'],
    [
      { type: 'set_column', column: 'Due Date', value: { date: 'today' } },
      "set Due Date to today's date (the day it fires)",
    ],
    [{ type: 'clear_column', column: 'Owner' }, 'empty Owner'],
    [{ type: 'clear_column' }, 'empty a column'],
    [{ type: 'move_to_group', group: 'Done' }, 'move it to the "Done" group'],
    [{ type: 'move_to_group' }, 'move it to the "?" group'],
    [
      { type: 'create_group', group: 'Done' },
      'create the group "Done" if needed and move it there',
    ],
    [{ type: 'create_group', group: 'Later', move_item: false }, 'create a group called "Later"'],
    [
      { type: 'move_to_board', board: 'b2', boardName: 'Archive', group: 'Q1' },
      'move it to the "Archive" project, group "Q1"',
    ],
    [{ type: 'move_to_board', board: 'b2' }, 'move it to the "b2" project'],
    [{ type: 'move_to_board', board: '', group: '' }, 'move it to the "?" project'],
    [{ type: 'assign', column: 'Owner', person: 'me' }, 'put me in Owner'],
    [{ type: 'assign', person: 'p1' }, 'put p1 in Owner'],
    [{ type: 'assign', column: 'Owner' }, 'put someone in Owner'],
    [
      { type: 'add_update', text: '{name} done' },
      'write the update "{name} done" and tag the owner',
    ],
    [{ type: 'add_update', text: 'x', tag_owner: false }, 'write the update "x"'],
    [{ type: 'create_subitems', names: ['A', 'B', 'C'] }, 'add 3 subitem(s)'],
    [{ type: 'create_subitems' }, 'add 0 subitem(s)'],
    [{ type: 'create_item', name: 'Review: {name}' }, 'create an item called "Review: {name}"'],
    [{ type: 'create_item', name: '' }, 'create an item called "New item"'],
    [{ type: 'archive' }, 'archive the item'],
    [{ type: 'notify', text: 'hi' }, 'notify (retired — does nothing)'],
    [{ type: 'push_outbox' }, 'push_outbox (retired — does nothing)'],
  ])('action %j reads "%s"', (action, phrase) => {
    expect(say({ on: 'item_created' }, [action])).toBe(`When an item is created, ${phrase}.`);
  });

  it('joins conditions with "and" and steps with "then"', () => {
    expect(
      say(
        { on: 'item_created' },
        [{ type: 'archive' }, { type: 'clear_column', column: 'Owner' }],
        [
          { column: 'Status', op: 'neq', value: { id: 3 } },
          { column: 'Owner', op: 'empty', value: 'ignored' },
          { column: 'Estimate', op: 'gt', value: 2 },
          { op: 'odd' },
        ],
      ),
    ).toBe(
      'When an item is created and Status is not "Done" and Owner is empty and Estimate is more ' +
        'than 2 and a column odd, archive the item, then empty Owner.',
    );
  });

  it.each([
    ['no steps', [], []],
    ['documents that are not lists', 'x', { type: 'archive' }],
  ])('reads "do nothing yet" for %s', (_, conditions, actions) => {
    expect(describeRule({ on: 'item_created' }, conditions, actions, COLUMNS)).toBe(
      'When an item is created, do nothing yet.',
    );
  });
});

describe('people by name', () => {
  const people = [{ id: 'p1', name: 'Ana' }];
  it.each([
    [{ ids: ['p1', 'p9'] }, '"Ana", "p9"'],
    [{ ids: [] }, 'blank'],
  ])('%j reads %s', (value, phrase) => {
    expect(describeValue(OWNER, value, people)).toBe(phrase);
  });

  it('names the person an assign step puts in', () => {
    expect(
      describeRule({ on: 'item_created' }, [], [{ type: 'assign', person: 'p1' }], COLUMNS, people),
    ).toBe('When an item is created, put Ana in Owner.');
  });
});

describe('describeValue', () => {
  it.each([
    [null, 'blank'],
    [undefined, 'blank'],
    ['', 'blank'],
    ['Done', '"Done"'],
    [{ id: 0 }, '"Not Started"'],
    [{ percent: 40 }, '40%'],
    [{ checked: true }, 'ticked'],
    [{ checked: false }, 'unticked'],
    [{ date: 'today' }, "today's date (the day it fires)"],
    [{ date: Date.UTC(2024, 4, 1) }, '01-05-2024'],
    [{ date: '2024-05-03' }, '03-05-2024'],
    [{ date: 'someday' }, 'someday'],
    [{ value: 4 }, '4'],
    [{ url: 'https://x.test', label: 'https://x.test' }, '"https://x.test"'],
    [7, '7'],
    [{ other: 1 }, '{"other":1}'],
  ])('%j reads %s', (value, phrase) => {
    expect(describeValue(STATUS, value)).toBe(phrase);
  });
});

describe('starting values take the shape the cells write', () => {
  it.each([
    [STATUS, { id: 0 }],
    [col('p', 'priority', 'Priority'), { id: 0 }],
    [CHANNEL, { selected: 'Blog' }],
    [col('d', 'dropdown', 'Empty'), { selected: '' }],
    [col('n', 'number', 'Estimate'), 0],
    [col('r', 'rating', 'Rating'), { value: 0 }],
    [col('g', 'progress', 'Progress'), { percent: 100 }],
    [col('k', 'checkbox', 'Done?'), { checked: true }],
    [DUE, { date: 'today' }],
    [OWNER, { ids: [] }],
    [col('e', 'email', 'Email'), { email: '' }],
    [col('t', 'text', 'Notes'), ''],
    [undefined, ''],
  ])('%j starts as %j', (column, value) => {
    expect(defaultValueFor(column)).toEqual(value);
  });

  it('settable columns leave out the computed and file types', () => {
    const types = ['formula', 'mirror', 'created_at', 'dependency', 'time_tracking', 'files'];
    expect(types.map((t) => isSettable(col('x', t, 'X')))).toEqual(types.map(() => false));
    expect(
      ['text', 'status', 'people', 'timeline'].every((t) => isSettable(col('x', t, 'X'))),
    ).toBe(true);
    expect(isSettable(undefined)).toBe(false);
  });
});
