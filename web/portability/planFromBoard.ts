// A board bundle turned into a plan: which columns carry the schedule, the cost and the
// progress, and one task per live item. Pure.
import type { BoardBundle, Column, Item } from '../board/types';
import { linkTypeOf, type PlanTask, type ProjectPlan } from './plan';
import { parseLocalDateTime, readNumber } from './textRules';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const present = (v: unknown) => v !== null && v !== undefined && v !== '';

const MAX_ANCESTRY = 50;

function scheduleColumn(columns: readonly Column[]): Column | undefined {
  const timelines = columns.filter((c) => c.type === 'timeline');
  return (
    timelines.find((c) => /baseline|plan/i.test(c.title)) ??
    timelines[0] ??
    columns.find((c) => c.type === 'date')
  );
}

const costColumn = (columns: readonly Column[]) =>
  columns.find((c) => c.type === 'number' && /budget|bac|estimate|cost/i.test(c.title));

// A progress column holds {percent}; a number column counts when its title says progress.
const progressColumn = (columns: readonly Column[]) =>
  columns.find(
    (c) =>
      c.type === 'progress' ||
      (c.type === 'number' && /progress|percent|%|complete/i.test(c.title)),
  );

function timeOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return parseLocalDateTime(v);
  return null;
}

function scheduleOf(value: unknown): { start: number | null; finish: number | null } {
  if (isObj(value)) {
    const pick = (...keys: string[]) => keys.map((k) => value[k]).find(present);
    let start = pick('start', 'from');
    const finish = pick('end', 'to', 'finish', 'date');
    if (!present(start) && present(value['date'])) start = value['date'];
    return { start: timeOf(start), finish: timeOf(finish) };
  }
  return { start: null, finish: timeOf(value) };
}

function progressOf(value: unknown): number {
  return readNumber(isObj(value) ? value['percent'] : value);
}

function personIds(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (isObj(value)) return Array.isArray(value['ids']) ? value['ids'] : [];
  return present(value) ? [value] : [];
}

export function buildPlanFromBoard(bundle: BoardBundle): ProjectPlan {
  const live = bundle.items.filter((i) => !i.deleted_at);
  const byId = new Map<string, Item>(live.map((i) => [i.id, i]));
  const cells = new Map<string, unknown>();
  for (const c of bundle.cells) cells.set(`${c.item_id}\u0000${c.column_id}`, c.value);
  const cell = (item: Item, column: Column | undefined) =>
    column ? cells.get(`${item.id}\u0000${column.id}`) : undefined;

  const schedule = scheduleColumn(bundle.columns);
  const cost = costColumn(bundle.columns);
  const progress = progressColumn(bundle.columns);
  const peopleColumns = bundle.columns.filter((c) => c.type === 'people');
  const names = new Map(bundle.people.map((p) => [p.id, p.name]));
  const parents = new Set(live.map((i) => i.parent_id).filter((p) => p && byId.has(p)));

  const tasks: PlanTask[] = live.map((item) => {
    const { start, finish } = schedule
      ? scheduleOf(cell(item, schedule))
      : { start: null, finish: null };
    const assignees: string[] = [];
    for (const column of peopleColumns) {
      for (const id of personIds(cell(item, column))) {
        const name = names.get(String(id)) ?? String(id);
        if (!assignees.includes(name)) assignees.push(name);
      }
    }
    let level = 1;
    let parent = item.parent_id ? byId.get(item.parent_id) : undefined;
    for (let steps = 0; parent && steps < MAX_ANCESTRY; steps++) {
      level++;
      parent = parent.parent_id ? byId.get(parent.parent_id) : undefined;
    }
    const task: PlanTask = {
      id: item.id,
      name: item.name || 'Untitled',
      start,
      finish,
      percentComplete: progress ? progressOf(cell(item, progress)) : 0,
      outlineLevel: level,
      milestone: start !== null && finish !== null && start === finish,
      summary: parents.has(item.id),
    };
    if (cost) task.cost = readNumber(cell(item, cost));
    if (assignees.length) task.assignees = assignees;
    return task;
  });

  const starts = tasks.map((t) => t.start).filter((t): t is number => t !== null);
  return {
    name: bundle.board.name || 'Project',
    startDate: starts.length ? starts.reduce((a, b) => Math.min(a, b)) : null,
    tasks,
    deps: bundle.deps
      .filter((d) => byId.has(d.pred_id) && byId.has(d.succ_id))
      .map((d) => ({
        predId: d.pred_id,
        succId: d.succ_id,
        type: linkTypeOf(d.type),
        lagDays: readNumber(d.lag),
      })),
    resources: bundle.people.map((p) => {
      const r: { name: string; capacityHours?: number } = { name: p.name || 'Unnamed' };
      if (p.capacity_hours) r.capacityHours = p.capacity_hours;
      return r;
    }),
  };
}
