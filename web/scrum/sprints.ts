// Sprint arithmetic: pure functions of a scrum document and the current time.
import type { Lane, ScopeEvent, ScrumDocument, Sprint } from './document';

const HOUR_MS = 3_600_000;
const MAX_DAYS = 400;
export const DEFAULT_SPRINT_MS = 1_209_600_000;

export interface SprintDay {
  day: string;
  weekend: boolean;
}

export const isoDay = (t: number) => new Date(t).toISOString().slice(0, 10);

/** The days of a sprint, from local noon of its start to local noon of its end. Steps go by
 * calendar day, not by 24 hours, so a daylight-saving change neither skips nor repeats a day. */
export function sprintDays(startAt: number, endAt: number): SprintDay[] {
  const days: SprintDay[] = [];
  if (!Number.isFinite(startAt) || !Number.isFinite(endAt)) return days;
  const d = new Date(startAt);
  d.setHours(12, 0, 0, 0);
  const last = new Date(endAt);
  last.setHours(12, 0, 0, 0);
  while (d.getTime() <= last.getTime() && days.length < MAX_DAYS) {
    const dow = d.getDay();
    days.push({ day: isoDay(d.getTime()), weekend: dow === 0 || dow === 6 });
    d.setDate(d.getDate() + 1);
  }
  return days;
}

export function workingDays(sprint: Pick<Sprint, 'startAt' | 'endAt'>): number {
  return sprintDays(sprint.startAt, sprint.endAt).filter((d) => !d.weekend).length;
}

export interface WipStatus {
  count: number;
  limit: number;
  over: boolean;
  at: boolean;
}

export function wipStatus(sprint: Pick<Sprint, 'wip'>, lane: Lane, count: number): WipStatus {
  const raw = sprint.wip?.[lane];
  const limit = typeof raw === 'number' && raw > 0 ? raw : 0;
  return { count, limit, over: limit > 0 && count > limit, at: limit > 0 && count === limit };
}

export function laneLocked(sprint: Pick<Sprint, 'wip'>, lane: Lane, count: number): boolean {
  const { limit } = wipStatus(sprint, lane, count);
  return limit > 0 && count >= limit;
}

const finite = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function remainingPoints(doc: ScrumDocument, sprintId: string): number {
  let sum = 0;
  for (const s of Object.values(doc.stories)) {
    if (s.sprintId === sprintId && s.state !== 'done') sum += finite(s.points);
  }
  return sum;
}

export function outstandingPoints(doc: ScrumDocument): number {
  let sum = 0;
  for (const s of Object.values(doc.stories)) if (s.state !== 'done') sum += finite(s.points);
  return sum;
}

const committedOf = (sprint: Sprint) => sprint.committed.reduce((n, c) => n + finite(c.points), 0);

export interface BurndownPoint {
  day: string;
  weekend: boolean;
  ideal: number;
  actual: number | null;
  events: ScopeEvent[];
}

export interface Burndown {
  points: BurndownPoint[];
  committed: number;
  remaining: number;
  added: number;
  removed: number;
  total: number;
  workingDays: number;
  flatHours: number | null;
  flatlined: boolean;
  max: number;
}

export function burndown(
  doc: ScrumDocument,
  sprint: Sprint,
  remaining: number,
  now = Date.now(),
): Burndown {
  const committed = committedOf(sprint);
  const days = sprintDays(sprint.startAt, sprint.endAt);
  const working = days.filter((d) => !d.weekend).length;
  const daily = working > 0 ? committed / working : 0;
  const today = isoDay(now);
  const snaps = doc.snaps.filter((s) => s.sprintId === sprint.id);
  const events = doc.events.filter((e) => e.sprintId === sprint.id);

  let burnt = 0;
  let lastActual = committed;
  const points = days.map(({ day, weekend }) => {
    if (!weekend) burnt += daily;
    let actual: number | null = null;
    if (day < today) actual = snaps.find((s) => s.day === day)?.remaining ?? lastActual;
    else if (day === today) actual = remaining;
    if (actual !== null) lastActual = actual;
    return {
      day,
      weekend,
      ideal: Math.max(0, committed - burnt),
      actual,
      events: events.filter((e) => isoDay(e.at) === day),
    };
  });

  let added = 0;
  let removed = 0;
  for (const e of events) {
    if (e.delta > 0) added += e.delta;
    else removed += Math.abs(finite(e.delta));
  }

  let flatHours: number | null = null;
  if (sprint.state === 'active' && snaps.length > 0) {
    const byTime = [...snaps].sort((a, b) => a.at - b.at);
    let since: number | null = null;
    for (let i = byTime.length - 1; i >= 0 && byTime[i].remaining === remaining; i--) {
      since = byTime[i].at;
    }
    if (since !== null) flatHours = Math.max(0, (now - since) / HOUR_MS);
  }

  return {
    points,
    committed,
    remaining,
    added,
    removed,
    total: committed + added - removed,
    workingDays: working,
    flatHours,
    flatlined: flatHours !== null && flatHours >= 48,
    max: Math.max(committed, remaining, 1, ...points.map((p) => p.actual ?? 0)),
  };
}

export interface VelocityRow {
  sprint: Sprint;
  committed: number;
  delivered: number;
  ratio: number;
}

export interface Velocity {
  rows: VelocityRow[];
  average: number;
  rolling: number;
  best: number;
  worst: number;
  reliability: number;
}

const mean = (xs: number[]) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0);

export function velocity(doc: ScrumDocument, window = 3): Velocity {
  const rows = doc.sprints
    .filter((s) => s.state === 'complete')
    .sort((a, b) => a.startAt - b.startAt)
    .map((sprint) => {
      const committed = committedOf(sprint);
      const delivered = finite(sprint.completedPoints);
      return { sprint, committed, delivered, ratio: committed === 0 ? 0 : delivered / committed };
    });
  const delivered = rows.map((r) => r.delivered);
  return {
    rows,
    average: mean(delivered),
    rolling: mean(delivered.slice(-Math.max(1, window))),
    best: delivered.length ? Math.max(...delivered) : 0,
    worst: delivered.length ? Math.min(...delivered) : 0,
    reliability: mean(rows.map((r) => r.ratio).filter((r) => r > 0)),
  };
}

export interface Forecast {
  outstanding: number;
  mean: number;
  sampled: number;
  sprintsNeeded: number;
  projected: number;
  optimistic: number | null;
  pessimistic: number | null;
}

export function forecast(
  doc: ScrumDocument,
  outstanding: number,
  window = 3,
  now = Date.now(),
): Forecast | null {
  const sample = doc.sprints
    .filter((s) => s.state === 'complete')
    .sort((a, b) => a.endAt - b.endAt)
    .slice(-Math.max(1, window));
  const values = sample
    .map((s) => s.completedPoints)
    .filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
  const avg = mean(values);
  if (values.length === 0 || !(outstanding > 0) || avg <= 0) return null;
  const length = sample.length
    ? Math.round(mean(sample.map((s) => s.endAt - s.startAt)))
    : DEFAULT_SPRINT_MS;
  const dateFrom = (perSprint: number) =>
    perSprint > 0 ? now + Math.ceil(outstanding / perSprint) * length : null;
  const sprintsNeeded = Math.ceil(outstanding / avg);
  return {
    outstanding,
    mean: avg,
    sampled: values.length,
    sprintsNeeded,
    projected: now + sprintsNeeded * length,
    optimistic: dateFrom(Math.max(...values)),
    pessimistic: dateFrom(Math.min(...values)),
  };
}

export type CapacityLevel = 'none' | 'over' | 'ok' | 'under';

export function capacityCheck(
  capacity: number,
  committed: number,
): { level: CapacityLevel; pct: number; text: string } {
  if (!(capacity > 0)) {
    return { level: 'none', pct: 0, text: 'Capacity not set — no over-commitment check.' };
  }
  const pct = Math.round((committed / capacity) * 100);
  if (pct > 100) {
    return {
      level: 'over',
      pct,
      text: `Over capacity by ${committed - capacity} points. Something will not finish.`,
    };
  }
  if (pct >= 85) {
    return { level: 'ok', pct, text: 'At a realistic commitment for the available capacity.' };
  }
  return {
    level: 'under',
    pct,
    text: `${capacity - committed} points of capacity still uncommitted.`,
  };
}

/** The sprint-board lane a quick-started story takes from its item's status text. */
export function laneForStatus(status: string | null | undefined): Lane {
  const s = (status ?? '').toLowerCase();
  if (/done|complete|closed/.test(s)) return 'done';
  if (/review|test/.test(s)) return 'review';
  if (/work|progress|stuck|doing/.test(s)) return 'doing';
  return 'todo';
}

/** How long a burndown has not moved, in words. */
export function flatDuration(hours: number | null): string {
  if (hours === null || !Number.isFinite(hours)) return 'a while';
  if (hours < 1) return 'less than an hour';
  if (hours < 48) return `${Math.round(hours)} hours`;
  const days = hours / 24;
  return `${days < 10 ? days.toFixed(1) : Math.round(days)} days`;
}
