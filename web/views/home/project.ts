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
import { personIdsOf } from '../chart/cards';
import type { EvmTask } from './evm';

export { startOfToday } from '../dashboard/figures';
import { startOfToday } from '../dashboard/figures';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

export const DONE_WORDS = /(done|complete|completed|closed|finished|won|signed.?off|delivered)/i;
export const BLOCKED_WORDS = /stuck|blocked|on hold|hold|waiting|paused|at risk/i;
export const STALE_MS = 14 * DAY_MS;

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

const textTime = (s: string): number | null => {
  if (s.trim() === '') return null;
  const t = parseIsoDay(s.trim());
  return t !== null && Number.isFinite(t) ? t : null;
};

/** A cell value's time: a number as is, a text as a date, an object's end-most field. */
const DUE_KEYS = ['end', 'to', 'finish', 'date', 'start'] as const;
const START_KEYS = ['from', 'start', 'date'] as const;
const END_KEYS = ['to', 'end', 'finish', 'date'] as const;

export function timeOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return textTime(v);
  return isObj(v) ? firstTime(v, DUE_KEYS) : null;
}

function scalarTime(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return textTime(v);
  return null;
}

function firstTime(o: Obj, keys: readonly string[]): number | null {
  for (let k = 0; k < keys.length; k++) {
    const t = scalarTime(o[keys[k]]);
    if (t !== null) return t;
  }
  return null;
}

const positive = (t: number | null) => (t !== null && t > 0 ? t : null);

/** The start a value offers to the project window; times of 0 or less are ignored. */
export const spanStart = (v: unknown) =>
  positive(isObj(v) ? firstTime(v, START_KEYS) : scalarTime(v));

/** The end a value offers to the project window; times of 0 or less are ignored. */
export const spanEnd = (v: unknown) => positive(isObj(v) ? firstTime(v, END_KEYS) : scalarTime(v));

/** An `updated_at` in seconds when it is too small to be milliseconds. */
export const updatedMs = (t: number) => (t < 1_000_000_000_000 ? t * 1000 : t);

interface LabelSet {
  byId: Map<number, { text: string; color: string }>;
}

function labelSet(col: Column): LabelSet {
  const raw = col.settings?.['labels'];
  const list = Array.isArray(raw) ? raw : [];
  const byId = new Map<number, { text: string; color: string }>();
  trackingLabels(col).forEach((l, i) => {
    const c = isObj(list[i]) ? (list[i] as Obj).color : undefined;
    byId.set(l.id, { text: l.text, color: typeof c === 'string' ? c : '#64748b' });
  });
  return { byId };
}

/** The label a status or priority cell holds: by id from the column, else its own text. */
function labelOf(set: LabelSet, v: unknown): { text: string; color: string } | null {
  if (v === null || v === undefined) return null;
  const id = isObj(v) ? num(v.id) : num(v);
  if (id !== null) {
    const hit = set.byId.get(id);
    if (hit) return hit;
  }
  if (isObj(v) && typeof v.text === 'string' && v.text !== '') {
    return { text: v.text, color: typeof v.color === 'string' ? v.color : '#64748b' };
  }
  if (typeof v === 'string' && v !== '') return { text: v, color: '#64748b' };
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
      start: firstTime(v, START_KEYS),
      end: firstTime(v, END_KEYS),
    };
  }
  return { start: null, end: scalarTime(v) };
}

// The cells of the given columns only, in one array per column by item position. A board's
// other columns (text, tags, links…) are never read. Every cell carries its own copy of its
// column id, so hashing each one would dominate a large board: the first two characters pick
// the candidate columns, and one comparison settles it.
function columnCells(
  bundle: BoardBundle,
  items: readonly Item[],
  columns: Iterable<Column>,
): (c: Column) => unknown[] {
  const slot = new Map<Id, number>();
  items.forEach((it, i) => slot.set(it.id, i));
  const ids: Id[] = [];
  const values: unknown[][] = [];
  const buckets = new Map<number, number[]>();
  const lead = (id: string) => id.charCodeAt(0) * 65536 + id.charCodeAt(1);
  for (const c of columns) {
    const k = ids.push(c.id) - 1;
    values.push(new Array<unknown>(items.length));
    const bucket = buckets.get(lead(c.id));
    if (bucket) bucket.push(k);
    else buckets.set(lead(c.id), [k]);
  }
  // Cells come grouped by item: one look-up per run of the same item.
  let lastItem: Id | null = null;
  let i: number | undefined;
  for (const c of bundle.cells) {
    const col = c.column_id;
    const bucket = buckets.get(lead(col));
    if (bucket === undefined) continue;
    let k = -1;
    for (const at of bucket)
      if (ids[at] === col) {
        k = at;
        break;
      }
    if (k < 0) continue;
    if (c.item_id !== lastItem) {
      lastItem = c.item_id;
      i = slot.get(lastItem);
    }
    if (i !== undefined) values[k][i] = c.value;
  }
  const byColumn = new Map(ids.map((id, k) => [id, values[k]]));
  const none = new Array<unknown>(items.length);
  return (c) => byColumn.get(c.id) ?? none;
}

export function projectStats(
  bundle: BoardBundle,
  tracking: TrackingSettings,
  now: number,
): ProjectStats {
  const cols = byPos(bundle.columns);
  const items = bundle.items.filter((it) => !it.deleted_at);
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
  const column = columnCells(bundle, items, read.values());
  const sourceValues = source ? column(source.column) : null;
  const firstValues = firstLabelled ? column(firstLabelled) : null;
  const priorityValues = priorityCol ? column(priorityCol) : null;
  const datedValues = datedCols.map(column);
  const peopleValues = peopleCols.map(column);

  const doneAt = items.map((_, i): boolean => {
    if (source && sourceValues) return isFinished(sourceValues[i], source);
    if (!firstSet || !firstValues) return false;
    const l = labelOf(firstSet, firstValues[i]);
    return l !== null && DONE_WORDS.test(l.text);
  });

  const doneIds = new Set<Id>();
  const statusCount: Record<string, Tally> = {};
  const priorityCount: Record<string, Tally> = {};
  const perPerson: Record<string, number> = {};
  const dated: ItemRef[] = [];
  const overdue: ItemRef[] = [];
  const dueSoon: ItemRef[] = [];
  const blocked: ItemRef[] = [];
  const unassigned: Item[] = [];
  const stale: Item[] = [];
  const openItems: Item[] = [];
  const doneMonthItems: Item[] = [];
  const week = { total: 0, done: 0 };
  const since7 = now - 7 * DAY_MS;
  const since30 = now - 30 * DAY_MS;
  const staleBefore = now - STALE_MS;
  let done7 = 0;
  let done30 = 0;
  let nextDue: number | null = null;
  let nextItem: Item | null = null;
  let pStart: number | null = null;
  let pFinish: number | null = null;

  for (let i = 0; i < items.length; i++) {
    const it = items[i];
    const done = doneAt[i];
    if (done) doneIds.add(it.id);
    const first = firstSet && firstValues ? labelOf(firstSet, firstValues[i]) : null;

    if (firstLabelled) {
      const key = first?.text || 'No status';
      const t = (statusCount[key] ??= { count: 0, color: first?.color ?? '#475569' });
      t.count++;
    }

    let due: number | null = null;
    for (const values of datedValues) {
      const v = values[i];
      if (v === undefined || v === null) continue;
      const t = timeOf(v);
      if (due === null) due = t;
      const start = spanStart(v);
      const end = spanEnd(v);
      if (start !== null && (pStart === null || start < pStart)) pStart = start;
      if (end !== null && (pFinish === null || end > pFinish)) pFinish = end;
      if (!done && t !== null && t >= today && (nextDue === null || t < nextDue)) {
        nextDue = t;
        nextItem = it;
      }
    }
    if (due !== null) {
      const ref = { item: it, board, at: due };
      dated.push(ref);
      if (due >= today && due <= weekEnd) {
        week.total++;
        if (done) week.done++;
      }
      if (!done && due < today) overdue.push(ref);
      else if (!done && due <= weekEnd) dueSoon.push(ref);
    }

    const updated = updatedMs(it.updated_at);
    if (done) {
      if (updated >= since7) done7++;
      if (updated >= since30) done30++;
      if (updated >= monthStart) doneMonthItems.push(it);
      continue;
    }

    openItems.push(it);
    let owned = false;
    for (const values of peopleValues) {
      for (const id of personIdsOf(values[i])) {
        owned = true;
        const name = names.get(id) ?? id;
        perPerson[name] = (perPerson[name] ?? 0) + 1;
      }
    }
    if (peopleCols.length > 0 && !owned) unassigned.push(it);
    if (priorityValues && prioritySet) {
      const p = labelOf(prioritySet, priorityValues[i]);
      const t = (priorityCount[p?.text || 'Unset'] ??= { count: 0, color: p?.color ?? '#475569' });
      t.count++;
    }
    if (first && BLOCKED_WORDS.test(first.text))
      blocked.push({ item: it, board, at: updated, label: first.text });
    if (updated < staleBefore) stale.push(it);
  }

  const numTotals = numberCols.map((c) => {
    let sum = 0;
    for (const v of column(c)) sum += num(v) ?? 0;
    return { title: c.title, sum, unit: unitOf(c) };
  });

  const perGroup = new Map<Id | null, number>();
  for (const it of items)
    if (!it.parent_id) perGroup.set(it.group_id, (perGroup.get(it.group_id) ?? 0) + 1);
  const groups = [...bundle.groups]
    .sort((a, b) => a.pos - b.pos)
    .map((g) => ({ title: g.title, color: g.color, count: perGroup.get(g.id) ?? 0 }));

  let pct: number;
  if (source) {
    const top = items.filter((it) => !it.parent_id);
    const topDone = top.filter((it) => doneIds.has(it.id)).length;
    pct = top.length === 0 ? 0 : Math.round((topDone / top.length) * 100);
  } else pct = items.length === 0 ? 0 : Math.round((doneIds.size / items.length) * 100);

  const evmCols: EvmColumns = {};
  if (ev.budget) evmCols.budget = ev.budget.title;
  if (ev.actual) evmCols.actual = ev.actual.title;
  if (ev.progress) evmCols.progress = ev.progress.title;
  if (ev.window) evmCols.window = ev.window.title;
  const evmTasks: EvmTask[] = [];
  if (ev.budget || ev.actual) {
    const windows = ev.window ? column(ev.window) : null;
    const progress = ev.progress ? column(ev.progress) : null;
    const budgets = ev.budget ? column(ev.budget) : null;
    const actuals = ev.actual ? column(ev.actual) : null;
    items.forEach((it, i) => {
      const w = windows ? windowOf(windows[i]) : { start: null, end: null };
      evmTasks.push({
        id: it.id,
        name: it.name,
        baselineStart: w.start,
        baselineEnd: w.end,
        budget: budgets ? (num(budgets[i]) ?? 0) : 0,
        percentComplete: (progress ? num(progress[i]) : null) ?? (doneAt[i] ? 100 : 0),
        actualCost: actuals ? (num(actuals[i]) ?? 0) : 0,
      });
    });
  }

  return {
    board,
    items,
    total: items.length,
    done: doneIds.size,
    pct,
    tracked: source !== null,
    statusCount,
    dated,
    overdue: overdue.sort((a, b) => a.at - b.at),
    dueSoon: dueSoon.sort((a, b) => a.at - b.at),
    week,
    perPerson,
    numTotals,
    groups,
    priorityCount,
    blocked,
    unassigned,
    stale: stale.sort((a, b) => updatedMs(a.updated_at) - updatedMs(b.updated_at)),
    done7,
    done30,
    doneMonth: doneMonthItems.length,
    doneMonthItems,
    openItems,
    doneIds,
    nextDue,
    nextItem,
    pStart,
    pFinish,
    evmTasks,
    evmCols: ev.budget || ev.actual ? evmCols : {},
  };
}
