// Earned value over a set of tasks at one moment: per-task figures, totals and the verdicts the
// home card shows. No UI.

export interface EvmTask {
  id: string;
  name: string;
  baselineStart: number | null;
  baselineEnd: number | null;
  budget: number;
  percentComplete: number;
  actualCost: number;
}

/** The figures a task row and the totals share. */
interface EvmFigures {
  bac: number;
  pv: number;
  ev: number;
  ac: number;
  sv: number;
  cv: number;
  spi: number | null;
  cpi: number | null;
}

export interface EvmRow extends EvmFigures {
  id: string;
  name: string;
  overspending: boolean;
}

export interface EvmTotals extends EvmFigures {
  eac: number | null;
  etc: number | null;
  vac: number | null;
  tcpi: number | null;
  pctComplete: number;
  pctSpent: number;
  undated: number;
}

export type Verdict = 'ahead' | 'behind' | 'on-track' | 'unknown';

export interface EvmResult {
  rows: EvmRow[];
  totals: EvmTotals;
  schedule: Verdict;
  cost: Verdict;
}

const LIMIT = 1_000_000_000_000;
const LAST_TIME = 4_100_000_000_000;

const amount = (v: number) => (Number.isFinite(v) ? Math.max(-LIMIT, Math.min(LIMIT, v)) : 0);

/** A quotient, or null when it cannot be trusted. */
export function ratio(a: number | null, b: number | null): number | null {
  if (a === null || b === null || !Number.isFinite(a) || !Number.isFinite(b) || b === 0)
    return null;
  const r = a / b;
  return Number.isFinite(r) ? r : null;
}

const when = (t: number | null) =>
  t !== null && Number.isFinite(t) && t > 0 && t <= LAST_TIME ? t : null;

/** The share of a window that has passed at `now`, 0..1; 0 when an end is missing. */
export function elapsedShare(start: number | null, end: number | null, now: number): number {
  if (start === null || end === null) return 0;
  const lo = Math.min(start, end);
  const hi = Math.max(start, end);
  if (now >= hi) return 1;
  if (now < lo) return 0;
  return hi === lo ? 1 : (now - lo) / (hi - lo);
}

export function verdict(index: number | null, variance: number): Verdict {
  if (index !== null) return index >= 1.02 ? 'ahead' : index <= 0.98 ? 'behind' : 'on-track';
  return variance > 0 ? 'ahead' : variance < 0 ? 'behind' : 'unknown';
}

export function earnedValue(tasks: readonly EvmTask[], now: number): EvmResult {
  const rows: EvmRow[] = [];
  let undated = 0;
  // The totals are summed in the same pass, in the rows' order.
  let bac = 0;
  let pv = 0;
  let ev = 0;
  let ac = 0;
  for (const t of tasks) {
    const rowBac = Math.max(0, amount(t.budget));
    const pc = Math.max(0, Math.min(100, amount(t.percentComplete)));
    const rowAc = amount(t.actualCost);
    const start = when(t.baselineStart);
    const end = when(t.baselineEnd);
    if (start === null || end === null) undated++;
    const rowPv = rowBac * elapsedShare(start, end, now);
    const rowEv = (pc / 100) * rowBac;
    rows.push({
      id: t.id,
      name: t.name,
      bac: rowBac,
      pv: rowPv,
      ev: rowEv,
      ac: rowAc,
      sv: rowEv - rowPv,
      cv: rowEv - rowAc,
      spi: ratio(rowEv, rowPv),
      cpi: ratio(rowEv, rowAc),
      overspending: rowAc > rowEv && rowAc > 0,
    });
    bac += rowBac;
    pv += rowPv;
    ev += rowEv;
    ac += rowAc;
  }
  const spi = ratio(ev, pv);
  const cpi = ratio(ev, ac);
  let eac: number | null;
  if (cpi !== null) eac = ratio(bac, cpi);
  else eac = ac > 0 ? ac + Math.max(0, bac - ev) : null;
  const totals: EvmTotals = {
    bac,
    pv,
    ev,
    ac,
    sv: ev - pv,
    cv: ev - ac,
    spi,
    cpi,
    eac,
    etc: eac === null ? null : eac - ac,
    vac: eac === null ? null : bac - eac,
    tcpi: ratio(bac - ev, bac - ac),
    pctComplete: bac === 0 ? 0 : Math.max(0, (ev / bac) * 100),
    pctSpent: bac === 0 ? 0 : (ac / bac) * 100,
    undated,
  };
  return {
    rows,
    totals,
    schedule: verdict(spi, totals.sv),
    cost: verdict(cpi, totals.cv),
  };
}

/** The overspending tasks, most negative cost variance first. */
export function overspending(rows: readonly EvmRow[], limit = 6): EvmRow[] {
  return rows
    .filter((r) => r.overspending)
    .sort((a, b) => a.cv - b.cv)
    .slice(0, limit);
}
