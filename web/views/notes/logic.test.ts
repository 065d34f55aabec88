// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  DRAFTS_KEY,
  blankNote,
  dropDraft,
  keepDraft,
  leaveOutcome,
  mentionQuery,
  newDrafts,
  projectNotes,
  readDrafts,
  reorderIds,
  shownNotes,
  type Note,
} from './logic';

const note = (id: string, p: Partial<Note> = {}): Note => ({ ...blankNote(), id, ...p });

const live = [
  note('a', { title: 'Site visit', body: '<p>Bring the <b>drawings</b></p>' }),
  note('b', { title: 'Pinned one', pinned: 1 }),
  note('c', { reminder_at: 5, links: [{ board_id: 'B', item_id: 'i1', label: 'x' }] }),
  note('d', { pinned: true, title: 'Another pin' }),
];

describe('the notes shown', () => {
  it.each([
    ['all', '', ['b', 'd', 'a', 'c']],
    ['pinned', '', ['b', 'd']],
    ['reminders', '', ['c']],
    ['tagged', '', ['c']],
    ['all', 'DRAWINGS', ['a']],
    ['all', 'visit bring', ['a']],
    ['pinned', 'site', []],
  ] as const)('%s with search %j', (chip, search, ids) => {
    expect(shownNotes(live, [], chip, search).map((n) => n.id)).toEqual(ids);
  });

  it('the bin lists only deleted notes', () => {
    expect(shownNotes(live, [note('z')], 'deleted', '').map((n) => n.id)).toEqual(['z']);
  });

  it('markup in a body is searched as text, not as tags', () => {
    expect(shownNotes(live, [], 'all', '<b>')).toEqual([]);
  });
});

describe('reordering', () => {
  const shown = shownNotes(live, [], 'all', '');
  it('moves an unpinned note to the place of another, pinned ids first', () => {
    expect(reorderIds(shown, 'c', 'a')).toEqual(['b', 'd', 'c', 'a']);
  });
  it.each([
    ['a', 'b'],
    ['b', 'a'],
    ['a', 'a'],
  ])('refuses %s onto %s', (from, onto) => {
    expect(reorderIds(shown, from, onto)).toBeNull();
  });
});

describe('leaving the editor', () => {
  const saved = note('n', { title: 'T', body: 'B' });
  it.each([
    ['an empty new note is dropped', blankNote(), blankNote(), true, false, 'drop'],
    [
      'a new note with only a link is kept',
      { ...blankNote(), links: [{ board_id: 'B', item_id: 'board:B', label: 'P' }] },
      blankNote(),
      true,
      false,
      'draft-new',
    ],
    [
      'a new note with only spaces in the title is dropped',
      { ...blankNote(), title: '  ' },
      blankNote(),
      true,
      false,
      'drop',
    ],
    ['an unchanged note closes', saved, saved, false, false, 'close'],
    ['an unchanged note opened from a draft stays a draft', saved, saved, false, true, 'draft'],
    [
      'a recoloured note becomes a draft',
      { ...saved, color: 'blue' },
      saved,
      false,
      false,
      'draft',
    ],
    [
      'a pin change in the editor becomes a draft',
      { ...saved, pinned: true },
      saved,
      false,
      false,
      'draft',
    ],
    ['a new reminder becomes a draft', { ...saved, reminder_at: 9 }, saved, false, false, 'draft'],
  ] as const)('%s', (_, now, start, isNew, fromDraft, want) => {
    expect(leaveOutcome(now as Note, start as Note, isNew, fromDraft)).toBe(want);
  });
});

describe('drafts', () => {
  beforeEach(() => localStorage.clear());

  it('are kept, listed before the cards when new, and dropped', () => {
    keepDraft('new-1', { ...blankNote(), title: 'Idea', _new: true, _at: 1 });
    keepDraft('n', { ...note('n'), _at: 2 });
    expect(Object.keys(readDrafts())).toEqual(['new-1', 'n']);
    expect(newDrafts(readDrafts(), 'all', '').map((d) => d.key)).toEqual(['new-1']);
    expect(newDrafts(readDrafts(), 'tagged', '')).toEqual([]);
    expect(newDrafts(readDrafts(), 'pinned', '')).toEqual([]);
    expect(newDrafts(readDrafts(), 'all', 'other')).toEqual([]);
    dropDraft('new-1');
    expect(Object.keys(readDrafts())).toEqual(['n']);
  });

  it('an unreadable store counts as empty', () => {
    localStorage.setItem(DRAFTS_KEY, '{not json');
    expect(readDrafts()).toEqual({});
    localStorage.setItem(DRAFTS_KEY, '[1,2]');
    expect(readDrafts()).toEqual({});
  });
});

it.each([
  ['Call @Bri', 'Bri'],
  ['Call @', ''],
  ['@one @two', 'two'],
  ['no mention', null],
  ['@line\nbreak', null],
  [`@${'x'.repeat(41)}`, null],
])('the mention in %j is %j', (text, want) => {
  expect(mentionQuery(text)).toBe(want);
});

it('project notes take item and project links to the board, pinned then newest first', () => {
  const link = (board: string, item: string) => [{ board_id: board, item_id: item, label: 'L' }];
  const notes = [
    note('old', { links: link('B', 'i1'), updated_at: 1 }),
    note('new', { links: link('B', 'board:B'), updated_at: 3 }),
    note('pin', { links: link('B', 'i2'), updated_at: 0, pinned: 1 }),
    note('other', { links: link('C', 'i3'), updated_at: 9 }),
    note('none', { updated_at: 9 }),
  ];
  expect(projectNotes(notes, 'B').map((n) => n.id)).toEqual(['pin', 'new', 'old']);
});
