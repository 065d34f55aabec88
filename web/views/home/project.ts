// The home page's per-project figures, read from one board bundle. No UI, no commands: the
// caller hands in the completion settings and the current time.
import { CellIndex } from '../../board/cellIndex';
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
export function timeOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return textTime(v);
  if (isObj(v)) {
    for (const k of ['end', 'to', 'finish', 'date', 'start']) {
      const t = scalarTime(v[k]);
      if (t !== null) return t;
    }
  }
  return null;
}

function scalarTime(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return textTime(v);
  return null;
}

const firstTime = (o: Obj, keys: readonly string[]): number | null => {
  for (const k of keys) {
    const t = scalarTime(o[k]);
    if (t !== null) return t;
  }
  return null;
};

/** The start and end a value offers to the project window; times of 0 or less are ignored. */
export function spanOf(v: unknown): { start: number | null; end: number | null } {
  const pos = (t: number | null) => (t !== null && t > 0 ? t : null);
  if (isObj(v)) {
    return {
      start: pos(firstTime(v, ['from', 'start', 'date'])),
      end: pos(firstTime(v, ['to', 'end', 'finish', 'date'])),
    };
  }
  const t = pos(scalarTime(v));
  return { start: t, end: t };
}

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
      start: firstTime(v, ['from', 'start', 'date']),
      end: firstTime(v, ['to', 'end', 'finish', 'date']),
    };
  }
  return { start: null, end: scalarTime(v) };
}

export function projectStats(
  bundle: BoardBundle,
  tracking: TrackingSettings,
  now: number,
  cells: CellIndex = CellIndex.of(bundle.cells),
): ProjectStats {
  const cell = (i: Id, c: Id) => cells.get(i, c);
  const cols = byPos(bundle.columns);
  const items = bundle.items.filter((it) => !it.deleted_at);
  const board = bundle.board;
  const today = startOfToday(now);
  const weekEnd = today + 7 * DAY_MS;
  const monthStart = new Date(new Date(today).getFullYear(), new Date(today).getMonth(), 1);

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

  const isDone = (it: Item): boolean => {
    if (source) return isFinished(cell(it.id, source.column.id), source);
    if (!firstSet || !firstLabelled) return false;
    const l = labelOf(firstSet, cell(it.id, firstLabelled.id));
    return l !== null && DONE_WORDS.test(l.text);
  };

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
  let done7 = 0;
  let done30 = 0;
  let nextDue: number | null = null;
  let nextItem: Item | null = null;
  let pStart: number | null = null;
  let pFinish: number | null = null;

  for (const it of items) {
    const done = isDone(it);
    if (done) doneIds.add(it.id);
    const first =
      firstSet && firstLabelled ? labelOf(firstSet, cell(it.id, firstLabelled.id)) : null;

    if (firstLabelled) {
      const key = first?.text || 'No status';
      const t = (statusCount[key] ??= { count: 0, color: first?.color ?? '#475569' });
      t.count++;
    }

    let due: number | null = null;
    for (const c of datedCols) {
      const v = cell(it.id, c.id);
      if (due === null) due = timeOf(v);
      const span = spanOf(v);
      if (span.start !== null && (pStart === null || span.start < pStart)) pStart = span.start;
      if (span.end !== null && (pFinish === null || span.end > pFinish)) pFinish = span.end;
      if (!done) {
        const t = timeOf(v);
        if (t !== null && t >= today && (nextDue === null || t < nextDue)) {
          nextDue = t;
          nextItem = it;
        }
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
      if (updated >= now - 7 * DAY_MS) done7++;
      if (updated >= now - 30 * DAY_MS) done30++;
      if (updated >= monthStart.getTime()) doneMonthItems.push(it);
      continue;
    }

    openItems.push(it);
    let owned = false;
    for (const c of peopleCols) {
      for (const id of personIdsOf(cell(it.id, c.id))) {
        owned = true;
        const name = names.get(id) ?? id;
        perPerson[name] = (perPerson[name] ?? 0) + 1;
      }
    }
    if (peopleCols.length > 0 && !owned) unassigned.push(it);
    if (priorityCol && prioritySet) {
      const p = labelOf(prioritySet, cell(it.id, priorityCol.id));
      const t = (priorityCount[p?.text || 'Unset'] ??= { count: 0, color: p?.color ?? '#475569' });
      t.count++;
    }
    if (first && BLOCKED_WORDS.test(first.text))
      blocked.push({ item: it, board, at: updated, label: first.text });
    if (updated < now - STALE_MS) stale.push(it);
  }

  const numTotals = numberCols.map((c) => {
    let sum = 0;
    for (const it of items) sum += num(cell(it.id, c.id)) ?? 0;
    return { title: c.title, sum, unit: unitOf(c) };
  });

  const groups = [...bundle.groups]
    .sort((a, b) => a.pos - b.pos)
    .map((g) => ({
      title: g.title,
      color: g.color,
      count: items.filter((it) => it.group_id === g.id && !it.parent_id).length,
    }));

  let pct: number;
  if (source) {
    const top = items.filter((it) => !it.parent_id);
    const topDone = top.filter((it) => doneIds.has(it.id)).length;
    pct = top.length === 0 ? 0 : Math.round((topDone / top.length) * 100);
  } else pct = items.length === 0 ? 0 : Math.round((doneIds.size / items.length) * 100);

  const ev = evmColumns(cols);
  const evmCols: EvmColumns = {};
  if (ev.budget) evmCols.budget = ev.budget.title;
  if (ev.actual) evmCols.actual = ev.actual.title;
  if (ev.progress) evmCols.progress = ev.progress.title;
  if (ev.window) evmCols.window = ev.window.title;
  const evmTasks: EvmTask[] = [];
  if (ev.budget || ev.actual) {
    for (const it of items) {
      const w = ev.window ? windowOf(cell(it.id, ev.window.id)) : { start: null, end: null };
      const progress = ev.progress ? num(cell(it.id, ev.progress.id)) : null;
      evmTasks.push({
        id: it.id,
        name: it.name,
        baselineStart: w.start,
        baselineEnd: w.end,
        budget: ev.budget ? (num(cell(it.id, ev.budget.id)) ?? 0) : 0,
        percentComplete: progress ?? (doneIds.has(it.id) ? 100 : 0),
        actualCost: ev.actual ? (num(cell(it.id, ev.actual.id)) ?? 0) : 0,
      });
    }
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
