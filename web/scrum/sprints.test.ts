import { afterEach, describe, expect, it } from 'vitest';
import { defaultStory, emptyScrumDocument, type ScrumDocument, type Sprint } from './document';
import {
  burndown,
  capacityCheck,
  flatDuration,
  laneForStatus,
  forecast,
  laneLocked,
  outstandingPoints,
  remainingPoints,
  sprintDays,
  velocity,
  wipStatus,
  workingDays,
} from './sprints';

const DAY = 86_400_000;
const HOUR = 3_600_000;
const at = (iso: string) => Date.parse(iso);
const sprint = (patch: Partial<Sprint>): Sprint => ({
  id: 's1',
  name: 'Sprint 1',
  goal: '',
  startAt: at('2026-01-05T09:00:00Z'), // a Monday
  endAt: at('2026-01-16T09:00:00Z'), // the Friday after next
  capacity: 0,
  state: 'active',
  committed: [],
  goals: [],
  wip: {},
  dod: [],
  ...patch,
});

describe('sprint days', () => {
  const tz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = tz;
  });

  it.each([
    ['Monday to the Friday after next', '2026-01-05T09:00Z', '2026-01-16T18:00Z', 12, 10],
    ['a quick-start fortnight from a Monday', '2026-01-05T09:00Z', '2026-01-19T09:00Z', 15, 11],
    ['a fortnight from a Wednesday', '2026-01-07T09:00Z', '2026-01-21T09:00Z', 15, 11],
    ['a fortnight from a Saturday', '2026-01-10T09:00Z', '2026-01-24T09:00Z', 15, 10],
    ['one weekend only', '2026-01-10T01:00Z', '2026-01-11T23:00Z', 2, 0],
    ['a single day', '2026-01-07T01:00Z', '2026-01-07T23:00Z', 1, 1],
    ['an end before the start', '2026-01-07T09:00Z', '2026-01-05T09:00Z', 0, 0],
  ])('%s', (_, start, end, days, working) => {
    const list = sprintDays(at(start), at(end));
    expect(list).toHaveLength(days);
    expect(new Set(list.map((d) => d.day)).size).toBe(days);
    expect(workingDays({ startAt: at(start), endAt: at(end) })).toBe(working);
  });

  it('stops at 400 days', () => {
    expect(sprintDays(at('2026-01-01T00:00Z'), at('2030-01-01T00:00Z'))).toHaveLength(400);
  });

  it('names days by date and judges weekends by the local calendar', () => {
    process.env.TZ = 'America/New_York';
    // Friday 23:00 in New York is already Saturday in UTC.
    const fri = at('2026-01-10T04:00Z');
    expect(sprintDays(fri, fri)).toEqual([{ day: '2026-01-09', weekend: false }]);
    // Across the spring clock change every calendar day appears exactly once.
    const days = sprintDays(at('2026-03-06T17:00Z'), at('2026-03-10T16:00Z')).map((d) => d.day);
    expect(days).toEqual(['2026-03-06', '2026-03-07', '2026-03-08', '2026-03-09', '2026-03-10']);
  });
});

describe('work-in-progress limits', () => {
  it.each([
    [{ doing: 3 }, 'doing', 2, { limit: 3, over: false, at: false }, false],
    [{ doing: 3 }, 'doing', 3, { limit: 3, over: false, at: true }, true],
    [{ doing: 3 }, 'doing', 4, { limit: 3, over: true, at: false }, true],
    [{ doing: 3 }, 'review', 9, { limit: 0, over: false, at: false }, false],
    [{ doing: 0 }, 'doing', 5, { limit: 0, over: false, at: false }, false],
    [{ doing: -2 }, 'doing', 5, { limit: 0, over: false, at: false }, false],
  ] as const)('wip %o lane %s count %i', (wip, lane, count, status, locked) => {
    const sp = sprint({ wip });
    expect(wipStatus(sp, lane, count)).toEqual({ count, ...status });
    expect(laneLocked(sp, lane, count)).toBe(locked);
  });
});

function burnFixture(): ScrumDocument {
  const doc = emptyScrumDocument();
  doc.stories = {
    a: { ...defaultStory(1), points: 5, state: 'doing', sprintId: 's1' },
    b: { ...defaultStory(1), points: 7, state: 'todo', sprintId: 's1' },
    c: { ...defaultStory(1), points: 8, state: 'done', sprintId: 's1' },
    d: { ...defaultStory(1), points: 3, state: 'backlog' },
  };
  doc.snaps = [
    { sprintId: 's1', day: '2026-01-05', remaining: 20, at: at('2026-01-05T10:00Z') },
    { sprintId: 's1', day: '2026-01-06', remaining: 15, at: at('2026-01-06T10:00Z') },
    { sprintId: 's9', day: '2026-01-07', remaining: 1, at: at('2026-01-07T10:00Z') },
  ];
  const ev = { kind: 'add' as const, itemId: 'x', itemName: 'X', by: 'Ann', why: '' };
  doc.events = [
    { ...ev, id: 'e1', sprintId: 's1', at: at('2026-01-06T11:00Z'), delta: 3 },
    { ...ev, id: 'e2', sprintId: 's1', at: at('2026-01-07T11:00Z'), delta: -2 },
    { ...ev, id: 'e3', sprintId: 's9', at: at('2026-01-06T11:00Z'), delta: 50 },
  ];
  return doc;
}

describe('burndown', () => {
  const committed = [
    { itemId: 'a', points: 5 },
    { itemId: 'b', points: 7 },
    { itemId: 'c', points: 8 },
  ];

  it('burns the ideal over working days only and steps the actual through snapshots', () => {
    const doc = burnFixture();
    const sp = sprint({ committed });
    const remaining = remainingPoints(doc, 's1');
    expect(remaining).toBe(12);
    const b = burndown(doc, sp, remaining, at('2026-01-08T15:00Z'));
    expect(b.points.map((p) => [p.day.slice(8), p.ideal, p.actual])).toEqual([
      ['05', 18, 20],
      ['06', 16, 15],
      ['07', 14, 15], // no snapshot: the last known figure carries on
      ['08', 12, 12], // today: the current remaining
      ['09', 10, null],
      ['10', 10, null],
      ['11', 10, null],
      ['12', 8, null],
      ['13', 6, null],
      ['14', 4, null],
      ['15', 2, null],
      ['16', 0, null],
    ]);
    expect(b.points[1].events.map((e) => e.id)).toEqual(['e1']);
    expect(b.points[5].weekend).toBe(true);
    expect(b).toMatchObject({ committed: 20, added: 3, removed: 2, total: 21, workingDays: 10 });
    expect(b.max).toBe(20);
  });

  it('has no burn at all for a sprint without working days', () => {
    const sp = sprint({
      committed,
      startAt: at('2026-01-10T09:00Z'),
      endAt: at('2026-01-11T09:00Z'),
    });
    const b = burndown(emptyScrumDocument(), sp, 30, at('2026-01-20T00:00Z'));
    expect(b.points.map((p) => p.ideal)).toEqual([20, 20]);
    expect(b.max).toBe(30);
  });

  it.each([
    ['unchanged for 49 hours', 'active', 15, 49, true],
    ['unchanged for 47 hours', 'active', 15, 47, false],
    ['moved since the last snapshot', 'active', 14, null, false],
    ['a sprint that is not running', 'complete', 15, null, false],
  ] as const)('flatline when %s', (_, state, remaining, hours, flat) => {
    const doc = burnFixture();
    // Same figure on two days: the run starts at the earlier one.
    doc.snaps.push({
      sprintId: 's1',
      day: '2026-01-07',
      remaining: 15,
      at: at('2026-01-07T10:00Z'),
    });
    const since = at('2026-01-06T10:00Z');
    const now = since + (hours ?? 10) * HOUR;
    const b = burndown(doc, sprint({ committed, state }), remaining, now);
    expect(b.flatHours).toBe(hours);
    expect(b.flatlined).toBe(flat);
  });
});

function history(...sprints: [number, number, number | undefined, number][]): ScrumDocument {
  const doc = emptyScrumDocument();
  doc.sprints = sprints.map(([start, committed, delivered, lengthDays], i) =>
    sprint({
      id: `s${i}`,
      state: 'complete',
      startAt: start * DAY,
      endAt: (start + lengthDays) * DAY,
      committed: [{ itemId: 'x', points: committed }],
      completedPoints: delivered,
    }),
  );
  return doc;
}

describe('velocity', () => {
  it('rows by start with averages, extremes and reliability', () => {
    const doc = history([30, 10, 5, 14], [0, 20, 20, 14], [15, 0, 4, 14], [45, 10, undefined, 14]);
    doc.sprints.push(sprint({ id: 'live', state: 'active', completedPoints: 99 }));
    const v = velocity(doc, 3);
    expect(v.rows.map((r) => [r.committed, r.delivered, r.ratio])).toEqual([
      [20, 20, 1],
      [0, 4, 0],
      [10, 5, 0.5],
      [10, 0, 0],
    ]);
    expect(v).toMatchObject({ average: 29 / 4, rolling: 3, best: 20, worst: 0, reliability: 0.75 });
  });

  it('is all zero without completed sprints', () => {
    expect(velocity(emptyScrumDocument())).toMatchObject({
      rows: [],
      average: 0,
      rolling: 0,
      best: 0,
      worst: 0,
      reliability: 0,
    });
  });
});

describe('forecast', () => {
  const now = 1000 * DAY;

  it('uses every completed sprint when the window is wider than the history', () => {
    const doc = history([0, 10, 10, 14], [14, 20, 20, 14]);
    expect(forecast(doc, 45, 5, now)).toEqual({
      outstanding: 45,
      mean: 15,
      sampled: 2,
      sprintsNeeded: 3,
      projected: now + 3 * 14 * DAY,
      optimistic: now + 3 * 14 * DAY,
      pessimistic: now + 5 * 14 * DAY,
    });
  });

  it('samples the latest sprints by end and averages their length', () => {
    const doc = history([0, 10, 2, 7], [10, 10, 10, 10], [30, 10, 20, 20]);
    const f = forecast(doc, 30, 2, now);
    expect(f).toMatchObject({ mean: 15, sampled: 2, sprintsNeeded: 2 });
    expect(f?.projected).toBe(now + 2 * 15 * DAY);
  });

  it('leaves the pessimistic date out when a sprint delivered nothing', () => {
    const f = forecast(history([0, 10, 0, 14], [14, 10, 10, 14]), 10, 3, now);
    expect(f).toMatchObject({ sprintsNeeded: 2, pessimistic: null });
  });

  it.each([
    ['no completed sprints', emptyScrumDocument(), 10],
    ['nothing outstanding', history([0, 10, 10, 14]), 0],
    ['nothing ever delivered', history([0, 10, 0, 14]), 10],
    ['no recorded deliveries', history([0, 10, undefined, 14]), 10],
  ])('gives none with %s', (_, doc, outstanding) => {
    expect(forecast(doc, outstanding, 3, now)).toBeNull();
  });

  it('counts outstanding points over every story not done', () => {
    expect(outstandingPoints(burnFixture())).toBe(15);
  });
});

describe('capacityCheck', () => {
  it.each([
    [0, 10, 'none', 'Capacity not set — no over-commitment check.'],
    [-5, 10, 'none', 'Capacity not set — no over-commitment check.'],
    [20, 25, 'over', 'Over capacity by 5 points. Something will not finish.'],
    [20, 20, 'ok', 'At a realistic commitment for the available capacity.'],
    [20, 17, 'ok', 'At a realistic commitment for the available capacity.'],
    [20, 16, 'under', '4 points of capacity still uncommitted.'],
  ])('capacity %i with %i committed', (capacity, committed, level, text) => {
    expect(capacityCheck(capacity, committed)).toMatchObject({ level, text });
  });
});

describe('words for the sprint board', () => {
  it.each([
    ['Done', 'done'],
    ['Completed', 'done'],
    ['Closed (won)', 'done'],
    ['In review', 'review'],
    ['Testing', 'review'],
    ['Working on it', 'doing'],
    ['In progress', 'doing'],
    ['Stuck', 'doing'],
    ['Not started', 'todo'],
    ['', 'todo'],
    [null, 'todo'],
  ])('status %j goes to %s', (status, lane) => {
    expect(laneForStatus(status)).toBe(lane);
  });

  it.each([
    [null, 'a while'],
    [0.5, 'less than an hour'],
    [1.4, '1 hours'],
    [47.6, '48 hours'],
    [48, '2.0 days'],
    [60, '2.5 days'],
    [250, '10 days'],
    [300, '13 days'],
  ])('flat for %s hours reads %j', (hours, text) => {
    expect(flatDuration(hours)).toBe(text);
  });
});
