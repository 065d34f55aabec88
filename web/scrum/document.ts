// A board's scrum data: one JSON document per board, kept in local storage. Stories are the
// board's top-level items; the document only adds scrum fields to them, keyed by item id.
// Every read normalises, so a document written by an older or damaged client still reads.

export type StoryState = 'backlog' | 'todo' | 'doing' | 'review' | 'done';
export type Lane = 'todo' | 'doing' | 'review' | 'done';
export type SprintState = 'planning' | 'active' | 'complete';

export interface Criterion {
  id: string;
  given: string;
  when: string;
  then: string;
  met: boolean;
}

export interface Invest {
  independent: boolean;
  negotiable: boolean;
  valuable: boolean;
  estimable: boolean;
  small: boolean;
  testable: boolean;
}

export interface Story {
  points: number | null;
  state: StoryState;
  sprintId: string | null;
  rank: number;
  acceptance: string;
  blocked: boolean;
  blockedWhy: string;
  doneAt: number | null;
  epicId: string | null;
  asA: string;
  iWant: string;
  soThat: string;
  criteria: Criterion[];
  goalId: string | null;
  keyNum: number | null;
  linkBoardId: string | null;
  linkItemId: string | null;
  invest: Invest;
}

export interface Swimlane {
  id: string;
  name: string;
  color: string;
}

export interface Sprint {
  id: string;
  name: string;
  goal: string;
  startAt: number;
  endAt: number;
  capacity: number;
  state: SprintState;
  committed: { itemId: string; points: number }[];
  goals: Swimlane[];
  wip: Partial<Record<Lane, number>>;
  dod: string[];
  completedPoints?: number;
}

export interface ScopeEvent {
  id: string;
  sprintId: string;
  at: number;
  kind: 'add';
  itemId: string;
  itemName: string;
  delta: number;
  by: string;
  why: string;
}

export interface Snapshot {
  sprintId: string;
  day: string;
  remaining: number;
  at: number;
}

export interface PokerVote {
  name: string;
  value: string;
}

export interface PokerSession {
  itemId: string;
  votes: PokerVote[];
  revealed: boolean;
  at: number;
  round: number;
  history: { round: number; votes: PokerVote[] }[];
  discussUntil?: number;
}

export interface Anchor {
  id: string;
  points: string;
  itemId: string;
  note: string;
}

export interface DefinitionOfReady {
  points: boolean;
  criteria: boolean;
  invest: boolean;
  unblocked: boolean;
}

export interface ScrumDocument {
  stories: Record<string, Story>;
  sprints: Sprint[];
  events: ScopeEvent[];
  snaps: Snapshot[];
  poker: Record<string, PokerSession>;
  team: string[];
  epics: Swimlane[];
  keySeq: number;
  dor: DefinitionOfReady;
  anchors: Anchor[];
}

export const SCRUM_KEY = 'velora.scrum.v1';
export const SCRUM_CHANGED = 'velora:scrum-changed';

const DOR_DEFAULT: DefinitionOfReady = {
  points: true,
  criteria: true,
  invest: false,
  unblocked: true,
};

const INVEST_NONE: Invest = {
  independent: false,
  negotiable: false,
  valuable: false,
  estimable: false,
  small: false,
  testable: false,
};

export function emptyScrumDocument(): ScrumDocument {
  return {
    stories: {},
    sprints: [],
    events: [],
    snaps: [],
    poker: {},
    team: [],
    epics: [],
    keySeq: 0,
    dor: { ...DOR_DEFAULT },
    anchors: [],
  };
}

export function defaultStory(now = Date.now()): Story {
  return {
    points: null,
    state: 'backlog',
    sprintId: null,
    rank: now,
    acceptance: '',
    blocked: false,
    blockedWhy: '',
    doneAt: null,
    epicId: null,
    asA: '',
    iWant: '',
    soThat: '',
    criteria: [],
    goalId: null,
    keyNum: null,
    linkBoardId: null,
    linkItemId: null,
    invest: { ...INVEST_NONE },
  };
}

type Loose = Record<string, unknown>;
const isObject = (v: unknown): v is Loose =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const listOf = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const objectOf = <T>(v: unknown): T => (isObject(v) ? (v as T) : ({} as T));

function normaliseStory(raw: unknown, now: number): Story {
  const s = objectOf<Partial<Story>>(raw);
  return {
    ...defaultStory(now),
    ...s,
    criteria: listOf<Criterion>(s.criteria),
    invest: { ...INVEST_NONE, ...objectOf<Partial<Invest>>(s.invest) },
  };
}

function normaliseSprint(raw: unknown): Sprint {
  const s = objectOf<Sprint>(raw);
  return {
    ...s,
    goals: listOf(s.goals),
    dod: listOf(s.dod),
    committed: listOf(s.committed),
    wip: objectOf(s.wip),
  };
}

function normalisePoker(raw: unknown): PokerSession {
  const p = objectOf<PokerSession>(raw);
  return {
    ...p,
    votes: listOf(p.votes),
    history: listOf(p.history),
    round: Number.isFinite(p.round) ? p.round : 1,
  };
}

/** Any stored value, however damaged, as a well-formed document. */
export function normaliseScrumDocument(raw: unknown, now = Date.now()): ScrumDocument {
  if (!isObject(raw)) return emptyScrumDocument();
  const stories: Record<string, Story> = {};
  for (const [id, s] of Object.entries(objectOf<Loose>(raw.stories))) {
    stories[id] = normaliseStory(s, now);
  }
  const poker: Record<string, PokerSession> = {};
  for (const [id, p] of Object.entries(objectOf<Loose>(raw.poker))) poker[id] = normalisePoker(p);
  return {
    stories,
    sprints: listOf(raw.sprints).map(normaliseSprint),
    events: listOf(raw.events),
    snaps: listOf(raw.snaps),
    poker,
    team: listOf(raw.team),
    epics: listOf(raw.epics),
    keySeq: typeof raw.keySeq === 'number' && Number.isFinite(raw.keySeq) ? raw.keySeq : 0,
    dor: { ...DOR_DEFAULT, ...objectOf<Partial<DefinitionOfReady>>(raw.dor) },
    anchors: listOf(raw.anchors),
  };
}

export function storyOf(doc: ScrumDocument, itemId: string): Story {
  return normaliseStory(doc.stories[itemId], Date.now());
}

export function makeScrumId(prefix: string, now = Date.now()): string {
  let tail = '';
  for (let i = 0; i < 6; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `${prefix}_${now.toString(36)}_${tail}`;
}

// Local storage helpers shared with the sync: one JSON object per key, keyed by board id.
// Storage that cannot be read counts as empty; writes that fail are dropped.
export function readBoardMap(key: string): Loose {
  try {
    const v: unknown = JSON.parse(globalThis.localStorage?.getItem(key) ?? 'null');
    return isObject(v) ? v : {};
  } catch {
    return {};
  }
}

export function writeBoardEntry(key: string, boardId: string, value: unknown): void {
  try {
    const all = readBoardMap(key);
    if (value === undefined) delete all[boardId];
    else all[boardId] = value;
    globalThis.localStorage?.setItem(key, JSON.stringify(all));
  } catch {
    // full or unavailable storage
  }
}

export function fireScrumEvent(name: string, detail?: unknown): void {
  const w = globalThis.window;
  if (!w) return;
  w.dispatchEvent(
    detail === undefined ? new Event(name) : new CustomEvent(name, { detail: detail }),
  );
}

export function readScrumDocument(boardId: string): ScrumDocument {
  const raw = readBoardMap(SCRUM_KEY)[boardId];
  return raw === undefined ? emptyScrumDocument() : normaliseScrumDocument(raw);
}

type SaveHook = (boardId: string) => void;
let saveHook: SaveHook = () => {};

export function setScrumSaveHook(hook: SaveHook): void {
  saveHook = hook;
}

/** Stores without the change event or the save hook: used by the sync for server copies. */
export function storeScrumDocument(boardId: string, doc: ScrumDocument): void {
  writeBoardEntry(SCRUM_KEY, boardId, doc);
}

export function writeScrumDocument(boardId: string, doc: ScrumDocument): void {
  storeScrumDocument(boardId, doc);
  fireScrumEvent(SCRUM_CHANGED);
  saveHook(boardId);
}
