// Budget figures of the programme budget card: project budgets and spend from the cost roll-ups
// and number columns, programme figures on top, and the tone of spend against budget. No UI.
import type { Id } from '../../../board/types';
import { recordMoney, type Money, type Programme, type ProjectFacts } from './figures';

export interface Rollup {
  budget: number;
  cost: number;
  currency: string;
}

type Obj = Record<string, unknown>;

/** A roll-up answer as the card keeps it; null when it is not one. */
export function readRollup(raw: unknown): Rollup | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const r = raw as Obj;
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const currency = typeof r.currency === 'string' && r.currency !== '' ? r.currency : 'GBP';
  return { budget: n(r.budget), cost: n(r.total_cost), currency };
}

const sumWhere = (s: ProjectFacts, test: (title: string) => boolean) =>
  s.numTotals.reduce((a, t) => (test(t.title.toLowerCase()) ? a + t.sum : a), 0);

export function projectBudget(s: ProjectFacts, r: Rollup | undefined): number {
  if (r && r.budget > 0) return r.budget;
  return sumWhere(s, (t) => t.includes('budget'));
}

export function projectSpend(s: ProjectFacts, r: Rollup | undefined): number {
  const cols = sumWhere(
    s,
    (t) => t.includes('spent') || t.includes('actual') || t.includes('cost'),
  );
  if (cols !== 0) return cols;
  return r?.cost ?? 0;
}

export type BudgetTone = 'ok' | 'warn' | 'over' | 'na';

export interface ProjectLine {
  id: Id;
  name: string;
  icon: string;
  budget: number;
  spend: number;
}

export interface ProgrammeBudget {
  programme: Programme;
  /** The programme's own figures (budget for the whole, spend not booked to a project). */
  own: Money;
  lines: ProjectLine[];
  projectsBudget: number;
  budget: number;
  spend: number;
  basis: 'programme' | 'projects';
  currency: string;
  ratio: number;
  tone: BudgetTone;
  overAllocated: boolean;
}

export function budgetTone(spend: number, budget: number): BudgetTone {
  if (!(budget > 0)) return 'na';
  const ratio = spend / budget;
  if (ratio > 1) return 'over';
  if (ratio > 0.9) return 'warn';
  return 'ok';
}

/**
 * One programme's line on the card. `saved` holds figures saved on the card this session;
 * `local` the figures kept in local storage for it.
 */
export function programmeBudget(
  p: Programme,
  projects: readonly ProjectFacts[],
  rollups: ReadonlyMap<Id, Rollup>,
  saved: Money | undefined,
  local: Money | null,
): ProgrammeBudget {
  const own = saved ?? recordMoney(p, local);
  let currency = 'GBP';
  const lines = projects.map((s) => {
    const r = rollups.get(s.board.id);
    if (r) currency = r.currency;
    return {
      id: s.board.id,
      name: s.board.name,
      icon: s.board.icon,
      budget: projectBudget(s, r),
      spend: projectSpend(s, r),
    };
  });
  const projectsBudget = lines.reduce((a, l) => a + l.budget, 0);
  const basis = own.budget > 0 ? 'programme' : 'projects';
  const budget = basis === 'programme' ? own.budget : projectsBudget;
  const spend = lines.reduce((a, l) => a + l.spend, 0) + own.spent;
  return {
    programme: p,
    own,
    lines,
    projectsBudget,
    budget,
    spend,
    basis,
    currency,
    ratio: budget > 0 ? spend / budget : 0,
    tone: budgetTone(spend, budget),
    overAllocated: own.budget > 0 && projectsBudget > own.budget,
  };
}

/** The board ids to ask roll-ups for: sorted, each once. */
export function rollupIds(programmes: readonly Programme[]): Id[] {
  return [...new Set(programmes.flatMap((p) => p.board_ids))].sort();
}
