// Project facts for the programme tests: a fixed now, and items overdue against it.
import type { DatedItem, ProjectFacts } from '../figures';

export const DAY = 86_400_000;
export const NOW = new Date(2026, 2, 10, 12).getTime();

export const dated = (id: string, t: number, extra: Partial<DatedItem> = {}): DatedItem => ({
  id,
  name: id,
  t,
  done: false,
  marked: false,
  ...extra,
});

/** Open items three days overdue. */
export const late = (n: number): DatedItem[] =>
  Array.from({ length: n }, (_, i) => dated(`o${i}`, NOW - 3 * DAY));

/** A project with nothing dated, overdue or totalled unless given. */
export const projectFacts = (
  board: ProjectFacts['board'],
  extra: Partial<ProjectFacts> = {},
): ProjectFacts => ({
  board,
  total: 0,
  pct: 0,
  overdue: [],
  dueSoon: [],
  dated: [],
  nextDue: null,
  nextItem: null,
  people: [],
  numTotals: [],
  pStart: null,
  pFinish: null,
  ...extra,
});
