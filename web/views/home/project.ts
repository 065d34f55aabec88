// The home page's per-project figures, read from one board bundle. No UI, no commands: the
// caller hands in the completion settings and the current time.
import {
  isFinished,
  trackingLabels,
  trackingSource,
  type TrackingSettings,
} from '../../board/completion';
import { parseIsoDay } from '../../board/types';
import type { Board, BoardBundle, Column, Id, Item } from '../../board/types';
import { DAY_MS } from '../../board/types';
import { sortBy } from './ascending';
import type { EvmTask } from './evm';
import { columnCells } from './columnCells';
import { IdIndex } from './idIndex';
import { atLeast, KeptList } from './scratch';

export { startOfToday } from '../dashboard/figures';
import { startOfToday } from '../dashboard/figures';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

export const DONE_WORDS = /(done|complete|completed|closed|finished|won|signed.?off|delivered)/i;
export const BLOCKED_WORDS = /stuck|blocked|on hold|hold|waiting|paused|at risk/i;
export const STALE_MS = 14 * DAY_MS;
/** Who an assignment names when its person is not known on this board. */
export const UNKNOWN_PERSON = 'Unknown person';

export interface Tally {
  count: number;
  color: string;
}

/** An item with where it lives and the figure a card lists it by. */
export interface ItemRef {
  item: Item;
  board: Board;
  at: number;
  label?: string;
}

export interface NumTotal {
  title: string;
  sum: number;
  unit: string;
}

export interface EvmColumns {
  budget?: string;
  actual?: string;
  progress?: string;
  window?: string;
}

export interface ProjectStats {
  board: Board;
  items: Item[];
  total: number;
  done: number;
  pct: number;
  tracked: boolean;
  statusCount: Record<string, Tally>;
  dated: ItemRef[];
  overdue: ItemRef[];
  dueSoon: ItemRef[];
  /** Dated items due this week, done or not, and how many of them are done. */
  week: { total: number; done: number };
  perPerson: Record<string, number>;
  numTotals: NumTotal[];
  groups: { title: string; color: string; count: number }[];
  priorityCount: Record<string, Tally>;
  blocked: ItemRef[];
  unassigned: Item[];
  stale: Item[];
  done7: number;
  done30: number;
  doneMonth: number;
  doneMonthItems: Item[];
  openItems: Item[];
  /** Done flags by item id, for cards that mark done entries. */
  doneIds: Set<Id>;
  nextDue: number | null;
  nextItem: Item | null;
  pStart: number | null;
  pFinish: number | null;
  evmTasks: EvmTask[];
  evmCols: EvmColumns;
}

const num = (v: unknown): number | null => {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return null;
};

function parseTextTime(s: string): number | null {
  if (s.trim() === '') return null;
  const t = parseIsoDay(s.trim());
  return t !== null && Number.isFinite(t) ? t : null;
}

// The same date texts recur in many cells and boards: each is parsed once.
const textTimes = new Map<string, number | null>();

function textTime(s: string): number | null {
  let t = textTimes.get(s);
  if (t === undefined) {
    t = parseTextTime(s);
    if (textTimes.size >= 4096) textTimes.clear();
    textTimes.set(s, t);
  }
  return t;
}

// The fields are read by name rather than from a list of keys: a keyed read of a field most
// cells lack is many times slower, and these run for every dated cell of every board.
const dueField = (o: Obj) =>
  scalarTime(o.end) ??
  scalarTime(o.to) ??
  scalarTime(o.finish) ??
  scalarTime(o.date) ??
  scalarTime(o.start);
const startField = (o: Obj) => scalarTime(o.from) ?? scalarTime(o.start) ?? scalarTime(o.date);
const endField = (o: Obj) =>
  scalarTime(o.to) ?? scalarTime(o.end) ?? scalarTime(o.finish) ?? scalarTime(o.date);

/** A cell value's time: a number as is, a text as a date, an object's end-most field. */
export function timeOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return textTime(v);
  return isObj(v) ? dueField(v) : null;
}

function scalarTime(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return textTime(v);
  return null;
}

const positive = (t: number | null) => (t !== null && t > 0 ? t : null);

/** The start a value offers to the project window; times of 0 or less are ignored. */
export const spanStart = (v: unknown) => positive(isObj(v) ? startField(v) : scalarTime(v));

/** The end a value offers to the project window; times of 0 or less are ignored. */
export const spanEnd = (v: unknown) => positive(isObj(v) ? endField(v) : scalarTime(v));

/** An `updated_at` in seconds when it is too small to be milliseconds. */
export const updatedMs = (t: number) => (t < 1_000_000_000_000 ? t * 1000 : t);

// A value's due time, start and end (NaN where it has none), in a typed array: a time written
// to an object's field is boxed anew each time, which for every dated cell of every board adds up.
const DUE = 0;
const START = 1;
const END = 2;
const span = new Float64Array(3);

// A time, NaN when there is none: a number as is, a text as a date.
function timeOrNaN(x: unknown): number {
  if (typeof x === 'number') return x - x === 0 ? x : NaN;
  if (typeof x === 'string') return textTime(x) ?? NaN;
  return NaN;
}

/**
 * `timeOf`, `spanStart` and `spanEnd` of one value together, each field read once. A time
 * handed to a function or mixed with null is boxed on the heap anew, and this runs for every
 * dated cell of every board: the fields' numbers are read in place and kept apart from null,
 * and each field only where the value has it (`in`). Read where some values lack it (a date's
 * value has no `from`, a timeline's no `date`), a number is boxed even in optimised code; read
 * behind the check, only from values that have it, it is not.
 */
function readSpan(v: unknown): void {
  if (!isObj(v)) {
    const t = timeOrNaN(v);
    span[DUE] = t;
    span[START] = span[END] = t > 0 ? t : NaN;
    return;
  }
  // Not through a helper either: handed to one, a number is boxed unless the engine inlines it.
  let end = NaN;
  let to = NaN;
  let finish = NaN;
  let date = NaN;
  let start = NaN;
  let from = NaN;
  if ('end' in v) {
    const x = v.end;
    end = typeof x === 'number' ? (x - x === 0 ? x : NaN) : timeOrNaN(x);
  }
  if ('to' in v) {
    const x = v.to;
    to = typeof x === 'number' ? (x - x === 0 ? x : NaN) : timeOrNaN(x);
  }
  if ('finish' in v) {
    const x = v.finish;
    finish = typeof x === 'number' ? (x - x === 0 ? x : NaN) : timeOrNaN(x);
  }
  if ('date' in v) {
    const x = v.date;
    date = typeof x === 'number' ? (x - x === 0 ? x : NaN) : timeOrNaN(x);
  }
  if ('start' in v) {
    const x = v.start;
    start = typeof x === 'number' ? (x - x === 0 ? x : NaN) : timeOrNaN(x);
  }
  if ('from' in v) {
    const x = v.from;
    from = typeof x === 'number' ? (x - x === 0 ? x : NaN) : timeOrNaN(x);
  }
  // The first of each list that is a time (NaN === NaN is false).
  const due =
    end === end ? end : to === to ? to : finish === finish ? finish : date === date ? date : start;
  const first = from === from ? from : start === start ? start : date;
  const last = to === to ? to : end === end ? end : finish === finish ? finish : date;
  span[DUE] = due;
  span[START] = first > 0 ? first : NaN;
  span[END] = last > 0 ? last : NaN;
}

const NO_COLOR = '#64748b';

/** A label with what its text means, worked out once per label rather than per item. */
interface Label {
  text: string;
  color: string;
  done: boolean;
  blocked: boolean;
}

const makeLabel = (text: string, color: string): Label => ({
  text,
  color,
  done: DONE_WORDS.test(text),
  blocked: BLOCKED_WORDS.test(text),
});

interface LabelSet {
  byId: Map<number, Label>;
}

// A column without labels of its own (most boards' status columns hold their texts in the cells)
// needs no set of its own.
const NO_LABELS: LabelSet = { byId: new Map() };

function labelSet(col: Column): LabelSet {
  const raw = col.settings?.['labels'];
  if (!Array.isArray(raw) || raw.length === 0) return NO_LABELS;
  const byId = new Map<number, Label>();
  trackingLabels(col).forEach((l, i) => {
    const c = isObj(raw[i]) ? (raw[i] as Obj).color : undefined;
    byId.set(l.id, makeLabel(l.text, typeof c === 'string' ? c : NO_COLOR));
  });
  return { byId };
}

// Labels met by their own text, shared by every cell with that text on every board.
const textLabels = new Map<string, Label>();

function textLabel(text: string, color: string): Label {
  const hit = textLabels.get(text);
  if (hit && hit.color === color) return hit;
  const made = makeLabel(text, color);
  if (!hit) {
    if (textLabels.size >= 4096) textLabels.clear();
    textLabels.set(text, made);
  }
  return made;
}

/** The label a status or priority cell holds: by id from the column, else its own text. */
function labelOf(set: LabelSet, v: unknown): Label | null {
  if (v === null || v === undefined) return null;
  const o = isObj(v);
  const id = o ? num(v.id) : num(v);
  if (id !== null) {
    const hit = set.byId.get(id);
    if (hit) return hit;
  }
  if (o && typeof v.text === 'string' && v.text !== '')
    return textLabel(v.text, typeof v.color === 'string' ? v.color : NO_COLOR);
  if (typeof v === 'string' && v !== '') return textLabel(v, NO_COLOR);
  return null;
}

// Columns by position; the list itself when it already is (as a board's answer gives them).
function byPos(cols: readonly Column[]): readonly Column[] {
  for (let i = 1; i < cols.length; i++)
    if (!(cols[i - 1].pos <= cols[i].pos)) return [...cols].sort((a, b) => a.pos - b.pos);
  return cols;
}
const isLabelled = (c: Column) => c.type === 'status' || c.type === 'priority';
const isDated = (c: Column) => c.type === 'date' || c.type === 'timeline';
const isPriority = (c: Column) => c.type === 'priority';
const isPeople = (c: Column) => c.type === 'people';
const isNumber = (c: Column) => c.type === 'number';

function unitOf(col: Column): string {
  const s = col.settings ?? {};
  if (typeof s['unit'] === 'string' && s['unit']) return s['unit'];
  if (typeof s['symbol'] === 'string' && s['symbol']) return s['symbol'];
  return '';
}

interface EvmSources {
  budget?: Column;
  actual?: Column;
  progress?: Column;
  window?: Column;
}

/** Which columns feed earned value, by title. */
export function evmColumns(columns: readonly Column[]): EvmSources {
  return evmSources(byPos(columns), {});
}

// The statistics' own, kept from board to board like the cell table (see columnCells.ts).
const boardSources: EvmSources = {};

function evmSources(cols: readonly Column[], out: EvmSources): EvmSources {
  const numbers = cols.filter(isNumber);
  const budget =
    numbers.find((c) => /budget|bac|planned\s*cost|plan\s*cost|estimate/i.test(c.title)) ??
    numbers.find((c) => /cost/i.test(c.title));
  const actual = numbers.find(
    (c) => c !== budget && /actual|spend|spent|cost\s*to\s*date|incurred/i.test(c.title),
  );
  const progress = numbers.find((c) => /progress|percent|%|complete/i.test(c.title));
  const timelines = cols.filter((c) => c.type === 'timeline');
  out.budget = budget;
  out.actual = actual;
  out.progress = progress;
  out.window =
    timelines.find((c) => /baseline|plan/i.test(c.title)) ?? timelines[0] ?? cols.find(isDated);
  return out;
}

function windowOf(v: unknown): { start: number | null; end: number | null } {
  if (isObj(v)) {
    return {
      start: startField(v),
      end: endField(v),
    };
  }
  return { start: null, end: scalarTime(v) };
}

// The people a cell names, read in place: `personIdsOf` without a new list per item.
function peopleList(v: unknown): readonly unknown[] | null {
  const raw = Array.isArray(v) ? v : isObj(v) ? (v.ids ?? v.people) : undefined;
  return Array.isArray(raw) ? (raw as unknown[]) : null;
}

const personId = (x: unknown): string | null =>
  typeof x === 'string' ? x : isObj(x) && typeof x.id === 'string' ? x.id : null;

/** Whether the cell's list names the person before position k (each person counts once). */
function namedBefore(list: readonly unknown[], k: number, id: string): boolean {
  for (let j = 0; j < k; j++) if (personId(list[j]) === id) return true;
  return false;
}

// The sort keys of a board's overdue, due-soon and stale lists, its items' done flags, its
// groups' counts and the columns read, kept from board to board like the index of its groups
// (see scratch.ts).
let overdueScratch = new Float64Array(0);
let dueSoonScratch = new Float64Array(0);
let staleScratch = new Float64Array(0);
let doneScratch = new Uint8Array(0);
let groupScratch = new Int32Array(0);
const groupIndex = new IdIndex([], 2);
const groupIds: Id[] = [];
const readCols: Column[] = [];
const datedList = new KeptList<ItemRef>();
const overdueList = new KeptList<ItemRef>();
const dueSoonList = new KeptList<ItemRef>();
const blockedList = new KeptList<ItemRef>();
const openList = new KeptList<Item>();
const staleList = new KeptList<Item>();
const unassignedList = new KeptList<Item>();
const doneMonthList = new KeptList<Item>();
const keptLists: KeptList<unknown>[] = [
  datedList,
  overdueList,
  dueSoonList,
  blockedList,
  openList,
  staleList,
  unassignedList,
  doneMonthList,
];

function readAlso(cols: readonly Column[]): void {
  for (let c = 0; c < cols.length; c++) readColumn(cols[c]);
}

function readColumn(col: Column): void {
  for (let k = 0; k < readCols.length; k++) if (readCols[k].id === col.id) return;
  readCols.push(col);
}

interface Kept {
  tracking: TrackingSettings;
  now: number;
  directory: PersonDirectory | undefined;
  stats: ProjectStats;
}

// The figures of a bundle already seen, for the same moment and completion settings: the home
// page asks again for every board when any one board's settings change. Bundles are replaced,
// never changed in place.
const kept = new WeakMap<BoardBundle, Kept>();

const sameTracking = (a: TrackingSettings, b: TrackingSettings) =>
  a === b || (a.mode === b.mode && a.colId === b.colId && a.doneId === b.doneId);

/** Names of people known on any loaded board, for assignments made on another board. */
export type PersonDirectory = ReadonlyMap<Id, string>;

export function projectStats(
  bundle: BoardBundle,
  tracking: TrackingSettings,
  now: number,
  directory?: PersonDirectory,
): ProjectStats {
  const hit = kept.get(bundle);
  if (hit && hit.now === now && hit.directory === directory && sameTracking(hit.tracking, tracking))
    return hit.stats;
  const stats = computeStats(bundle, tracking, now, directory);
  kept.set(bundle, { tracking, now, directory, stats });
  return stats;
}

function computeStats(
  bundle: BoardBundle,
  tracking: TrackingSettings,
  now: number,
  directory: PersonDirectory | undefined,
): ProjectStats {
  const cols = byPos(bundle.columns);
  const items = liveItems(bundle.items);
  const board = bundle.board;
  const today = startOfToday(now);
  const weekEnd = today + 7 * DAY_MS;
  const monthStart = new Date(
    new Date(today).getFullYear(),
    new Date(today).getMonth(),
    1,
  ).getTime();

  const source = trackingSource(tracking, cols);
  const labelled = cols.filter(isLabelled);
  const firstLabelled = labelled[0];
  const firstSet = firstLabelled ? labelSet(firstLabelled) : null;
  const priorityCol = cols.find(isPriority) ?? labelled[1];
  const prioritySet = priorityCol ? labelSet(priorityCol) : null;
  const datedCols = cols.filter(isDated);
  const peopleCols = cols.filter(isPeople);
  const numberCols = cols.filter(isNumber);
  const names = new Map(bundle.people.map((p) => [p.id, p.name]));
  const ev = evmSources(cols, boardSources);
  readCols.length = 0;
  readAlso(labelled);
  readAlso(datedCols);
  readAlso(peopleCols);
  readAlso(numberCols);
  if (source) readColumn(source.column);
  if (ev.window) readColumn(ev.window);
  const cells = columnCells(bundle, items, readCols);
  readCols.length = 0;
  const values = cells.values;
  const sourceAt = source ? cells.at(source.column) : -1;
  const firstAt = firstLabelled ? cells.at(firstLabelled) : -1;
  const priorityAt = priorityCol ? cells.at(priorityCol) : -1;
  const datedAt: number[] = [];
  for (let d = 0; d < datedCols.length; d++) datedAt.push(cells.at(datedCols[d]));
  const peopleAt: number[] = [];
  for (let p = 0; p < peopleCols.length; p++) peopleAt.push(cells.at(peopleCols[p]));
  const n = items.length;

  const doneAt = (doneScratch = atLeast(doneScratch, n)).fill(0, 0, n);
  const doneIds = new Set<Id>();
  const statusCount: Record<string, Tally> = {};
  const priorityCount: Record<string, Tally> = {};
  const perPerson: Record<string, number> = {};
  const groupCount = bundle.groups.length;
  groupIds.length = 0;
  for (let g = 0; g < groupCount; g++) groupIds.push(bundle.groups[g].id);
  groupIndex.fill(groupIds);
  const perGroup = (groupScratch = atLeast(groupScratch, groupCount)).fill(0, 0, groupCount);
  // Emptied first, in case the last board's figures stopped half-way.
  for (let k = 0; k < keptLists.length; k++) keptLists[k].clear();
  const overdueKeys = (overdueScratch = atLeast(overdueScratch, n));
  const dueSoonKeys = (dueSoonScratch = atLeast(dueSoonScratch, n));
  const staleKeys = (staleScratch = atLeast(staleScratch, n));
  const week = { total: 0, done: 0 };
  const since7 = now - 7 * DAY_MS;
  const since30 = now - 30 * DAY_MS;
  const staleBefore = now - STALE_MS;
  let done7 = 0;
  let done30 = 0;
  let top = 0;
  let topDone = 0;
  // NaN until found.
  let nextDue = NaN;
  let nextItem: Item | null = null;
  let pStart = NaN;
  let pFinish = NaN;

  for (let i = 0; i < items.length; i++) {
    const it = items[i];
    const first = firstSet && firstAt >= 0 ? labelOf(firstSet, values[firstAt + i]) : null;
    const done = source ? isFinished(values[sourceAt + i], source) : first !== null && first.done;
    if (done) {
      doneAt[i] = 1;
      doneIds.add(it.id);
    }
    if (!it.parent_id) {
      top++;
      if (done) topDone++;
      const g = typeof it.group_id === 'string' ? groupIndex.find(it.group_id) : -1;
      if (g >= 0) perGroup[g]++;
    }

    if (firstLabelled) {
      const key = first?.text || 'No status';
      const t = (statusCount[key] ??= { count: 0, color: first?.color ?? '#475569' });
      t.count++;
    }

    // The first dated column with a time gives the due time (NaN: none).
    let due = NaN;
    // Index loops here and below: a for-of makes an iterator per item until the engine has
    // optimised the loop, which the first boards of a page's start never are.
    for (let d = 0; d < datedAt.length; d++) {
      const v = values[datedAt[d] + i];
      if (v === undefined || v === null) continue;
      readSpan(v);
      const t = span[DUE];
      if (due !== due) due = t;
      const start = span[START];
      const end = span[END];
      if (start === start && !(start >= pStart)) pStart = start;
      if (end === end && !(end <= pFinish)) pFinish = end;
      if (!done && t >= today && !(t >= nextDue)) {
        nextDue = t;
        nextItem = it;
      }
    }
    if (due === due) {
      const ref = { item: it, board, at: due };
      datedList.add(ref);
      if (due >= today && due <= weekEnd) {
        week.total++;
        if (done) week.done++;
      }
      if (!done && due < today) {
        overdueKeys[overdueList.count] = due;
        overdueList.add(ref);
      } else if (!done && due <= weekEnd) {
        dueSoonKeys[dueSoonList.count] = due;
        dueSoonList.add(ref);
      }
    }

    const updated = updatedMs(it.updated_at);
    if (done) {
      if (updated >= since7) done7++;
      if (updated >= since30) done30++;
      if (updated >= monthStart) doneMonthList.add(it);
      continue;
    }

    openList.add(it);
    let owned = false;
    for (let p = 0; p < peopleAt.length; p++) {
      const list = peopleList(values[peopleAt[p] + i]);
      if (list === null) continue;
      for (let k = 0; k < list.length; k++) {
        const id = personId(list[k]);
        if (id === null || namedBefore(list, k, id)) continue;
        owned = true;
        // An id with no person behind it is never shown as it is.
        const name = names.get(id) ?? directory?.get(id) ?? UNKNOWN_PERSON;
        perPerson[name] = (perPerson[name] ?? 0) + 1;
      }
    }
    if (peopleCols.length > 0 && !owned) unassignedList.add(it);
    if (priorityAt >= 0 && prioritySet) {
      const p = labelOf(prioritySet, values[priorityAt + i]);
      const t = (priorityCount[p?.text || 'Unset'] ??= { count: 0, color: p?.color ?? '#475569' });
      t.count++;
    }
    if (first && first.blocked)
      blockedList.add({ item: it, board, at: updated, label: first.text });
    if (updated < staleBefore) {
      staleKeys[staleList.count] = updated;
      staleList.add(it);
    }
  }
  const dated = datedList.take();
  const overdue = overdueList.take();
  const dueSoon = dueSoonList.take();
  const blocked = blockedList.take();
  const openItems = openList.take();
  const stale = staleList.take();
  const unassigned = unassignedList.take();
  const doneMonthItems = doneMonthList.take();

  const numTotals = numberCols.map((c) => ({
    title: c.title,
    sum: sumOf(values, cells.at(c), n),
    unit: unitOf(c),
  }));

  const groups = [...bundle.groups]
    .sort((a, b) => a.pos - b.pos)
    .map((g) => ({ title: g.title, color: g.color, count: perGroup[groupIndex.find(g.id)] ?? 0 }));

  let pct: number;
  if (source) pct = top === 0 ? 0 : Math.round((topDone / top) * 100);
  else pct = items.length === 0 ? 0 : Math.round((doneIds.size / items.length) * 100);

  const evmCols: EvmColumns = {};
  const evmTasks: EvmTask[] = [];
  if (ev.budget || ev.actual) {
    if (ev.budget) evmCols.budget = ev.budget.title;
    if (ev.actual) evmCols.actual = ev.actual.title;
    if (ev.progress) evmCols.progress = ev.progress.title;
    if (ev.window) evmCols.window = ev.window.title;
    const windows = ev.window ? cells.at(ev.window) : -1;
    const progress = ev.progress ? cells.at(ev.progress) : -1;
    const budgets = ev.budget ? cells.at(ev.budget) : -1;
    const actuals = ev.actual ? cells.at(ev.actual) : -1;
    items.forEach((it, i) => {
      const w = windows >= 0 ? windowOf(values[windows + i]) : { start: null, end: null };
      evmTasks.push({
        id: it.id,
        name: it.name,
        baselineStart: w.start,
        baselineEnd: w.end,
        budget: budgets >= 0 ? (num(values[budgets + i]) ?? 0) : 0,
        percentComplete:
          (progress >= 0 ? num(values[progress + i]) : null) ?? (doneAt[i] === 1 ? 100 : 0),
        actualCost: actuals >= 0 ? (num(values[actuals + i]) ?? 0) : 0,
      });
    });
  }

  const stats: ProjectStats = {
    board,
    items,
    total: items.length,
    done: doneIds.size,
    pct,
    tracked: source !== null,
    statusCount,
    dated,
    overdue: sortBy(overdue, overdueKeys),
    dueSoon: sortBy(dueSoon, dueSoonKeys),
    week,
    perPerson,
    numTotals,
    groups,
    priorityCount,
    blocked,
    unassigned,
    stale: sortBy(stale, staleKeys),
    done7,
    done30,
    doneMonth: doneMonthItems.length,
    doneMonthItems,
    openItems,
    doneIds,
    nextDue: nextItem === null ? null : nextDue,
    nextItem,
    pStart: pStart === pStart ? pStart : null,
    pFinish: pFinish === pFinish ? pFinish : null,
    evmTasks,
    evmCols,
  };
  cells.release();
  return stats;
}

// A number column's sum over n items from `at`. A function of its own, called for every number
// column of every board, so that the engine optimises it early: a sum kept by unoptimised code
// is boxed anew at every step.
function sumOf(values: readonly unknown[], at: number, n: number): number {
  let sum = 0;
  for (let i = 0; i < n; i++) {
    // A number read in place: handed to `num`, each would be boxed anew.
    const v = values[at + i];
    if (typeof v === 'number') sum += v - v === 0 ? v : 0;
    else sum += num(v) ?? 0;
  }
  return sum;
}

// A board's items less the deleted; the board's own list when none is.
function liveItems(all: Item[]): Item[] {
  for (let i = 0; i < all.length; i++)
    if (all[i].deleted_at) return all.filter((it) => !it.deleted_at);
  return all;
}
