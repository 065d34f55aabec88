// The report's figures worked out from a board bundle: the tasks in board order, their status,
// progress and planned span, the plan window, overdue tasks, health and milestones. Pure.
import { displayValue } from '../../board/cells';
import { SHORT_MONTH_NAMES } from '../../board/months';
import {
  DAY_MS,
  parseIsoDay,
  type BoardBundle,
  type Column,
  type Group,
  type Item,
} from '../../board/types';

export interface Span {
  start: number;
  end: number;
}

export interface Task {
  item: Item;
  group: Group;
  status: string;
  progress: 0 | 50 | 100;
  span: Span | null;
  critical: boolean;
  milestone: boolean;
}

export type Health = 'On track' | 'At risk' | 'Off track';

export interface Figures {
  tasks: Task[];
  groups: Group[];
  statusColumn: Column | null;
  timelineColumn: Column | null;
  complete: number;
  inProgress: number;
  notStarted: number;
  /** Whole per cent of tasks complete; 0 with no tasks. */
  completePct: number;
  window: Span | null;
  overdue: Task[];
  health: Health;
  milestones: Task[];
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

const DONE = ['done', 'complete', 'closed'];
const UNDER_WAY = ['progress', 'working', 'review', 'started'];
const NOT_STARTED = /\bnot (yet )?started\b/;

export function progressOfStatus(status: string): 0 | 50 | 100 {
  const s = status.toLowerCase();
  if (DONE.some((w) => s.includes(w))) return 100;
  // "Not started" holds "started" but is the opposite of under way.
  if (NOT_STARTED.test(s)) return 0;
  if (UNDER_WAY.some((w) => s.includes(w))) return 50;
  return 0;
}

/** A time from a timeline cell: milliseconds, seconds (below 10^12) or a date text. */
export function timeOf(v: unknown): number | null {
  if (typeof v === 'number') {
    if (!Number.isFinite(v)) return null;
    return v < 1_000_000_000_000 ? v * 1000 : v;
  }
  if (typeof v === 'string' && v.trim() !== '') return parseIsoDay(v.trim());
  return null;
}

export function spanOf(cell: unknown): Span | null {
  if (!isObj(cell)) return null;
  const a = timeOf(cell['start'] ?? cell['from']);
  const b = timeOf(cell['end'] ?? cell['to']);
  if (a === null && b === null) return null;
  const start = a ?? (b as number);
  const end = b ?? start;
  return start <= end ? { start, end } : { start: end, end: start };
}

const mark = (cell: unknown, key: string) => isObj(cell) && (cell[key] === true || cell[key] === 1);

const byPos = <T extends { pos: number }>(list: readonly T[]) =>
  list.slice().sort((a, b) => a.pos - b.pos);

export function isOverdue(t: Task, now: number): boolean {
  return t.progress < 100 && t.span !== null && t.span.end < now;
}

export function healthOf(overdue: number, tasks: number): Health {
  if (overdue === 0) return 'On track';
  return overdue <= Math.max(1, Math.round(tasks * 0.1)) ? 'At risk' : 'Off track';
}

export function reportFigures(bundle: BoardBundle, now: number): Figures {
  const groups = byPos(bundle.groups);
  const columns = byPos(bundle.columns);
  const statusColumn = columns.find((c) => c.type === 'status') ?? null;
  const timelineColumn = columns.find((c) => c.type === 'timeline') ?? null;
  const cells = new Map<string, unknown>();
  for (const c of bundle.cells) cells.set(`${c.item_id}\u0000${c.column_id}`, c.value);
  const cell = (item: Item, col: Column | null) =>
    col ? cells.get(`${item.id}\u0000${col.id}`) : undefined;

  const live = bundle.items.filter((i) => !i.deleted_at && !i.parent_id);
  const tasks: Task[] = [];
  for (const group of groups) {
    for (const item of byPos(live.filter((i) => i.group_id === group.id))) {
      let status = '';
      if (statusColumn) {
        try {
          status = displayValue(cell(item, statusColumn), statusColumn, bundle.people);
        } catch {
          status = '';
        }
      }
      const tl = cell(item, timelineColumn);
      tasks.push({
        item,
        group,
        status,
        progress: progressOfStatus(status),
        span: timelineColumn ? spanOf(tl) : null,
        critical: mark(tl, 'critical'),
        milestone: mark(tl, 'milestone'),
      });
    }
  }

  const complete = tasks.filter((t) => t.progress === 100).length;
  const inProgress = tasks.filter((t) => t.progress === 50).length;
  const spans = tasks.flatMap((t) => (t.span ? [t.span] : []));
  let window: Span | null = null;
  if (spans.length > 0) {
    const start = Math.min(...spans.map((s) => s.start));
    const end = Math.max(...spans.map((s) => s.end));
    if (end > start) window = { start, end };
  }
  const overdue = tasks.filter((t) => isOverdue(t, now));
  const marked = tasks.filter((t) => t.milestone);
  const milestones =
    marked.length > 0 ? marked : tasks.filter((t) => t.span && t.span.end - t.span.start <= DAY_MS);

  return {
    tasks,
    groups,
    statusColumn,
    timelineColumn,
    complete,
    inProgress,
    notStarted: tasks.length - complete - inProgress,
    completePct: tasks.length ? Math.round((complete / tasks.length) * 100) : 0,
    window,
    overdue,
    health: healthOf(overdue.length, tasks.length),
    milestones,
  };
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** DD/MM/YYYY in local time, for tables. */
export function tableDate(t: number): string {
  const d = new Date(t);
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}`;
}

/** "15 Mar 2026", for the report date and the plan window. */
export function shortDate(t: number): string {
  const d = new Date(t);
  return `${d.getDate()} ${SHORT_MONTH_NAMES[d.getMonth()]} ${d.getFullYear()}`;
}

/** Whole days late, at least 1. */
export function daysLate(end: number, now: number): number {
  return Math.max(1, Math.round((now - end) / DAY_MS));
}

export const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

const SYMBOLS: Record<string, string> = { GBP: '£', USD: '$', EUR: '€', JPY: '¥' };

/** The money sign a currency is printed with: the symbol of a known code, else the code. */
export function currencySign(currency: unknown): string {
  const c = typeof currency === 'string' ? currency.trim() : '';
  if (c === '') return '£';
  const sign = SYMBOLS[c.toUpperCase()];
  if (sign) return sign;
  return /^[A-Z]{3}$/i.test(c) ? `${c.toUpperCase()} ` : c;
}

/**
 * The budget the report shows: the project's own when it is set, else the total of the
 * board's budget column; null when neither is set.
 */
export function reportBudget(projectBudget: unknown, bundle: BoardBundle): number | null {
  if (typeof projectBudget === 'number' && Number.isFinite(projectBudget) && projectBudget > 0)
    return projectBudget;
  const col = [...bundle.columns]
    .sort((a, b) => a.pos - b.pos)
    .find((c) => c.type === 'number' && /budget/i.test(c.title));
  if (!col) return null;
  const live = new Set(bundle.items.filter((it) => !it.deleted_at).map((it) => it.id));
  let sum = 0;
  let any = false;
  for (const c of bundle.cells) {
    if (c.column_id !== col.id || !live.has(c.item_id)) continue;
    const n = typeof c.value === 'number' ? c.value : Number.NaN;
    if (!Number.isFinite(n)) continue;
    sum += n;
    any = true;
  }
  return any ? sum : null;
}
