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

// A status label whose text says the work is finished.
const FINISHED = /^(done|complete|completed|finished|closed)/i;

/** The status columns' finishing label ids, by column. */
function finishingLabels(columns: readonly Column[]): Map<string, Set<number>> {
  const out = new Map<string, Set<number>>();
  for (const c of columns) {
    if (c.type !== 'status') continue;
    const labels = c.settings?.['labels'];
    const done = new Set<number>();
    if (Array.isArray(labels)) {
      labels.forEach((l, i) => {
        const o = isObj(l) ? l : {};
        const text = typeof o['text'] === 'string' ? o['text'].trim() : '';
        if (FINISHED.test(text)) done.add(typeof o['id'] === 'number' ? o['id'] : i);
      });
    }
    out.set(c.id, done);
  }
  return out;
}

function isFinishedLabel(value: unknown, done: Set<number>): boolean {
  const id = isObj(value) ? value['id'] : value;
  if (typeof id === 'number') return done.has(id);
  const text = isObj(value) ? value['text'] : null;
  return done.size === 0 && typeof text === 'string' && FINISHED.test(text.trim());
}

const byPos = (a: { pos: number }, b: { pos: number }) => a.pos - b.pos;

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
  const finishing = finishingLabels(bundle.columns);
  const peopleColumns = bundle.columns.filter((c) => c.type === 'people');
  const names = new Map(bundle.people.map((p) => [p.id, p.name]));
  const parents = new Set(live.map((i) => i.parent_id).filter((p) => p && byId.has(p)));
  const groups = [...bundle.groups].sort(byPos);
  const groupIds = new Set(groups.map((g) => g.id));

  const taskOf = (item: Item, level: number): PlanTask => {
    const value = schedule ? cell(item, schedule) : undefined;
    const { start, finish } = schedule ? scheduleOf(value) : { start: null, finish: null };
    const assignees: string[] = [];
    for (const column of peopleColumns) {
      for (const id of personIds(cell(item, column))) {
        const name = names.get(String(id)) ?? String(id);
        if (!assignees.includes(name)) assignees.push(name);
      }
    }
    const finished = [...finishing].some(([colId, done]) =>
      isFinishedLabel(cells.get(`${item.id}\u0000${colId}`), done),
    );
    const marked = isObj(value) && Boolean(value['milestone']);
    const task: PlanTask = {
      id: item.id,
      name: item.name || 'Untitled',
      start,
      finish,
      percentComplete: finished ? 100 : progress ? progressOf(cell(item, progress)) : 0,
      outlineLevel: level,
      milestone: marked || (start !== null && finish !== null && start === finish),
      summary: parents.has(item.id),
    };
    if (cost) task.cost = readNumber(cell(item, cost));
    if (assignees.length) task.assignees = assignees;
    return task;
  };

  // In outline order: each group as a summary task, its items under it and each item's
  // sub-items under that item, all by position.
  const childrenOf = new Map<string, Item[]>();
  for (const item of live) {
    if (!item.parent_id || !byId.has(item.parent_id)) continue;
    const list = childrenOf.get(item.parent_id) ?? [];
    list.push(item);
    childrenOf.set(item.parent_id, list);
  }
  const tasks: PlanTask[] = [];
  const placed = new Set<string>();
  const place = (item: Item, level: number) => {
    if (placed.has(item.id) || level > MAX_ANCESTRY + 1) return;
    placed.add(item.id);
    tasks.push(taskOf(item, level));
    for (const child of [...(childrenOf.get(item.id) ?? [])].sort(byPos)) place(child, level + 1);
  };
  const roots = live.filter((i) => !i.parent_id || !byId.has(i.parent_id)).sort(byPos);
  for (const g of groups) {
    const members = roots.filter((i) => i.group_id === g.id);
    const first = tasks.length;
    tasks.push({
      id: `group:${g.id}`,
      name: g.title || 'Group',
      start: null,
      finish: null,
      percentComplete: 0,
      outlineLevel: 1,
      milestone: false,
      summary: true,
    });
    for (const item of members) place(item, 2);
    const inside = tasks.slice(first + 1);
    const starts = inside.map((t) => t.start).filter((t): t is number => t !== null);
    const ends = inside.map((t) => t.finish).filter((t): t is number => t !== null);
    const top = inside.filter((t) => t.outlineLevel === 2);
    tasks[first].start = starts.length ? Math.min(...starts) : null;
    tasks[first].finish = ends.length ? Math.max(...ends) : null;
    tasks[first].percentComplete = top.length
      ? top.reduce((sum, t) => sum + t.percentComplete, 0) / top.length
      : 0;
  }
  for (const item of roots) if (!groupIds.has(item.group_id ?? '')) place(item, 1);
  // Items caught in a parent loop have no root; they follow at their depth.
  for (const item of live) {
    if (placed.has(item.id)) continue;
    let level = groupIds.has(item.group_id ?? '') ? 2 : 1;
    let parent = item.parent_id ? byId.get(item.parent_id) : undefined;
    for (let steps = 0; parent && steps < MAX_ANCESTRY; steps++) {
      level++;
      parent = parent.parent_id ? byId.get(parent.parent_id) : undefined;
    }
    placed.add(item.id);
    tasks.push(taskOf(item, level));
  }

  const starts = tasks
    .filter((t) => !t.id.startsWith('group:'))
    .map((t) => t.start)
    .filter((t): t is number => t !== null);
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
