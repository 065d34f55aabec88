// The sums over the projects in scope, and the per-project health, risks, baseline drift and
// windows that the home cards draw. No UI.
import { DAY_MS } from '../../board/types';
import type { Id, Item } from '../../board/types';
import { band, type RaidEntry } from '../raid/logic';
import { ascending } from './ascending';
import { earnedValue, type EvmResult } from './evm';
import {
  startOfToday,
  updatedMs,
  type ItemRef,
  type NumTotal,
  type ProjectStats,
  type Tally,
} from './project';

export type Tone = 'off' | 'risk' | 'done' | 'ok' | 'untracked';

export const TONE_LABEL: Record<Tone, string> = {
  off: 'Off track',
  risk: 'At risk',
  done: 'Complete',
  ok: 'On track',
  untracked: 'Not tracked',
};

export interface Health {
  board: ProjectStats['board'];
  tone: Tone;
  pct: number;
  tracked: boolean;
  total: number;
  overdue: number;
}

export function healthOf(p: ProjectStats): Health {
  const overdue = p.overdue.length;
  let tone: Tone;
  if (overdue >= 5) tone = 'off';
  else if (overdue > 0) tone = 'risk';
  else if (!p.tracked) tone = 'untracked';
  else tone = p.pct >= 100 ? 'done' : 'ok';
  return { board: p.board, tone, pct: p.pct, tracked: p.tracked, total: p.total, overdue };
}

// ---- risks

const OPEN_RAID = /^(open|mitigating|in progress|active|monitoring)$/i;

export const KIND_MARK: Record<string, string> = {
  risk: '⚠',
  assumption: '💭',
  issue: '🔥',
  dependency: '🔗',
  decision: '⚖',
};

export const kindMark = (kind: string) => KIND_MARK[kind] ?? '•';

export type SeverityClass = 'critical' | 'high' | 'medium' | 'low';

// The RAID log's own bands, so that a score reads the same on every screen.
export const severityClass = (s: number): SeverityClass => band(s).cls as SeverityClass;

export interface Risk {
  entry: RaidEntry;
  boardId: Id;
  severity: number;
  cls: SeverityClass;
}

const finite = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function isOpenRaid(e: Pick<RaidEntry, 'status'>): boolean {
  const status = typeof e.status === 'string' && e.status.trim() !== '' ? e.status : 'open';
  return OPEN_RAID.test(status.trim());
}

/** The open entries of the given boards, worst first. */
export function openRisks(raid: ReadonlyMap<Id, readonly RaidEntry[]>, boards: Iterable<Id>) {
  const out: Risk[] = [];
  for (const id of boards) {
    for (const entry of raid.get(id) ?? []) {
      if (!isOpenRaid(entry)) continue;
      const severity = finite(entry.impact) * finite(entry.likelihood);
      out.push({ entry, boardId: id, severity, cls: severityClass(severity) });
    }
  }
  return out.sort((a, b) => b.severity - a.severity);
}

// ---- baseline drift

export interface DriftInput {
  /** Whether the board has any baseline. */
  hasBaseline: boolean;
  /** The newest baseline's name and its variance answer, when fetched. */
  baseline?: { name: string; variance: unknown };
}

export interface Drift {
  board: ProjectStats['board'];
  hasBaseline: boolean;
  variance: null | {
    name: string;
    late: number;
    early: number;
    onTrack: number;
    added: number;
    removed: number;
    worstDays: number;
    worstItem: string | null;
  };
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

export function driftOf(p: ProjectStats, input: DriftInput | undefined): Drift {
  const v = input?.baseline?.variance;
  if (!input || !input.baseline || !isObj(v) || !isObj(v.summary)) {
    return { board: p.board, hasBaseline: input?.hasBaseline ?? false, variance: null };
  }
  const s = v.summary;
  let worstItem: string | null = null;
  let worst = -Infinity;
  for (const r of Array.isArray(v.rows) ? v.rows : []) {
    if (!isObj(r) || typeof r.end_drift !== 'number' || !Number.isFinite(r.end_drift)) continue;
    if (r.end_drift > worst) {
      worst = r.end_drift;
      worstItem = typeof r.name === 'string' ? r.name : null;
    }
  }
  return {
    board: p.board,
    hasBaseline: true,
    variance: {
      name: input.baseline.name,
      late: finite(s.late),
      early: finite(s.early),
      onTrack: finite(s.on_track),
      added: finite(s.added),
      removed: finite(s.removed),
      worstDays: finite(s.worst_drift_days),
      worstItem,
    },
  };
}

// ---- project windows

export interface ProjectWindow {
  board: ProjectStats['board'];
  start: number;
  finish: number;
  days: number;
  elapsed: number;
  pct: number;
}

export function windowOf(p: ProjectStats, now: number): ProjectWindow | null {
  if (p.pStart === null || p.pFinish === null) return null;
  const days = Math.max(1, Math.round((p.pFinish - p.pStart) / DAY_MS) + 1);
  const raw = Math.round(((startOfToday(now) - p.pStart) / (days * DAY_MS)) * 100);
  return {
    board: p.board,
    start: p.pStart,
    finish: p.pFinish,
    days,
    elapsed: Math.max(0, Math.min(100, raw)),
    pct: p.pct,
  };
}

// ---- the sums over a scope

export interface Named {
  key: string;
  count: number;
  color: string;
}

export interface HomeSummary {
  projects: ProjectStats[];
  total: number;
  done: number;
  pct: number;
  weekPct: number;
  /** Dated items due this week, done or not: with none, the week's share says nothing. */
  weekDue: number;
  overdue: ItemRef[];
  dueSoon: ItemRef[];
  status: Named[];
  people: Named[];
  priority: Named[];
  nums: NumTotal[];
  recent: ItemRef[];
  blocked: ItemRef[];
  unassigned: ItemRef[];
  stale: ItemRef[];
  done7: number;
  done30: number;
  doneMonth: number;
  doneMonthItems: ItemRef[];
  openItems: ItemRef[];
  nextDue: ItemRef | null;
  health: Health[];
  raid: Risk[];
  drift: Drift[];
  windows: ProjectWindow[];
  evm: EvmResult;
}

// Item references per project list, made once per project: a scope's sums are taken again
// each time a few more bundles arrive.
const refCache = new WeakMap<readonly Item[], ItemRef[]>();

function refsOf(p: ProjectStats, list: readonly Item[]): ItemRef[] {
  let hit = refCache.get(list);
  if (!hit) {
    hit = list.map((item) => ({ item, board: p.board, at: updatedMs(item.updated_at) }));
    refCache.set(list, hit);
  }
  return hit;
}

const LATEST = 12;
const latestCache = new WeakMap<ProjectStats, ItemRef[]>();

/** A project's 12 most recently updated items, ties in the items' order. */
function latest(p: ProjectStats): ItemRef[] {
  let top = latestCache.get(p);
  if (!top) {
    // Picked in one pass rather than by sorting every item of the board.
    top = [];
    for (const item of p.items) {
      const at = updatedMs(item.updated_at);
      if (top.length === LATEST && !(at > top[LATEST - 1].at)) continue;
      let k = top.length;
      while (k > 0 && top[k - 1].at < at) k--;
      top.splice(k, 0, { item, board: p.board, at });
      if (top.length > LATEST) top.pop();
    }
    latestCache.set(p, top);
  }
  return top;
}

// A loop rather than push(...list): a board of many thousand items would overflow the
// argument list.
function append<T>(to: T[], list: readonly T[]): void {
  for (const x of list) to.push(x);
}

function mergeTallies(into: Map<string, Named>, from: Record<string, Tally>): void {
  for (const [key, t] of Object.entries(from)) {
    const hit = into.get(key);
    if (hit) hit.count += t.count;
    else into.set(key, { key, count: t.count, color: t.color });
  }
}

const largestFirst = (m: Map<string, Named>) => [...m.values()].sort((a, b) => b.count - a.count);

export function summarise(
  projects: readonly ProjectStats[],
  raid: ReadonlyMap<Id, readonly RaidEntry[]>,
  drift: ReadonlyMap<Id, DriftInput>,
  now: number,
): HomeSummary {
  const status = new Map<string, Named>();
  const priority = new Map<string, Named>();
  const people = new Map<string, Named>();
  const nums = new Map<string, NumTotal>();
  const refs = (p: ProjectStats, list: readonly Item[]) => refsOf(p, list);
  let total = 0;
  let done = 0;
  let weekTotal = 0;
  let weekDone = 0;
  let done7 = 0;
  let done30 = 0;
  const overdue: ItemRef[] = [];
  const dueSoon: ItemRef[] = [];
  const recent: ItemRef[] = [];
  const blocked: ItemRef[] = [];
  const unassigned: ItemRef[] = [];
  const stale: ItemRef[] = [];
  const doneMonthItems: ItemRef[] = [];
  const openItems: ItemRef[] = [];
  let nextDue: ItemRef | null = null;
  for (const p of projects) {
    total += p.total;
    done += p.done;
    weekTotal += p.week.total;
    weekDone += p.week.done;
    done7 += p.done7;
    done30 += p.done30;
    append(overdue, p.overdue);
    append(dueSoon, p.dueSoon);
    append(recent, latest(p));
    append(blocked, p.blocked);
    append(unassigned, refs(p, p.unassigned));
    append(stale, refs(p, p.stale));
    append(doneMonthItems, refs(p, p.doneMonthItems));
    append(openItems, refs(p, p.openItems));
    mergeTallies(status, p.statusCount);
    mergeTallies(priority, p.priorityCount);
    for (const [name, count] of Object.entries(p.perPerson)) {
      const hit = people.get(name);
      if (hit) hit.count += count;
      else people.set(name, { key: name, count, color: '' });
    }
    for (const n of p.numTotals) {
      const hit = nums.get(n.title);
      if (hit) hit.sum += n.sum;
      else nums.set(n.title, { ...n });
    }
    if (p.nextDue !== null && p.nextItem && (nextDue === null || p.nextDue < nextDue.at))
      nextDue = { item: p.nextItem, board: p.board, at: p.nextDue };
  }
  const time = (r: ItemRef) => r.at;
  recent.sort((a, b) => b.at - a.at);
  const windows: ProjectWindow[] = [];
  for (const p of projects) {
    const w = windowOf(p, now);
    if (w) windows.push(w);
  }
  return {
    projects: [...projects],
    total,
    done,
    pct: total === 0 ? 0 : Math.round((done / total) * 100),
    weekPct: weekTotal === 0 ? 100 : Math.round((weekDone / weekTotal) * 100),
    weekDue: weekTotal,
    overdue: ascending(overdue, time),
    dueSoon: ascending(dueSoon, time),
    status: largestFirst(status),
    people: largestFirst(people),
    priority: largestFirst(priority),
    nums: [...nums.values()],
    recent: recent.slice(0, 12),
    blocked,
    unassigned,
    stale: ascending(stale, time),
    done7,
    done30,
    doneMonth: doneMonthItems.length,
    doneMonthItems,
    openItems,
    nextDue,
    health: projects.map(healthOf),
    raid: openRisks(
      raid,
      projects.map((p) => p.board.id),
    ),
    drift: projects.map((p) => driftOf(p, drift.get(p.board.id))),
    windows,
    evm: earnedValue(
      projects.flatMap((p) => p.evmTasks),
      now,
    ),
  };
}
