// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { emptyScrumDocument, readScrumDocument } from './document';
import { applyScrumOp } from './operations';
import { buildSampleSprint, seedScrumSprint } from './sample';
import { remainingPoints } from './sprints';

const NOW = Date.UTC(2026, 11, 14, 10);
const DAY = 86_400_000;
const items = {
  'Product backlog': ['b1', 'b2', 'b3', 'b4'],
  'Current sprint': ['c1', 'c2', 'c3'],
  Done: ['d1'],
};

describe('the scrum sample sprint', () => {
  beforeEach(() => localStorage.clear());

  it('gives each seeded item its story, points, lane and rank', () => {
    const s = buildSampleSprint(items, 0, NOW);
    const rows = Object.entries(s.stories).map(([id, st]) => [
      id,
      st.points,
      st.state,
      st.sprintId === s.sprint.id,
      st.rank,
      st.keyNum,
      st.epicId === s.epics[0].id,
      st.goalId !== null,
      st.doneAt,
      st.criteria[0].met,
    ]);
    expect(rows).toEqual([
      ['b1', 5, 'backlog', false, 1000, 1, true, false, null, false],
      ['b2', 3, 'backlog', false, 2000, 2, false, false, null, false],
      ['b3', 8, 'backlog', false, 3000, 3, false, false, null, false],
      ['b4', 2, 'backlog', false, 4000, 4, true, false, null, false],
      ['c1', 3, 'review', true, 5000, 5, true, true, null, false],
      ['c2', 5, 'doing', true, 6000, 6, false, true, null, false],
      ['c3', 2, 'todo', true, 7000, 7, false, true, null, false],
      ['d1', 1, 'done', true, 8000, 8, true, true, NOW - DAY, true],
    ]);
    expect(s.keySeq).toBe(8);
    expect(Object.values(s.stories).every((st) => Object.values(st.invest).every(Boolean))).toBe(
      true,
    );
  });

  it('commits 11 points and burns down to 10 once the done story counts', () => {
    const s = buildSampleSprint(items, 0, NOW);
    expect(s.sprint.committed.reduce((a, c) => a + c.points, 0)).toBe(11);
    expect(s.sprint.startAt).toBe(NOW - 4 * DAY);
    expect(s.sprint.endAt - s.sprint.startAt).toBe(14 * DAY);
    expect(s.sprint.state).toBe('active');
    expect(s.snaps.map((x) => [x.day, x.remaining])).toEqual([
      ['2026-12-10', 11],
      ['2026-12-11', 11],
      ['2026-12-12', 10],
      ['2026-12-13', 10],
      ['2026-12-14', 10],
    ]);
    expect(s.epics.map((e) => e.name)).toEqual(['Account & access', 'Billing', 'Findability']);
    expect(s.team).toEqual(['Alex', 'Priya', 'Sam', 'Jordan']);
  });

  it('writes the sample into the board document in one update, once', () => {
    seedScrumSprint('B', items, NOW);
    const doc = readScrumDocument('B');
    expect(doc.sprints).toHaveLength(1);
    expect(Object.keys(doc.stories)).toHaveLength(8);
    expect(doc.keySeq).toBe(8);
    expect(remainingPoints(doc, doc.sprints[0].id)).toBe(10);
  });

  it('replays as a no-op once its sprint is there', () => {
    const doc = emptyScrumDocument();
    const op = { type: 'seedSample' as const, ...buildSampleSprint(items, 0, NOW) };
    applyScrumOp(doc, op);
    doc.stories.b1.points = 13;
    applyScrumOp(doc, op);
    expect(doc.sprints).toHaveLength(1);
    expect(doc.snaps).toHaveLength(5);
    expect(doc.epics).toHaveLength(3);
    expect(doc.team).toHaveLength(4);
    expect(doc.stories.b1.points).toBe(13);
  });
});
