// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  defaultStory,
  emptyScrumDocument,
  readScrumDocument,
  setScrumSaveHook,
  type ScrumDocument,
  type Sprint,
  type Story,
} from './document';
import {
  applyScrumOp,
  setScrumOpHook,
  snapshotRemaining,
  updateScrumDocument,
  DAY_MS,
  PLANNED_DOD,
  QUICK_DOD,
  type ScrumOp,
} from './operations';

const T = Date.UTC(2026, 0, 5, 9); // a Monday
const story = (patch: Partial<Story>): Story => ({ ...defaultStory(1), ...patch });
const sprint = (patch: Partial<Sprint>): Sprint => ({
  id: 's1',
  name: 'Sprint 1',
  goal: '',
  startAt: T,
  endAt: T + 14 * DAY_MS,
  capacity: 0,
  state: 'active',
  committed: [],
  goals: [{ id: 'g1', name: 'Pay', color: 'brand' }],
  wip: { doing: 2 },
  dod: ['Reviewed'],
  ...patch,
});

// Stories a–e: a and b done in s1, c doing in s1 with a goal, d in the backlog, e in s2 (planning).
function fixture(): ScrumDocument {
  const doc = emptyScrumDocument();
  doc.sprints = [
    sprint({}),
    sprint({ id: 's2', name: 'Sprint 2', state: 'planning', startAt: T + 20 * DAY_MS, goals: [] }),
  ];
  doc.stories = {
    a: story({ points: 3, state: 'done', sprintId: 's1', doneAt: T }),
    b: story({ points: 2, state: 'done', sprintId: 's1', doneAt: T }),
    c: story({ points: 5, state: 'doing', sprintId: 's1', goalId: 'g1' }),
    d: story({ points: null, state: 'backlog', keyNum: 7 }),
    e: story({ points: 8, state: 'backlog', sprintId: 's2' }),
  };
  doc.keySeq = 7;
  doc.team = ['Ann'];
  doc.poker = {
    d: {
      itemId: 'd',
      votes: [{ name: 'Ann', value: '3' }],
      revealed: false,
      at: T,
      round: 1,
      history: [],
    },
  };
  doc.anchors = [
    { id: 'an1', points: '2', itemId: 'a', note: 'Small' },
    { id: 'an2', points: '8', itemId: 'b', note: 'Large' },
  ];
  return doc;
}

const at = T + DAY_MS;
const find = (doc: ScrumDocument, id: string) => doc.sprints.find((s) => s.id === id);

const cases: [string, ScrumOp, (doc: ScrumDocument) => void][] = [
  [
    'patchStory sets narrative fields on a story it creates',
    { type: 'patchStory', itemId: 'new', patch: { points: 5, asA: 'user', blocked: true }, at },
    (doc) =>
      expect(doc.stories.new).toMatchObject({ points: 5, asA: 'user', blocked: true, rank: at }),
  ],
  [
    'moveStory to done stamps the time',
    { type: 'moveStory', itemId: 'c', lane: 'done', at },
    (doc) => expect(doc.stories.c).toMatchObject({ state: 'done', doneAt: at }),
  ],
  [
    'moveStory out of done clears the time',
    { type: 'moveStory', itemId: 'a', lane: 'review', at },
    (doc) => expect(doc.stories.a).toMatchObject({ state: 'review', doneAt: null }),
  ],
  [
    'moveStory into the lane it is in changes nothing',
    { type: 'moveStory', itemId: 'a', lane: 'done', at },
    (doc) => expect(doc.stories.a.doneAt).toBe(T),
  ],
  [
    'setStorySprint pulls a backlog story into a sprint',
    { type: 'setStorySprint', itemId: 'd', sprintId: 's2', at },
    (doc) => expect(doc.stories.d).toMatchObject({ sprintId: 's2', state: 'backlog' }),
  ],
  [
    'setStorySprint back to the backlog drops the goal',
    { type: 'setStorySprint', itemId: 'c', sprintId: null, at },
    (doc) =>
      expect(doc.stories.c).toMatchObject({ sprintId: null, goalId: null, state: 'backlog' }),
  ],
  [
    'setStorySprint to a sprint that is gone changes nothing',
    { type: 'setStorySprint', itemId: 'd', sprintId: 'gone', at },
    (doc) => expect(doc.stories.d.sprintId).toBeNull(),
  ],
  [
    'createSprint plans a sprint with its goal lane',
    {
      type: 'createSprint',
      id: 's3',
      name: 'Sprint 3',
      days: 10,
      goal: ' Stabilise ',
      goalId: 'g9',
      goalColor: 'brand',
      at,
    },
    (doc) =>
      expect(find(doc, 's3')).toMatchObject({
        state: 'planning',
        startAt: at,
        endAt: at + 10 * DAY_MS,
        capacity: 0,
        goal: 'Stabilise',
        goals: [{ id: 'g9', name: 'Stabilise', color: 'brand' }],
        wip: { doing: 3, review: 2 },
        dod: PLANNED_DOD,
      }),
  ],
  [
    'startSprint commits its stories and closes the running sprint',
    { type: 'startSprint', sprintId: 's2', at },
    (doc) => {
      expect(find(doc, 's2')).toMatchObject({
        state: 'active',
        startAt: at,
        endAt: T + 14 * DAY_MS,
        committed: [{ itemId: 'e', points: 8 }],
      });
      expect(doc.stories.e.state).toBe('todo');
      expect(find(doc, 's1')).toMatchObject({ state: 'complete', completedPoints: 5, endAt: at });
      expect(doc.stories.c).toMatchObject({ sprintId: null, state: 'backlog', goalId: null });
    },
  ],
  [
    'startSprint of a sprint that already ran changes nothing',
    { type: 'startSprint', sprintId: 's1', at },
    (doc) => expect(find(doc, 's1')).toMatchObject({ state: 'active', startAt: T }),
  ],
  [
    'completeSprint records the done points and returns the rest to the backlog',
    { type: 'completeSprint', sprintId: 's1', at },
    (doc) => {
      expect(find(doc, 's1')).toMatchObject({ state: 'complete', completedPoints: 5, endAt: at });
      expect(doc.stories.a).toMatchObject({ sprintId: 's1', state: 'done' });
      expect(doc.stories.c).toMatchObject({ sprintId: null, state: 'backlog', goalId: null });
    },
  ],
  [
    'completeSprint of a sprint in planning changes nothing',
    { type: 'completeSprint', sprintId: 's2', at },
    (doc) => expect(find(doc, 's2')?.state).toBe('planning'),
  ],
  [
    'quickStartSprint commits the stories without a sprint in their lanes',
    {
      type: 'quickStartSprint',
      id: 'q1',
      name: 'Sprint 3',
      items: [
        { itemId: 'd', lane: 'done' },
        { itemId: 'f', lane: 'doing' },
        { itemId: 'e', lane: 'todo' },
      ],
      at,
    },
    (doc) => {
      expect(find(doc, 'q1')).toMatchObject({
        state: 'active',
        startAt: at,
        endAt: at + 14 * DAY_MS,
        committed: [
          { itemId: 'd', points: 0 },
          { itemId: 'f', points: 0 },
        ],
        wip: { doing: 3, review: 2 },
        dod: QUICK_DOD,
      });
      expect(doc.stories.d).toMatchObject({ sprintId: 'q1', state: 'done', doneAt: at, keyNum: 7 });
      expect(doc.stories.f).toMatchObject({ sprintId: 'q1', state: 'doing', keyNum: 8 });
      expect(doc.stories.e.sprintId).toBe('s2');
      expect(doc.keySeq).toBe(8);
      expect(find(doc, 's1')?.state).toBe('complete');
    },
  ],
  [
    'setCapacity rounds and never goes below 0',
    { type: 'setCapacity', sprintId: 's2', capacity: -4.6 },
    (doc) => expect(find(doc, 's2')?.capacity).toBe(0),
  ],
  [
    'addGoal adds a swimlane once',
    { type: 'addGoal', sprintId: 's1', goalId: 'g1', name: 'Again', color: 'ok' },
    (doc) => expect(find(doc, 's1')?.goals).toHaveLength(1),
  ],
  [
    'removeGoal drops the swimlane',
    { type: 'removeGoal', sprintId: 's1', goalId: 'g1' },
    (doc) => expect(find(doc, 's1')?.goals).toEqual([]),
  ],
  [
    'setWip stores a limit up to 99',
    { type: 'setWip', sprintId: 's1', lane: 'review', limit: 250 },
    (doc) => expect(find(doc, 's1')?.wip).toEqual({ doing: 2, review: 99 }),
  ],
  [
    'setWip stores 0 for a value not above 0',
    { type: 'setWip', sprintId: 's1', lane: 'doing', limit: -3 },
    (doc) => expect(find(doc, 's1')?.wip).toEqual({ doing: 0 }),
  ],
  [
    'addDod appends a criterion',
    { type: 'addDod', sprintId: 's1', text: ' Demoed ' },
    (doc) => expect(find(doc, 's1')?.dod).toEqual(['Reviewed', 'Demoed']),
  ],
  [
    'removeDod removes the named criterion',
    { type: 'removeDod', sprintId: 's1', text: 'Reviewed' },
    (doc) => expect(find(doc, 's1')?.dod).toEqual([]),
  ],
  [
    'addTeamMember does not add a name twice',
    { type: 'addTeamMember', name: 'Ann' },
    (doc) => expect(doc.team).toEqual(['Ann']),
  ],
  [
    'removeTeamMember removes the name',
    { type: 'removeTeamMember', name: 'Ann' },
    (doc) => expect(doc.team).toEqual([]),
  ],
  [
    'addEpic adds an epic',
    { type: 'addEpic', id: 'ep1', name: 'Billing', color: 'warn' },
    (doc) => expect(doc.epics).toEqual([{ id: 'ep1', name: 'Billing', color: 'warn' }]),
  ],
  [
    'addScopeEvent records the event',
    {
      type: 'addScopeEvent',
      event: {
        id: 'ev1',
        sprintId: 's1',
        at,
        kind: 'add',
        itemId: 'd',
        itemName: 'Login',
        delta: 3,
        by: 'Ann',
        why: 'Urgent',
      },
    },
    (doc) => expect(doc.events.map((e) => e.id)).toEqual(['ev1']),
  ],
  [
    'snapshot appends a day',
    { type: 'snapshot', sprintId: 's1', day: '2026-01-06', remaining: 5, at },
    (doc) => expect(doc.snaps).toEqual([{ sprintId: 's1', day: '2026-01-06', remaining: 5, at }]),
  ],
  [
    'assignKeys numbers listed stories without a key, once each',
    { type: 'assignKeys', itemIds: ['c', 'd', 'gone', 'a'] },
    (doc) => {
      expect([doc.stories.c.keyNum, doc.stories.d.keyNum, doc.stories.a.keyNum]).toEqual([8, 7, 9]);
      expect([doc.keySeq, 'gone' in doc.stories]).toEqual([9, false]);
    },
  ],
  [
    'newStory ranks it now with its epic and the next key',
    { type: 'newStory', itemId: 'n', epicId: 'ep1', at },
    (doc) =>
      expect(doc.stories.n).toMatchObject({ rank: at, epicId: 'ep1', keyNum: 8, state: 'backlog' }),
  ],
  [
    'pullIntoSprint puts a backlog story into the running sprint and logs the scope change',
    {
      type: 'pullIntoSprint',
      itemId: 'd',
      sprintId: 's1',
      at,
      event: {
        id: 'ev1',
        sprintId: 's1',
        at,
        kind: 'add',
        itemId: 'd',
        itemName: 'Login',
        delta: 0,
        by: 'Ann',
        why: 'Urgent',
      },
    },
    (doc) => {
      expect(doc.stories.d).toMatchObject({ sprintId: 's1', state: 'todo' });
      expect(doc.events.map((e) => e.id)).toEqual(['ev1']);
      expect(find(doc, 's1')?.committed).toEqual([]);
    },
  ],
  [
    'pullIntoSprint into a sprint being planned keeps the story in backlog state',
    { type: 'pullIntoSprint', itemId: 'd', sprintId: 's2', at, event: null },
    (doc) => expect(doc.stories.d).toMatchObject({ sprintId: 's2', state: 'backlog' }),
  ],
  [
    'pullIntoSprint leaves a story that is already in a sprint',
    { type: 'pullIntoSprint', itemId: 'c', sprintId: 's2', at, event: null },
    (doc) => expect(doc.stories.c).toMatchObject({ sprintId: 's1', state: 'doing' }),
  ],
  [
    'pokerVote replaces the seat’s earlier vote',
    { type: 'pokerVote', itemId: 'd', name: 'Ann', value: '5', at },
    (doc) => expect(doc.poker.d.votes).toEqual([{ name: 'Ann', value: '5' }]),
  ],
  [
    'pokerVote opens a session for a story without one',
    { type: 'pokerVote', itemId: 'e', name: 'Bo', value: '?', at },
    (doc) =>
      expect(doc.poker.e).toEqual({
        itemId: 'e',
        votes: [{ name: 'Bo', value: '?' }],
        revealed: false,
        at,
        round: 1,
        history: [],
      }),
  ],
  [
    'pokerWithdraw takes the seat’s vote back',
    { type: 'pokerWithdraw', itemId: 'd', name: 'Ann' },
    (doc) => expect(doc.poker.d.votes).toEqual([]),
  ],
  [
    'pokerReveal turns the cards and starts the discussion timer',
    { type: 'pokerReveal', itemId: 'd', discussUntil: at + 120_000 },
    (doc) => expect(doc.poker.d).toMatchObject({ revealed: true, discussUntil: at + 120_000 }),
  ],
  [
    'pokerRevote keeps the round in the history',
    { type: 'pokerRevote', itemId: 'd' },
    (doc) =>
      expect(doc.poker.d).toMatchObject({
        round: 2,
        votes: [],
        history: [{ round: 1, votes: [{ name: 'Ann', value: '3' }] }],
      }),
  ],
  [
    'pokerReset clears the table',
    { type: 'pokerReset', itemId: 'd', at },
    (doc) => expect(doc.poker.d).toMatchObject({ votes: [], round: 1, history: [], at }),
  ],
  [
    'pokerAccept sets the points, ½ as 0.5, and closes the session',
    { type: 'pokerAccept', itemId: 'd', card: '½', at },
    (doc) => expect([doc.stories.d.points, 'd' in doc.poker]).toEqual([0.5, false]),
  ],
  [
    'pokerAccept of a card that is not a number changes nothing',
    { type: 'pokerAccept', itemId: 'd', card: '?', at },
    (doc) => expect([doc.stories.d.points, 'd' in doc.poker]).toEqual([null, true]),
  ],
  [
    'addAnchor replaces the anchor of the same size',
    { type: 'addAnchor', anchor: { id: 'an3', points: '8', itemId: 'c', note: 'Redo' } },
    (doc) => expect(doc.anchors.map((a) => a.id)).toEqual(['an1', 'an3']),
  ],
  [
    'addAnchor keeps the list sorted by size',
    { type: 'addAnchor', anchor: { id: 'an3', points: '3', itemId: 'c', note: 'Mid' } },
    (doc) => expect(doc.anchors.map((a) => a.points)).toEqual(['2', '3', '8']),
  ],
  [
    'removeAnchor removes it',
    { type: 'removeAnchor', id: 'an1' },
    (doc) => expect(doc.anchors.map((a) => a.id)).toEqual(['an2']),
  ],
];

describe('applyScrumOp', () => {
  it.each(cases)('%s', (_, op, check) => {
    const doc = fixture();
    applyScrumOp(doc, op);
    check(doc);
    // Records survive storage unchanged, so the queue can hold them.
    expect(JSON.parse(JSON.stringify(op))).toEqual(op);
  });

  it('refuses a move into a lane at its limit but never blocks leaving it', () => {
    const doc = fixture();
    doc.stories.x = story({ state: 'doing', sprintId: 's1' });
    doc.stories.y = story({ state: 'todo', sprintId: 's1' });
    applyScrumOp(doc, { type: 'moveStory', itemId: 'y', lane: 'doing', at });
    expect(doc.stories.y.state).toBe('todo');
    applyScrumOp(doc, { type: 'moveStory', itemId: 'c', lane: 'review', at });
    applyScrumOp(doc, { type: 'moveStory', itemId: 'y', lane: 'doing', at });
    expect([doc.stories.c.state, doc.stories.y.state]).toEqual(['review', 'doing']);
  });

  it('completes a sprint of 8 stories with 5 done', () => {
    const doc = emptyScrumDocument();
    doc.sprints = [sprint({ goals: [] })];
    for (let i = 0; i < 8; i++) {
      doc.stories[`s${i}`] = story({
        points: i + 1,
        sprintId: 's1',
        state: i < 5 ? 'done' : 'doing',
        goalId: 'g1',
      });
    }
    applyScrumOp(doc, { type: 'completeSprint', sprintId: 's1', at });
    expect(doc.sprints[0].completedPoints).toBe(1 + 2 + 3 + 4 + 5);
    const back = Object.values(doc.stories).filter((s) => s.state === 'backlog');
    expect(back).toHaveLength(3);
    expect(back.every((s) => s.sprintId === null && s.goalId === null)).toBe(true);
  });

  it.each([
    ['unknown operations', { type: 'explode' } as unknown as ScrumOp],
    [
      'negative points',
      { type: 'patchStory', itemId: 'd', patch: { points: -1 }, at } satisfies ScrumOp,
    ],
  ])('throws on %s and leaves the document alone', (_, op) => {
    const doc = fixture();
    expect(() => applyScrumOp(doc, op)).toThrow();
    expect(doc).toEqual(fixture());
  });
});

describe('updateScrumDocument', () => {
  beforeEach(() => {
    localStorage.clear();
    setScrumSaveHook(() => {});
    setScrumOpHook(() => {});
  });

  it('applies, stores and hands the operation on', () => {
    const seen = vi.fn();
    setScrumOpHook(seen);
    const op: ScrumOp = { type: 'addTeamMember', name: 'Bo' };
    expect(updateScrumDocument('b1', op).team).toEqual(['Bo']);
    expect(readScrumDocument('b1').team).toEqual(['Bo']);
    expect(seen).toHaveBeenCalledWith('b1', op);
  });

  it('keeps one snapshot per sprint and day and writes only when it changed', () => {
    const saved = vi.fn();
    setScrumSaveHook(saved);
    snapshotRemaining('b1', 's1', 13, T);
    snapshotRemaining('b1', 's1', 13, T + 3_600_000);
    snapshotRemaining('b1', 's1', 8, T + 7_200_000);
    snapshotRemaining('b1', 's1', 5, T + DAY_MS);
    expect(readScrumDocument('b1').snaps).toEqual([
      { sprintId: 's1', day: '2026-01-05', remaining: 8, at: T + 7_200_000 },
      { sprintId: 's1', day: '2026-01-06', remaining: 5, at: T + DAY_MS },
    ]);
    expect(saved).toHaveBeenCalledTimes(3);
  });
});
