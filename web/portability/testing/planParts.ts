// Small plans for tests: a task with every field at its plainest, and a plan around tasks.
import type { PlanTask, ProjectPlan } from '../plan';

/** Local time of a day (and hour). */
export const at = (y: number, m: number, d: number, h = 0) => new Date(y, m - 1, d, h).getTime();

/** A plain top-level task named by its id. */
export const planTask = (id: string, extra: Partial<PlanTask> = {}): PlanTask => ({
  id,
  name: id,
  start: null,
  finish: null,
  percentComplete: 0,
  outlineLevel: 1,
  milestone: false,
  summary: false,
  ...extra,
});

/** A plan with nothing in it but what is given. */
export const projectPlan = (extra: Partial<ProjectPlan> = {}): ProjectPlan => ({
  name: 'Plan',
  startDate: null,
  tasks: [],
  deps: [],
  resources: [],
  ...extra,
});
