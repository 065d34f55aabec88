// Judging queued changes against what the server holds: another person's change is a clash, a
// value this computer had is not, and a value that could not be read leaves the change unchecked.
import { describe, expect, it } from 'vitest';
import type { Obj } from '../boardCopies';
import type { OfflineQueueEntry } from '../offlineState';
import {
  GONE,
  differs_from_shown,
  judge_queue,
  need_of,
  type Judgement,
  type Read,
} from '../reviewCheck';

let n = 0;
function entry(cmd: string, args: Obj, base?: unknown): OfflineQueueEntry {
  return { id: 'e' + ++n, cmd, args, at: 0, label: '', area: '', base };
}

const cell = (value: unknown, base: unknown, itemId = 'i1') =>
  entry('set_cell', { boardId: 'b1', itemId, columnId: 'c1', value }, base);
const rename = (name: string, base: string) =>
  entry('update_item', { boardId: 'b1', itemId: 'i1', name }, base);
const programme = (fields: Obj, base: Obj) =>
  entry('programme_save', { programme: { id: 'p1', ...fields } }, base);

const board = (cellValue: unknown, name: unknown = 'Alpha'): Obj => ({
  items: name === null ? [] : [{ id: 'i1', name }],
  cells: cellValue === undefined ? [] : [{ item_id: 'i1', column_id: 'c1', value: cellValue }],
});

function judge(entries: OfflineQueueEntry[], read: Read, programmes?: Obj[] | null) {
  const needs = entries.map((e) => need_of(e, 'b1'));
  return judge_queue(entries, needs, {
    boards: new Map([['b1', read]]),
    ...(programmes === undefined ? {} : { programmes }),
  });
}

const WORKING = { id: 0 };
const DONE = { id: 1, text: 'Done' };
const STUCK = { id: 2, text: 'Stuck' };

describe('a cell changed offline', () => {
  it.each<[string, OfflineQueueEntry[], Read, Judgement[]]>([
    ['server still at the old value', [cell(DONE, WORKING)], board(WORKING), [{}]],
    ['server already at my value', [cell(DONE, WORKING)], board(DONE), [{}]],
    [
      "server at another person's value",
      [cell(DONE, WORKING)],
      board(STUCK),
      [{ conflict: { theirs: STUCK, mine: DONE } }],
    ],
    [
      'another person cleared it',
      [cell(DONE, WORKING)],
      board(undefined),
      [{ conflict: { theirs: null, mine: DONE } }],
    ],
    ['a cell that was empty, still empty', [cell(DONE, null)], board(undefined), [{}]],
    [
      'changed twice here, the server at the first change (its answer lost)',
      [cell(DONE, WORKING), cell(STUCK, DONE)],
      board(DONE),
      [{}, {}],
    ],
    [
      'changed twice here, someone else set a third value',
      [cell(DONE, WORKING), cell(WORKING, DONE)],
      board(STUCK),
      [{ conflict: { theirs: STUCK, mine: DONE } }, { conflict: { theirs: STUCK, mine: WORKING } }],
    ],
    ['the board could not be read', [cell(DONE, WORKING)], null, [{ unchecked: true }]],
    ['the board is gone for this person', [cell(DONE, WORKING)], GONE, [{}]],
  ])('%s', (_name, entries, read, want) => {
    expect(judge(entries, read)).toEqual(want);
  });

  it('a change on an item made offline needs no server value', () => {
    expect(need_of(cell(DONE, null, 'off-abcd1234'), 'b1')).toBeNull();
    expect(need_of(cell(DONE, null), 'off-abcd1234')).toBeNull();
    expect(need_of(cell(DONE, null), 'b1')).toEqual({ board: 'b1' });
  });
});

describe('an item renamed offline', () => {
  it.each<[string, Read, Judgement]>([
    ['server keeps the old name', board(undefined, 'Alpha'), {}],
    [
      'someone else renamed it',
      board(undefined, 'Gamma'),
      { conflict: { theirs: 'Gamma', mine: 'Beta' } },
    ],
    ['the item is gone', board(undefined, null), {}],
    ['the board could not be read', null, { unchecked: true }],
  ])('%s', (_name, read, want) => {
    expect(judge([rename('Beta', 'Alpha')], read)).toEqual([want]);
  });
});

describe('a programme saved offline', () => {
  const base = { id: 'p1', name: 'Estate', color: '#111' };
  const server = (fields: Obj) => [{ ...base, ...fields }];

  it.each<[string, Obj[] | null, Judgement]>([
    [
      'someone else changed the same field',
      server({ name: 'Their estate' }),
      {
        programme: {
          server: server({ name: 'Their estate' })[0],
          changed: ['name'],
          clashing: ['name'],
        },
        conflict: {
          mine: ['My estate'],
          theirs: ['Their estate'],
          fields: [{ f: 'name', mine: 'My estate', theirs: 'Their estate' }],
        },
      },
    ],
    [
      'someone else changed another field',
      server({ color: '#222' }),
      { programme: { server: server({ color: '#222' })[0], changed: ['name'], clashing: [] } },
    ],
    ['the programme was deleted', [], {}],
    ['the programmes could not be read', null, { unchecked: true }],
  ])('%s', (_name, list, want) => {
    expect(judge([programme({ name: 'My estate' }, base)], null, list)).toEqual([want]);
  });
});

describe('a check just before sending', () => {
  const clash = { conflict: { theirs: STUCK, mine: DONE } };
  it.each<[string, Judgement, { conflict?: unknown } | undefined, boolean]>([
    ['nothing to say, nothing shown', {}, {}, false],
    ['the clash the review showed', clash, clash, false],
    ['a clash the review did not show', clash, {}, true],
    [
      'a clash with a newer value than shown',
      clash,
      { conflict: { theirs: WORKING, mine: DONE } },
      true,
    ],
    ['no review shown at all', clash, undefined, true],
    ['a value it could not read', { unchecked: true }, {}, true],
    ['a clash since gone', {}, clash, false],
  ])('%s: stops %s', (_name, fresh, shown, stops) => {
    expect(differs_from_shown(fresh, shown)).toBe(stops);
  });
});
