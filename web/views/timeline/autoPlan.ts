// What "Auto-schedule" would change, worked out from a schedule computed without writing: the
// cells it rewrites (the same choice the backend makes), the finish they lead to and the
// not-started items it would place before today. No UI, no store.
import type { Dependency, Id, Item } from '../../board/types';
import { finishText } from './geometry';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export interface ScheduledTask {
  id: Id;
  start: number;
  end: number;
  slack: number;
}

/** The computed rows of a schedule answer that carry dates. */
export function scheduledTasks(schedule: unknown): ScheduledTask[] {
  const tasks = isObj(schedule) ? schedule['tasks'] : null;
  if (!Array.isArray(tasks)) return [];
  const out: ScheduledTask[] = [];
  for (const t of tasks) {
    if (!isObj(t) || typeof t['id'] !== 'string') continue;
    const start = num(t['start']);
    const end = num(t['end']);
    if (start === null || end === null) continue;
    out.push({ id: t['id'], start, end, slack: num(t['slack_days']) ?? 0 });
  }
  return out;
}

/** Ids the schedule itself puts on the critical path. */
export function computedCritical(schedule: unknown): Set<Id> {
  const set = new Set<Id>();
  const tasks = isObj(schedule) ? schedule['tasks'] : null;
  if (!Array.isArray(tasks)) return set;
  for (const t of tasks) {
    if (isObj(t) && typeof t['id'] === 'string' && t['critical'] === true) set.add(t['id']);
  }
  return set;
}

export interface PlannedMove {
  id: Id;
  name: string;
  before: unknown;
  after: Obj;
}

export interface AutoPlan {
  moves: PlannedMove[];
  /** The latest end over the dated items once the moves are made; null when none has dates. */
  finish: number | null;
  /** Names of the not-started items that would start before today. */
  early: string[];
}

const NOT_STARTED = /^(not[\s-]*started|to[\s-]*do|backlog|planned|new|open|queued)$/i;

/** True when a status text (empty for none) and progress say the work has not begun. */
export function isNotStarted(status: string, progress: number | null): boolean {
  if (progress !== null && progress > 0) return false;
  const s = status.trim();
  return s === '' || s === '—' || NOT_STARTED.test(s);
}

export interface PlanInput {
  schedule: unknown;
  items: readonly Item[];
  deps: readonly Dependency[];
  /** The item's stored timeline cell. */
  timeline(itemId: Id): unknown;
  notStarted(itemId: Id): boolean;
  /** Local midnight of today. */
  today: number;
}

/**
 * The cells the write-back would rewrite: linked, not pinned, and dated differently from the
 * schedule; each keeps its other keys, as the backend does.
 */
export function planAutoSchedule(input: PlanInput): AutoPlan {
  const linked = new Set<Id>();
  for (const d of input.deps) {
    linked.add(d.pred_id);
    linked.add(d.succ_id);
  }
  const computed = new Map(scheduledTasks(input.schedule).map((t) => [t.id, t]));
  const moves: PlannedMove[] = [];
  const early: string[] = [];
  let finish: number | null = null;
  const reach = (t: number) => {
    if (finish === null || t > finish) finish = t;
  };
  for (const item of input.items) {
    if (item.deleted_at) continue;
    const before = input.timeline(item.id);
    const stored = isObj(before) ? before : null;
    const from = num(stored?.['from']);
    const to = num(stored?.['to']) ?? from;
    const task = computed.get(item.id);
    const moving =
      task !== undefined &&
      linked.has(item.id) &&
      stored?.['pinned'] !== true &&
      (from !== task.start || num(stored?.['to']) !== task.end);
    if (!moving) {
      if (to !== null) reach(to);
      continue;
    }
    const after: Obj = {
      ...(stored ?? {}),
      from: task.start,
      to: task.end,
      critical: stored?.['critical'] === true,
      slack: task.slack,
    };
    moves.push({ id: item.id, name: item.name, before: before ?? null, after });
    reach(task.end);
    if (task.start < input.today && input.notStarted(item.id)) early.push(item.name);
  }
  return { moves, finish, early };
}

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

/** The confirmation's question and text; null when nothing would move. */
export function planQuestion(plan: AutoPlan): { title: string; body: string } | null {
  if (plan.moves.length === 0) return null;
  const lines = [
    `${plural(plan.moves.length, 'item')} will get new dates. The project would finish on ${finishText(plan.finish)}.`,
  ];
  if (plan.early.length > 0) {
    const shown = plan.early.slice(0, 8).join(', ');
    const more = plan.early.length > 8 ? ` and ${plan.early.length - 8} more` : '';
    lines.push(`Not started but placed before today: ${shown}${more}.`);
  }
  lines.push('You can undo this in one step (Ctrl+Z).');
  return { title: 'Reschedule linked items?', body: lines.join('\n\n') };
}

/** The latest end among the bars shown; null without bars. */
export function shownFinish(rows: readonly { tl: { to: number } }[]): number | null {
  let out: number | null = null;
  for (const r of rows) if (out === null || r.tl.to > out) out = r.tl.to;
  return out;
}

/** Whether two times fall on different local calendar days. */
export function otherDay(a: number, b: number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return (
    x.getFullYear() !== y.getFullYear() ||
    x.getMonth() !== y.getMonth() ||
    x.getDate() !== y.getDate()
  );
}
