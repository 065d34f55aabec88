// Plans and their comparison for the baselines view: each plan is read from the variance answers
// the view has fetched, and two plans are matched item by item.
import { DAY_MS } from '../../board/types';
import { SHORT_MONTH_NAMES as MONTHS } from '../../board/months';

export interface Baseline {
  id: string;
  name: string;
  note: string;
  column_id: string;
  created_at: number;
  items: number;
}

export interface VarianceRow {
  item_id: string;
  state: string;
  name: string;
  renamed?: string | null;
  baseline_start: number | null;
  baseline_end: number | null;
  current_start: number | null;
  current_end: number | null;
  status_from?: string;
  status_to?: string;
}

export interface Variance {
  baseline_id: string;
  rows: VarianceRow[];
}

export interface PlanEntry {
  start: number | null;
  end: number | null;
  status: string;
  name: string;
}

export type Plan = Map<string, PlanEntry>;

export const CURRENT = 'cur';

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** Reads the rows of an answer, leaving out anything not shaped like a row. */
export function varianceRows(answer: unknown): VarianceRow[] {
  const rows = (answer as { rows?: unknown } | null)?.rows;
  if (!Array.isArray(rows)) return [];
  return rows.filter(
    (r): r is VarianceRow =>
      typeof r === 'object' && r !== null && typeof (r as VarianceRow).item_id === 'string',
  );
}

/**
 * The plan for `key`: `cur` is read from whichever answer was cached first, a baseline from its
 * own answer. Null until the answer it needs is cached.
 */
export function planOf(key: string, cache: ReadonlyMap<string, unknown>): Plan | null {
  if (key === '') return null;
  if (key === CURRENT) {
    const first = cache.values().next();
    if (first.done) return null;
    const plan: Plan = new Map();
    for (const r of varianceRows(first.value)) {
      if (r.state === 'removed') continue;
      plan.set(r.item_id, {
        start: num(r.current_start),
        end: num(r.current_end),
        status: text(r.status_to),
        name: text(r.name),
      });
    }
    return plan;
  }
  if (!cache.has(key)) return null;
  const plan: Plan = new Map();
  for (const r of varianceRows(cache.get(key))) {
    if (r.state === 'added') continue;
    plan.set(r.item_id, {
      start: num(r.baseline_start),
      end: num(r.baseline_end),
      status: text(r.status_from),
      name: typeof r.renamed === 'string' && r.renamed !== '' ? r.renamed : text(r.name),
    });
  }
  return plan;
}

/** Whole days between two times, a half rounding toward the later date. */
export const dayDiff = (later: number, earlier: number) => Math.round((later - earlier) / DAY_MS);

export interface CompareRow {
  id: string;
  name: string;
  a: PlanEntry | undefined;
  b: PlanEntry | undefined;
  drift: number | null;
  statusChanged: boolean;
  added: boolean;
  removed: boolean;
}

export interface Comparison {
  rows: CompareRow[];
  finishMoved: number;
  t0: number;
  span: number;
}

function latestEnd(plan: Plan): number | null {
  let best: number | null = null;
  for (const e of plan.values())
    if (e.end !== null && (best === null || e.end > best)) best = e.end;
  return best;
}

export function compare(a: Plan, b: Plan): Comparison {
  const ids = [...a.keys(), ...[...b.keys()].filter((id) => !a.has(id))];
  const rows = ids.map((id): CompareRow => {
    const x = a.get(id);
    const y = b.get(id);
    const drift = x && y && x.end !== null && y.end !== null ? dayDiff(y.end, x.end) : null;
    return {
      id,
      name: y?.name ?? x?.name ?? '',
      a: x,
      b: y,
      drift,
      statusChanged: !!x && !!y && x.status !== '' && y.status !== '' && x.status !== y.status,
      added: !x && !!y,
      removed: !!x && !y,
    };
  });
  const ea = latestEnd(a);
  const eb = latestEnd(b);
  const finishMoved = ea === null || eb === null ? 0 : dayDiff(eb, ea);
  let lo = Infinity;
  let hi = -Infinity;
  for (const plan of [a, b])
    for (const e of plan.values())
      for (const t of [e.start, e.end])
        if (t !== null) {
          lo = Math.min(lo, t);
          hi = Math.max(hi, t);
        }
  const t0 = Number.isFinite(lo) ? lo : 0;
  const span = Number.isFinite(hi) ? Math.max(1, hi - t0) : 1;
  return { rows, finishMoved, t0, span };
}

export type Filter = 'all' | 'late' | 'early' | 'changed';

export function admits(filter: Filter, r: CompareRow): boolean {
  switch (filter) {
    case 'late':
      return r.drift !== null && r.drift > 0;
    case 'early':
      return r.drift !== null && r.drift < 0;
    case 'changed':
      return r.statusChanged || r.added || r.removed;
    default:
      return true;
  }
}

export function counts(rows: readonly CompareRow[]) {
  const n = (f: (r: CompareRow) => boolean) => rows.filter(f).length;
  return {
    all: rows.length,
    late: n((r) => admits('late', r)),
    early: n((r) => admits('early', r)),
    changed: n((r) => admits('changed', r)),
    onPlan: n((r) => r.drift === 0),
    statusChanged: n((r) => r.statusChanged),
  };
}

/** Left offset and width of a plan bar, in per cent of the track. */
export function barBox(e: PlanEntry | undefined, t0: number, span: number) {
  if (!e || e.start === null || e.end === null) return null;
  return {
    left: (100 * (e.start - t0)) / span,
    width: Math.max(1.5, (100 * (e.end - e.start)) / span),
  };
}

export function pillColour(status: string): string {
  const s = status.toLowerCase();
  if (s.includes('done') || s.includes('complete')) return '#177A45';
  if (s.includes('stuck') || s.includes('block')) return '#C0262D';
  if (s.includes('review')) return '#6D4AD6';
  if (s.includes('work') || s.includes('progress')) return '#C2410C';
  return '#475569';
}

export function captureDate(t: number | null | undefined): string {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '—';
  const d = new Date(t);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

export function planDate(t: number | null | undefined): string {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '—';
  const d = new Date(t);
  return `${d.getDate()} ${MONTHS[d.getMonth()]}`;
}

export function finishText(days: number): string {
  if (days === 0) return 'On plan';
  return `${days > 0 ? '+' : '−'}${Math.abs(days)} days`;
}

export function driftText(r: CompareRow): string {
  if (r.drift === null) return r.added ? 'added' : r.removed ? 'removed' : '—';
  if (r.drift === 0) return 'on plan';
  return `${r.drift > 0 ? '+' : '−'}${Math.abs(r.drift)}d ${r.drift > 0 ? 'late' : 'early'}`;
}
