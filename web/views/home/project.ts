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
import { ascendingBy } from './ascending';
import type { EvmTask } from './evm';
import { columnCells } from './columnCells';
import { IdIndex } from './idIndex';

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
 * `timeOf`, `spanStart` and `spanEnd` of one value together, each field read once. The fields'
 * numbers are read in place and kept apart from null: a time handed to a function or mixed with
 * null is boxed on the heap anew, and this runs for every dated cell of every board.
 */
function readSpan(v: unknown): void {
  if (!isObj(v)) {
    const t = timeOrNaN(v);
    span[DUE] = t;
    span[START] = span[END] = t > 0 ? t : NaN;
    return;
  }
  const e = v.end;
  const end = typeof e === 'number' ? (e - e === 0 ? e : NaN) : timeOrNaN(e);
  const o = v.to;
  const to = typeof o === 'number' ? (o - o === 0 ? o : NaN) : timeOrNaN(o);
  const f = v.finish;
  const finish = typeof f === 'number' ? (f - f === 0 ? f : NaN) : timeOrNaN(f);
  const d = v.date;
  const date = typeof d === 'number' ? (d - d === 0 ? d : NaN) : timeOrNaN(d);
  const s = v.start;
  const start = typeof s === 'number' ? (s - s === 0 ? s : NaN) : timeOrNaN(s);
  const r = v.from;
  const from = typeof r === 'number' ? (r - r === 0 ? r : NaN) : timeOrNaN(r);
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
  /** Labels met by their own text, shared by every cell with that text. */
  byText: Map<string, Label>;
}

function labelSet(col: Column): LabelSet {
  const raw = col.settings?.['labels'];
  const list = Array.isArray(raw) ? raw : [];
  const byId = new Map<number, Label>();
  trackingLabels(col).forEach((l, i) => {
    const c = isObj(list[i]) ? (list[i] as Obj).color : undefined;
    byId.set(l.id, makeLabel(l.text, typeof c === 'string' ? c : NO_COLOR));
  });
  return { byId, byText: new Map() };
}

function textLabel(set: LabelSet, text: string, color: string): Label {
  const hit = set.byText.get(text);
  if (hit && hit.color === color) return hit;
  const made = makeLabel(text, color);
  if (!hit) set.byText.set(text, made);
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
    return textLabel(set, v.text, typeof v.color === 'string' ? v.color : NO_COLOR);
  if (typeof v === 'string' && v !== '') return textLabel(set, v, NO_COLOR);
  return null;
}

const byPos = (cols: readonly Column[]) => [...cols].sort((a, b) => a.pos - b.pos);
const isLabelled = (c: Column) => c.type === 'status' || c.type === 'priority';
const isDated = (c: Column) => c.type === 'date' || c.type === 'timeline';

function unitOf(col: Column): string {
  const s = col.settings ?? {};
  if (typeof s['unit'] === 'string' && s['unit']) return s['unit'];
  if (typeof s['symbol'] === 'string' && s['symbol']) return s['symbol'];
  return '';
}

/** Which columns feed earned value, by title. */
export function evmColumns(columns: readonly Column[]): {
  budget?: Column;
  actual?: Column;
  progress?: Column;
  window?: Column;
} {
  const cols = byPos(columns);
  const numbers = cols.filter((c) => c.type === 'number');
  const budget =
    numbers.find((c) => /budget|bac|planned\s*cost|plan\s*cost|estimate/i.test(c.title)) ??
    numbers.find((c) => /cost/i.test(c.title));
  const actual = numbers.find(
    (c) => c !== budget && /actual|spend|spent|cost\s*to\s*date|incurred/i.test(c.title),
  );
  const progress = numbers.find((c) => /progress|percent|%|complete/i.test(c.title));
  const timelines = cols.filter((c) => c.type === 'timeline');
  const window =
    timelines.find((c) => /baseline|plan/i.test(c.title)) ?? timelines[0] ?? cols.find(isDated);
  return { budget, actual, progress, window };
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

// The sort keys of a board's overdue, due-soon and stale lists, its items' done flags and its
// groups' counts, kept from board to board, like the index of its groups: a new typed array per
// board is memory outside the heap that the engine counts towards its next collection.
let sortKeys = new Float64Array(0);
let doneScratch = new Uint8Array(0);
let groupScratch = new Int32Array(0);
const groupIndex = new IdIndex([], 2);
const groupIds: Id[] = [];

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
  const priorityCol = cols.find((c) => c.type === 'priority') ?? labelled[1];
  const prioritySet = priorityCol ? labelSet(priorityCol) : null;
  const datedCols = cols.filter(isDated);
  const peopleCols = cols.filter((c) => c.type === 'people');
  const numberCols = cols.filter((c) => c.type === 'number');
  const names = new Map(bundle.people.map((p) => [p.id, p.name]));
  const ev = evmColumns(cols);
  const read = new Map<Id, Column>();
  for (const c of [...labelled, ...datedCols, ...peopleCols, ...numberCols]) read.set(c.id, c);
  if (source) read.set(source.column.id, source.column);
  if (ev.window) read.set(ev.window.id, ev.window);
  const cells = columnCells(bundle, items, [...read.values()]);
  const values = cells.values;
  const sourceAt = source ? cells.at(source.column) : -1;
  const firstAt = firstLabelled ? cells.at(firstLabelled) : -1;
  const priorityAt = priorityCol ? cells.at(priorityCol) : -1;
  const datedAt = datedCols.map(cells.at);
  const peopleAt = peopleCols.map(cells.at);
  const n = items.length;

  if (doneScratch.length < n) doneScratch = new Uint8Array(n * 2);
  const doneAt = doneScratch.fill(0, 0, n);
  const doneIds = new Set<Id>();
  const statusCount: Record<string, Tally> = {};
  const priorityCount: Record<string, Tally> = {};
  const perPerson: Record<string, number> = {};
  const groupCount = bundle.groups.length;
  groupIds.length = 0;
  for (let g = 0; g < groupCount; g++) groupIds.push(bundle.groups[g].id);
  groupIndex.fill(groupIds);
  if (groupScratch.length < groupCount) groupScratch = new Int32Array(groupCount * 2);
  const perGroup = groupScratch.fill(0, 0, groupCount);
  // The lists most items land in are made at full size and cut to their length at the end,
  // rather than grown (and copied) step by step.
  const dated = presized<ItemRef>(n);
  const openItems = presized<Item>(n);
  const stale = presized<Item>(n);
  let datedCount = 0;
  let openCount = 0;
  let staleCount = 0;
  const overdue: ItemRef[] = [];
  const dueSoon: ItemRef[] = [];
  const blocked: ItemRef[] = [];
  const unassigned: Item[] = [];
  const doneMonthItems: Item[] = [];
  if (sortKeys.length < 3 * n) sortKeys = new Float64Array(3 * n);
  const overdueKeys = sortKeys.subarray(0, n);
  const dueSoonKeys = sortKeys.subarray(n, 2 * n);
  const staleKeys = sortKeys.subarray(2 * n, 3 * n);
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
      dated[datedCount++] = ref;
      if (due >= today && due <= weekEnd) {
        week.total++;
        if (done) week.done++;
      }
      if (!done && due < today) {
        overdueKeys[overdue.length] = due;
        overdue.push(ref);
      } else if (!done && due <= weekEnd) {
        dueSoonKeys[dueSoon.length] = due;
        dueSoon.push(ref);
      }
    }

    const updated = updatedMs(it.updated_at);
    if (done) {
      if (updated >= since7) done7++;
      if (updated >= since30) done30++;
      if (updated >= monthStart) doneMonthItems.push(it);
      continue;
    }

    openItems[openCount++] = it;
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
    if (peopleCols.length > 0 && !owned) unassigned.push(it);
    if (priorityAt >= 0 && prioritySet) {
      const p = labelOf(prioritySet, values[priorityAt + i]);
      const t = (priorityCount[p?.text || 'Unset'] ??= { count: 0, color: p?.color ?? '#475569' });
      t.count++;
    }
    if (first && first.blocked) blocked.push({ item: it, board, at: updated, label: first.text });
    if (updated < staleBefore) {
      staleKeys[staleCount] = updated;
      stale[staleCount++] = it;
    }
  }
  dated.length = datedCount;
  openItems.length = openCount;
  stale.length = staleCount;

  const numTotals = numberCols.map((c) => {
    let sum = 0;
    const at = cells.at(c);
    for (let i = 0; i < n; i++) {
      // A number read in place: handed to `num`, each would be boxed anew.
      const v = values[at + i];
      if (typeof v === 'number') sum += v - v === 0 ? v : 0;
      else sum += num(v) ?? 0;
    }
    return { title: c.title, sum, unit: unitOf(c) };
  });

  const groups = [...bundle.groups]
    .sort((a, b) => a.pos - b.pos)
    .map((g) => ({ title: g.title, color: g.color, count: perGroup[groupIndex.find(g.id)] ?? 0 }));

  let pct: number;
  if (source) pct = top === 0 ? 0 : Math.round((topDone / top) * 100);
  else pct = items.length === 0 ? 0 : Math.round((doneIds.size / items.length) * 100);

  const evmCols: EvmColumns = {};
  if (ev.budget) evmCols.budget = ev.budget.title;
  if (ev.actual) evmCols.actual = ev.actual.title;
  if (ev.progress) evmCols.progress = ev.progress.title;
  if (ev.window) evmCols.window = ev.window.title;
  const evmTasks: EvmTask[] = [];
  if (ev.budget || ev.actual) {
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
    overdue: ascendingBy(overdue, overdueKeys),
    dueSoon: ascendingBy(dueSoon, dueSoonKeys),
    week,
    perPerson,
    numTotals,
    groups,
    priorityCount,
    blocked,
    unassigned,
    stale: ascendingBy(stale, staleKeys),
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
    evmCols: ev.budget || ev.actual ? evmCols : {},
  };
  cells.release();
  return stats;
}

// A list of room for n, filled from the start; past a few thousand an array made at its length
// is kept as a dictionary, so a longer one grows instead.
const presized = <T>(n: number): T[] => (n <= 8192 ? new Array<T>(n) : []);

// A board's items less the deleted; the board's own list when none is.
function liveItems(all: Item[]): Item[] {
  for (let i = 0; i < all.length; i++)
    if (all[i].deleted_at) return all.filter((it) => !it.deleted_at);
  return all;
}
