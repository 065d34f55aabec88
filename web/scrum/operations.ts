// Every change of scrum data is one of these records, applied by `applyScrumOp`. Records carry
// their own ids and times, so they can be stored, sent and replayed: after a conflict they run
// again over another client's newer document, so each one looks things up by id and does
// nothing when what it names is gone.
import {
  defaultStory,
  readScrumDocument,
  type Anchor,
  writeScrumDocument,
  type Lane,
  type ScopeEvent,
  type ScrumDocument,
  type Snapshot,
  type Sprint,
  type Story,
  type Swimlane,
} from './document';
import { cardNumber, newPokerSession, nextPokerRound } from './poker';
import { laneLocked } from './sprints';
import { assignStoryKeys, rerank } from './stories';

export const DAY_MS = 86_400_000;
export const QUICK_SPRINT_MS = 14 * DAY_MS;
export const DEFAULT_WIP: Sprint['wip'] = { doing: 3, review: 2 };
export const QUICK_DOD = ['Acceptance criteria met', 'Reviewed', 'Client informed'];
export const PLANNED_DOD = [
  'Acceptance criteria met',
  'Code reviewed',
  'Tests written and passing',
  'Merged to main',
];

/** Story fields a plain edit may set; state, sprint and key go through their own operations. */
export type StoryPatch = Partial<
  Pick<
    Story,
    | 'points'
    | 'rank'
    | 'acceptance'
    | 'blocked'
    | 'blockedWhy'
    | 'epicId'
    | 'asA'
    | 'iWant'
    | 'soThat'
    | 'criteria'
    | 'goalId'
    | 'linkBoardId'
    | 'linkItemId'
    | 'invest'
  >
>;

export type ScrumOp =
  | { type: 'patchStory'; itemId: string; patch: StoryPatch; at: number }
  | { type: 'moveStory'; itemId: string; lane: Lane; at: number }
  | { type: 'setStorySprint'; itemId: string; sprintId: string | null; at: number }
  | {
      type: 'createSprint';
      id: string;
      name: string;
      days: number;
      goal: string;
      goalId: string;
      goalColor: string;
      at: number;
    }
  | { type: 'startSprint'; sprintId: string; at: number }
  | { type: 'completeSprint'; sprintId: string; at: number }
  | {
      type: 'quickStartSprint';
      id: string;
      name: string;
      items: { itemId: string; lane: Lane }[];
      at: number;
    }
  | { type: 'setCapacity'; sprintId: string; capacity: number }
  | { type: 'addGoal'; sprintId: string; goalId: string; name: string; color: string }
  | { type: 'removeGoal'; sprintId: string; goalId: string }
  | { type: 'setWip'; sprintId: string; lane: Lane; limit: number }
  | { type: 'addDod'; sprintId: string; text: string }
  | { type: 'removeDod'; sprintId: string; text: string }
  | { type: 'addTeamMember'; name: string }
  | { type: 'removeTeamMember'; name: string }
  | { type: 'addEpic'; id: string; name: string; color: string }
  | { type: 'addScopeEvent'; event: ScopeEvent }
  | { type: 'snapshot'; sprintId: string; day: string; remaining: number; at: number }
  | { type: 'assignKeys'; itemIds: string[] }
  | { type: 'rerank'; itemIds: string[]; at: number }
  | { type: 'newStory'; itemId: string; epicId: string | null; at: number }
  | {
      type: 'pullIntoSprint';
      itemId: string;
      sprintId: string;
      event: ScopeEvent | null;
      at: number;
    }
  | { type: 'pokerVote'; itemId: string; name: string; value: string; at: number }
  | { type: 'pokerWithdraw'; itemId: string; name: string }
  | { type: 'pokerReveal'; itemId: string; discussUntil: number | null }
  | { type: 'pokerReset'; itemId: string; at: number }
  | { type: 'pokerRevote'; itemId: string }
  | { type: 'pokerAccept'; itemId: string; card: string; at: number }
  | { type: 'addAnchor'; anchor: Anchor }
  | { type: 'removeAnchor'; id: string }
  | {
      type: 'seedSample';
      epics: Swimlane[];
      team: string[];
      sprint: Sprint;
      stories: Record<string, Story>;
      snaps: Snapshot[];
      keySeq: number;
    };

function story(doc: ScrumDocument, itemId: string, at: number): Story {
  const s = { ...defaultStory(at), ...doc.stories[itemId] };
  doc.stories[itemId] = s;
  return s;
}

const sprintById = (doc: ScrumDocument, id: string) => doc.sprints.find((s) => s.id === id);
const pointsOf = (s: Story | undefined) =>
  typeof s?.points === 'number' && Number.isFinite(s.points) ? s.points : 0;

function sprintStories(doc: ScrumDocument, sprintId: string): [string, Story][] {
  return Object.entries(doc.stories).filter(([, s]) => s.sprintId === sprintId);
}

function laneCount(doc: ScrumDocument, sprintId: string, lane: Lane): number {
  return sprintStories(doc, sprintId).filter(([, s]) => s.state === lane).length;
}

function complete(doc: ScrumDocument, sprint: Sprint, at: number): void {
  let delivered = 0;
  for (const [, s] of sprintStories(doc, sprint.id)) {
    if (s.state === 'done') {
      delivered += pointsOf(s);
    } else {
      s.sprintId = null;
      s.state = 'backlog';
      s.goalId = null;
    }
  }
  sprint.state = 'complete';
  sprint.completedPoints = delivered;
  sprint.endAt = at;
}

// A sprint replaced by a newly started one is closed as if completed, so its delivered points
// count in velocity and its unfinished stories are not left in a closed sprint.
function completeActive(doc: ScrumDocument, at: number): void {
  for (const sp of doc.sprints) if (sp.state === 'active') complete(doc, sp, at);
}

function sprintDays(days: number): number {
  if (!Number.isFinite(days) || days <= 0) return 14;
  return Math.min(60, days);
}

/** Applies one operation to the document in place. */
export function applyScrumOp(doc: ScrumDocument, op: ScrumOp): void {
  switch (op.type) {
    case 'patchStory': {
      const p = op.patch.points;
      if (p !== undefined && p !== null && !(Number.isFinite(p) && p >= 0)) {
        throw new Error('Story points must be a number of 0 or more.');
      }
      Object.assign(story(doc, op.itemId, op.at), op.patch);
      return;
    }
    case 'moveStory': {
      const s = story(doc, op.itemId, op.at);
      if (s.state === op.lane) return;
      if (s.sprintId !== null) {
        const sp = sprintById(doc, s.sprintId);
        if (sp && laneLocked(sp, op.lane, laneCount(doc, sp.id, op.lane))) return;
      }
      s.state = op.lane;
      s.doneAt = op.lane === 'done' ? op.at : null;
      return;
    }
    case 'setStorySprint': {
      const s = story(doc, op.itemId, op.at);
      if (op.sprintId !== null && !sprintById(doc, op.sprintId)) return;
      s.sprintId = op.sprintId;
      if (op.sprintId === null) {
        s.goalId = null;
        if (s.state !== 'done') s.state = 'backlog';
      }
      return;
    }
    case 'createSprint': {
      if (sprintById(doc, op.id)) return;
      const name = op.goal.trim();
      doc.sprints.push({
        id: op.id,
        name: op.name,
        goal: name,
        startAt: op.at,
        endAt: op.at + sprintDays(op.days) * DAY_MS,
        capacity: 0,
        state: 'planning',
        committed: [],
        goals: name ? [{ id: op.goalId, name, color: op.goalColor }] : [],
        wip: { ...DEFAULT_WIP },
        dod: [...PLANNED_DOD],
      });
      return;
    }
    case 'startSprint': {
      const sp = sprintById(doc, op.sprintId);
      if (!sp || sp.state !== 'planning') return;
      completeActive(doc, op.at);
      const mine = sprintStories(doc, sp.id);
      sp.committed = mine.map(([itemId, s]) => ({ itemId, points: pointsOf(s) }));
      sp.state = 'active';
      sp.startAt = op.at;
      for (const [, s] of mine) if (s.state === 'backlog') s.state = 'todo';
      return;
    }
    case 'completeSprint': {
      const sp = sprintById(doc, op.sprintId);
      if (sp && sp.state === 'active') complete(doc, sp, op.at);
      return;
    }
    case 'quickStartSprint': {
      if (sprintById(doc, op.id)) return;
      completeActive(doc, op.at);
      const taken = op.items.filter(
        ({ itemId }) => (doc.stories[itemId]?.sprintId ?? null) === null,
      );
      doc.sprints.push({
        id: op.id,
        name: op.name,
        goal: '',
        startAt: op.at,
        endAt: op.at + QUICK_SPRINT_MS,
        capacity: 0,
        state: 'active',
        committed: taken.map(({ itemId }) => ({ itemId, points: pointsOf(doc.stories[itemId]) })),
        goals: [],
        wip: { ...DEFAULT_WIP },
        dod: [...QUICK_DOD],
      });
      for (const { itemId, lane } of taken) {
        const s = story(doc, itemId, op.at);
        s.sprintId = op.id;
        if (s.state === 'backlog') {
          s.state = lane;
          s.doneAt = lane === 'done' ? op.at : null;
        }
        if (s.keyNum === null) s.keyNum = ++doc.keySeq;
      }
      return;
    }
    case 'setCapacity': {
      const sp = sprintById(doc, op.sprintId);
      if (sp) sp.capacity = Number.isFinite(op.capacity) ? Math.max(0, Math.round(op.capacity)) : 0;
      return;
    }
    case 'addGoal': {
      const sp = sprintById(doc, op.sprintId);
      const name = op.name.trim();
      if (sp && name && !sp.goals.some((g) => g.id === op.goalId)) {
        sp.goals.push({ id: op.goalId, name, color: op.color });
      }
      return;
    }
    case 'removeGoal': {
      const sp = sprintById(doc, op.sprintId);
      if (sp) sp.goals = sp.goals.filter((g) => g.id !== op.goalId);
      return;
    }
    case 'setWip': {
      const sp = sprintById(doc, op.sprintId);
      if (!sp) return;
      const n = Number.isFinite(op.limit) ? Math.round(op.limit) : 0;
      sp.wip = { ...sp.wip, [op.lane]: n > 0 ? Math.min(99, n) : 0 };
      return;
    }
    case 'addDod': {
      const sp = sprintById(doc, op.sprintId);
      const text = op.text.trim();
      if (sp && text) sp.dod.push(text);
      return;
    }
    case 'removeDod': {
      const sp = sprintById(doc, op.sprintId);
      const at = sp ? sp.dod.indexOf(op.text) : -1;
      if (sp && at >= 0) sp.dod.splice(at, 1);
      return;
    }
    case 'addTeamMember': {
      const name = op.name.trim();
      if (name && !doc.team.includes(name)) doc.team.push(name);
      return;
    }
    case 'removeTeamMember':
      doc.team = doc.team.filter((n) => n !== op.name);
      return;
    case 'addEpic': {
      const name = op.name.trim();
      if (name && !doc.epics.some((e) => e.id === op.id)) {
        doc.epics.push({ id: op.id, name, color: op.color });
      }
      return;
    }
    case 'addScopeEvent':
      if (!doc.events.some((e) => e.id === op.event.id)) doc.events.push({ ...op.event });
      return;
    case 'snapshot': {
      const i = doc.snaps.findIndex((s) => s.sprintId === op.sprintId && s.day === op.day);
      const snap = { sprintId: op.sprintId, day: op.day, remaining: op.remaining, at: op.at };
      if (i < 0) doc.snaps.push(snap);
      else if (doc.snaps[i].remaining !== op.remaining) doc.snaps[i] = snap;
      return;
    }
    case 'assignKeys':
      assignStoryKeys(doc, op.itemIds);
      return;
    case 'rerank':
      for (const id of op.itemIds) story(doc, id, op.at);
      rerank(doc, op.itemIds);
      return;
    case 'newStory': {
      const s = story(doc, op.itemId, op.at);
      s.rank = op.at;
      s.epicId = op.epicId;
      assignStoryKeys(doc, [op.itemId]);
      return;
    }
    case 'pullIntoSprint': {
      const sp = sprintById(doc, op.sprintId);
      const s = doc.stories[op.itemId];
      // Only a backlog story joins, and only a sprint that has not closed.
      if (!sp || sp.state === 'complete' || (s && s.sprintId !== null)) return;
      const st = story(doc, op.itemId, op.at);
      st.sprintId = sp.id;
      if (sp.state === 'active') {
        st.state = 'todo';
        st.doneAt = null;
        if (op.event && !doc.events.some((e) => e.id === op.event?.id)) {
          doc.events.push({ ...op.event });
        }
      }
      return;
    }
    case 'pokerVote': {
      const session = doc.poker[op.itemId] ?? newPokerSession(op.itemId, op.at);
      if (session.revealed) return;
      session.votes = [
        ...session.votes.filter((v) => v.name !== op.name),
        { name: op.name, value: op.value },
      ];
      doc.poker[op.itemId] = session;
      return;
    }
    case 'pokerWithdraw': {
      const session = doc.poker[op.itemId];
      if (session && !session.revealed) {
        session.votes = session.votes.filter((v) => v.name !== op.name);
      }
      return;
    }
    case 'pokerReveal': {
      const session = doc.poker[op.itemId];
      if (!session || session.votes.length === 0) return;
      session.revealed = true;
      if (op.discussUntil !== null) session.discussUntil = op.discussUntil;
      return;
    }
    case 'pokerReset':
      if (doc.poker[op.itemId]) doc.poker[op.itemId] = newPokerSession(op.itemId, op.at);
      return;
    case 'pokerRevote': {
      const session = doc.poker[op.itemId];
      if (session) doc.poker[op.itemId] = nextPokerRound(session);
      return;
    }
    case 'pokerAccept': {
      const points = cardNumber(op.card);
      if (points === null || points <= 0) return;
      story(doc, op.itemId, op.at).points = points;
      delete doc.poker[op.itemId];
      return;
    }
    case 'addAnchor': {
      const size = cardNumber(op.anchor.points);
      if (size === null || doc.anchors.some((a) => a.id === op.anchor.id)) return;
      doc.anchors = doc.anchors.filter((a) => a.points !== op.anchor.points);
      doc.anchors.push({ ...op.anchor });
      doc.anchors.sort((a, b) => (cardNumber(a.points) ?? 0) - (cardNumber(b.points) ?? 0));
      return;
    }
    case 'removeAnchor':
      doc.anchors = doc.anchors.filter((a) => a.id !== op.id);
      return;
    case 'seedSample': {
      // Parts that are already there (a replay) are left as they are.
      for (const e of op.epics) if (!doc.epics.some((x) => x.id === e.id)) doc.epics.push(e);
      for (const name of op.team) if (!doc.team.includes(name)) doc.team.push(name);
      for (const [id, st] of Object.entries(op.stories)) doc.stories[id] ??= st;
      if (!sprintById(doc, op.sprint.id)) {
        doc.sprints.push(op.sprint);
        doc.snaps.push(...op.snaps);
      }
      doc.keySeq = Math.max(doc.keySeq, op.keySeq);
      return;
    }
    default:
      throw new Error(`Unknown scrum operation: ${(op as { type?: unknown }).type}`);
  }
}

type OpHook = (boardId: string, op: ScrumOp) => void;
let opHook: OpHook = () => {};

export function setScrumOpHook(hook: OpHook): void {
  opHook = hook;
}

/** The one entry point for changing scrum data. */
export function updateScrumDocument(boardId: string, op: ScrumOp): ScrumDocument {
  const doc = readScrumDocument(boardId);
  applyScrumOp(doc, op);
  writeScrumDocument(boardId, doc);
  opHook(boardId, op);
  return doc;
}

/** Records today's remaining points of a sprint, writing only when the figure changed. */
export function snapshotRemaining(
  boardId: string,
  sprintId: string,
  remaining: number,
  now = Date.now(),
): void {
  const day = new Date(now).toISOString().slice(0, 10);
  const doc = readScrumDocument(boardId);
  const held = doc.snaps.find((s) => s.sprintId === sprintId && s.day === day);
  if (held && held.remaining === remaining) return;
  updateScrumDocument(boardId, { type: 'snapshot', sprintId, day, remaining, at: now });
}
