import { describe, expect, it } from 'vitest';
import { LABEL_COLOURS } from '../../board/cells';
import type { Column, Item } from '../../board/types';
import {
  alreadyInLane,
  cardDate,
  dropLabel,
  dropdownMatches,
  followedColumn,
  isStuckLike,
  laneColumns,
  personInitials,
  statusLanes,
  valueLanes,
  wipText,
  workflowLane,
} from './logic';

function col(id: string, type: string, settings: Record<string, unknown> = {}, extra = {}): Column {
  return {
    id,
    board_id: 'b',
    title: id,
    type,
    settings,
    pos: 0,
    width: 150,
    hidden: 0,
    ...extra,
  };
}

const item = (id: string): Item => ({
  id,
  board_id: 'b',
  group_id: 'g',
  parent_id: null,
  name: id,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: null,
});

const labels = (...texts: string[]) => texts.map((text, id) => ({ id, text, color: '#000' }));

describe('workflow lane of a status label', () => {
  it.each([
    ['Done', 'done'],
    ['Complete', 'done'],
    ['Closed', 'done'],
    ['Finished', 'done'],
    ['Approved', 'done'],
    ['Awaiting sign-off', 'work'],
    ['In review', 'review'],
    ['Testing', 'review'],
    ['Check', 'review'],
    ['Ready for QA', 'review'],
    ['Aqua', 'work'],
    ['', 'todo'],
    ['   ', 'todo'],
    ['Not started', 'todo'],
    ['TODO', 'todo'],
    ['To do', 'todo'],
    ['Backlog', 'todo'],
    ['Pending', 'todo'],
    ['Planned', 'todo'],
    ['Queued', 'todo'],
    ['New', 'todo'],
    ['Brand new idea', 'todo'],
    ['Renewal', 'work'],
    ['Working on it', 'work'],
    ['Stuck', 'work'],
    // done wins over review, review over to do
    ['Review done', 'done'],
    ['Backlog review', 'review'],
  ])('%j → %s', (text, lane) => {
    expect(workflowLane(text)).toBe(lane);
  });

  it.each([
    ['Stuck', true],
    ['BLOCKED by vendor', true],
    ['On hold', true],
    ['Hold', false],
    ['Working on it', false],
  ])('%j stuck-like: %s', (text, want) => {
    expect(isStuckLike(text)).toBe(want);
  });
});

describe('status lanes', () => {
  const status = col('s', 'status', {
    labels: labels('Not started', 'Stuck', 'Working on it', 'Done'),
  });
  const cells: Record<string, unknown> = {
    a: { id: 0 },
    b: { id: 1 },
    c: { id: 2 },
    d: { id: 3 },
    e: null,
    f: { id: 99 },
  };
  const read = (itemId: string) => cells[itemId] ?? null;

  it('draws the lanes that labels or cards belong to, in workflow order', () => {
    const lanes = statusLanes(status, ['a', 'b', 'c', 'd', 'e', 'f'].map(item), read);
    expect(lanes.map((l) => [l.key, l.cards.map((c) => c.id)])).toEqual([
      ['todo', ['a', 'e', 'f']],
      ['work', ['b', 'c']],
      ['done', ['d']],
    ]);
    expect(lanes.find((l) => l.key === 'work')?.wip).toBe(3);
  });

  it('drops into In progress with the first label that is not stuck-like', () => {
    expect(dropLabel(status, 'work')?.text).toBe('Working on it');
    const onlyStuck = col('s', 'status', { labels: labels('Stuck', 'Blocked') });
    expect(dropLabel(onlyStuck, 'work')?.text).toBe('Stuck');
    expect(dropLabel(status, 'review')).toBeNull();
  });

  it('draws the review lane once a card is in it, but it takes no drops', () => {
    const withReview = col('s', 'status', { labels: labels('Not started', 'In review') });
    const noReviewLabel = col('s', 'status', { labels: labels('Not started') });
    const lanes = statusLanes(noReviewLabel, [item('a')], () => ({ id: 0 }));
    expect(lanes.map((l) => l.key)).toEqual(['todo']);
    const shown = statusLanes(withReview, [item('a')], () => ({ id: 1 }));
    expect(shown.map((l) => [l.key, l.value])).toEqual([
      ['todo', { id: 0 }],
      ['review', { id: 1 }],
    ]);
  });

  it('knows when a card already sits in the lane', () => {
    const [todo, work] = statusLanes(status, [item('a')], read);
    expect(alreadyInLane(status, todo, { id: 0 })).toBe(true);
    expect(alreadyInLane(status, todo, null)).toBe(true);
    expect(alreadyInLane(status, work, { id: 0 })).toBe(false);
  });

  it.each([
    [3, 'WIP 3/3'],
    [4, 'WIP 4/3 · over limit'],
    [0, 'WIP 0/3'],
  ])('%i cards: %s', (n, want) => {
    expect(wipText(n, 3)).toBe(want);
  });
});

describe('value lanes', () => {
  it('gives a priority column one lane per label and a No value lane when needed', () => {
    const prio = col('p', 'priority', {
      labels: [
        { id: 0, text: 'Low', color: '#111' },
        { id: 1, text: 'High', color: '#222' },
      ],
    });
    const cells: Record<string, unknown> = { a: { id: 1 }, b: { id: '0' }, c: null };
    const lanes = valueLanes(prio, ['a', 'b', 'c'].map(item), (i) => cells[i]);
    expect(lanes.map((l) => [l.title, l.color, l.cards.map((c) => c.id), l.value])).toEqual([
      ['Low', '#111', ['b'], { id: 0 }],
      ['High', '#222', ['a'], { id: 1 }],
      ['No value', '#8A94A6', ['c'], null],
    ]);
    expect(valueLanes(prio, [item('a')], () => ({ id: 1 })).map((l) => l.title)).toEqual([
      'Low',
      'High',
    ]);
  });

  it('matches dropdown cells by values, value or the plain text, coloured by option index', () => {
    const options = Array.from({ length: 26 }, (_, i) => `O${i}`);
    const dd = col('d', 'dropdown', { options });
    const cells: Record<string, unknown> = {
      a: { values: ['O1', 'O2'] },
      b: { value: 'O2' },
      c: 'O25',
      d: { values: [] },
    };
    const lanes = valueLanes(dd, ['a', 'b', 'c', 'd'].map(item), (i) => cells[i]);
    const by = (k: string) => lanes.find((l) => l.key === k)!;
    expect(by('O1').cards.map((c) => c.id)).toEqual(['a']);
    expect(by('O2').cards.map((c) => c.id)).toEqual(['a', 'b']);
    expect(by('O25').cards.map((c) => c.id)).toEqual(['c']);
    expect(by('O25').color).toBe(LABEL_COLOURS[1]);
    expect(by('O2').value).toEqual({ values: ['O2'] });
    expect(by('__none__').cards.map((c) => c.id)).toEqual(['d']);
    expect(dropdownMatches(null, 'O1')).toBe(false);
  });
});

describe('lane columns', () => {
  it('keeps visible status, priority and dropdown columns by position, first of a title', () => {
    const cols = [
      col('s2', 'status', {}, { title: ' status ', pos: 3 }),
      col('s1', 'status', {}, { title: 'Status', pos: 1 }),
      col('p', 'priority', {}, { title: 'Status', pos: 2 }),
      col('h', 'dropdown', {}, { hidden: 1, pos: 0 }),
      col('t', 'text', {}, { pos: 4 }),
    ];
    const lanes = laneColumns(cols);
    expect(lanes.map((c) => c.id)).toEqual(['s1', 'p']);
    expect(followedColumn(lanes, 'p')?.id).toBe('p');
    expect(followedColumn(lanes, 't')?.id).toBe('s1');
    expect(followedColumn([], undefined)).toBeNull();
  });
});

describe('card details', () => {
  const tl = col('tl', 'timeline');
  const dt = col('dt', 'date');
  it.each([
    [tl, { from: Date.UTC(2025, 2, 1), to: Date.UTC(2025, 2, 5) }, '5 Mar'],
    [tl, { from: Date.UTC(2025, 2, 1), end: Date.UTC(2025, 3, 9) }, '9 Apr'],
    [tl, { from: '2025-12-24' }, '24 Dec'],
    [dt, { date: Date.UTC(2024, 0, 31) }, '31 Jan'],
    [dt, { date: '' }, null],
    [dt, null, null],
  ])('%#: date text', (c, v, want) => {
    expect(cardDate(c, v)).toBe(want);
  });

  it('takes initials from the first two words', () => {
    expect(personInitials('ann lee smith')).toBe('AL');
    expect(personInitials('Sam')).toBe('S');
  });
});
