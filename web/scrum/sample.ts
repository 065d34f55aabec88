// The Scrum built-in template's sample sprint: three epics, a team, one active sprint with a
// goal, a story for every seeded item and five days of burndown, written in one update.
import {
  defaultStory,
  makeScrumId,
  readScrumDocument,
  type Snapshot,
  type Sprint,
  type Story,
  type Swimlane,
} from './document';
import { DAY_MS, updateScrumDocument } from './operations';

export interface SampleSprint {
  epics: Swimlane[];
  team: string[];
  sprint: Sprint;
  stories: Record<string, Story>;
  snaps: Snapshot[];
}

const POINTS = [5, 3, 8, 2, 3, 5, 2, 1];
const EPICS: [string, string][] = [
  ['Account & access', 'var(--brand)'],
  ['Billing', 'var(--ok)'],
  ['Findability', 'var(--warn)'],
];
const SPRINT_LANES = ['review', 'doing'] as const;

/** The sample for the items made per group title; `keySeq` is the document's counter before. */
export function buildSampleSprint(
  idsByGroup: Record<string, string[]>,
  keySeq: number,
  now: number,
  makeId: (prefix: string) => string = (p) => makeScrumId(p, now),
): SampleSprint & { keySeq: number } {
  const epics = EPICS.map(([name, color]) => ({ id: makeId('ep'), name, color }));
  const goal = { id: makeId('gl'), name: 'Pricing & checkout', color: 'var(--brand)' };
  const startAt = now - 4 * DAY_MS;
  const sprint: Sprint = {
    id: makeId('sp'),
    name: 'Sprint 1',
    goal: 'A visitor can understand pricing and buy without contacting us',
    startAt,
    endAt: startAt + 14 * DAY_MS,
    capacity: 0,
    state: 'active',
    committed: [],
    goals: [goal],
    wip: { doing: 2, review: 2 },
    dod: ['Acceptance criteria met', 'Code reviewed', 'Tests passing', 'Merged to main'],
  };
  const stories: Record<string, Story> = {};
  let n = 0;
  let donePoints = 0;
  const groups: [string, 'backlog' | 'sprint' | 'done'][] = [
    ['Product backlog', 'backlog'],
    ['Current sprint', 'sprint'],
    ['Done', 'done'],
  ];
  for (const [title, place] of groups) {
    (idsByGroup[title] ?? []).forEach((itemId, index) => {
      const points = POINTS[n % POINTS.length];
      n += 1;
      keySeq += 1;
      const inSprint = place !== 'backlog';
      const done = place === 'done';
      stories[itemId] = {
        ...defaultStory(now),
        points,
        state: done ? 'done' : place === 'sprint' ? (SPRINT_LANES[index] ?? 'todo') : 'backlog',
        sprintId: inSprint ? sprint.id : null,
        rank: 1000 * n,
        epicId: epics[index % 3].id,
        goalId: inSprint ? goal.id : null,
        keyNum: keySeq,
        doneAt: done ? now - DAY_MS : null,
        criteria: [
          {
            id: makeId('ac'),
            given: 'I am signed in',
            when: 'I complete the action',
            then: 'the result is saved and visible',
            met: done,
          },
        ],
        invest: {
          independent: true,
          negotiable: true,
          valuable: true,
          estimable: true,
          small: true,
          testable: true,
        },
      };
      if (inSprint) sprint.committed.push({ itemId, points });
      if (done) donePoints += points;
    });
  }
  const committed = sprint.committed.reduce((sum, c) => sum + c.points, 0);
  const snaps: Snapshot[] = [0, 1, 2, 3, 4].map((t) => {
    const at = startAt + t * DAY_MS;
    return {
      sprintId: sprint.id,
      day: new Date(at).toISOString().slice(0, 10),
      remaining: t < 2 ? committed : committed - donePoints,
      at,
    };
  });
  return { epics, team: ['Alex', 'Priya', 'Sam', 'Jordan'], sprint, stories, snaps, keySeq };
}

/** Writes the sample sprint into the board's scrum document. */
export function seedScrumSprint(
  boardId: string,
  idsByGroup: Record<string, string[]>,
  now = Date.now(),
): void {
  const sample = buildSampleSprint(idsByGroup, readScrumDocument(boardId).keySeq, now);
  updateScrumDocument(boardId, { type: 'seedSample', ...sample });
}
