// Matching items of two boards by a shared key: normalising keys, comparing both sides, scoring
// a comparison and ranking the column pairs worth matching on. No store and no UI.
import type { Id } from './types';

export const MATCH_BY_NAME = '__name__';

export interface MatchOptions {
  ci?: boolean;
  trim?: boolean;
  loose?: boolean;
}

export interface Side {
  id: Id;
  name: string;
  raw: unknown;
}

export interface MatchRow {
  itemId: Id;
  itemName: string;
  key: string;
  target?: { id: Id; name: string };
  candidates?: { id: Id; name: string }[];
}

export interface MatchReport {
  matched: MatchRow[];
  ambiguous: MatchRow[];
  unmatched: MatchRow[];
  blank: MatchRow[];
  duplicateKeys: string[];
  localCount: number;
  targetCount: number;
}

export interface SuggestSide {
  colId: string;
  title: string;
  values: Side[];
}

export interface MatchSuggestion {
  localColId: string;
  localTitle: string;
  foreignColId: string;
  foreignTitle: string;
  rate: number;
  score: number;
  matched: number;
  reason: string;
  ci: boolean;
  loose: boolean;
}

const PLAIN_NUMBER = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;
const NOT_KEPT_LOOSE = /[^0-9A-Za-z\u00C0-\u024F]/g;

export function normaliseKey(value: unknown, opts: MatchOptions = {}): string {
  if (value === null || value === undefined) return '';
  let s = typeof value === 'object' ? JSON.stringify(value) : String(value);
  if (s === 'null' || s === 'undefined' || s === 'NaN') return '';
  if (opts.trim !== false) {
    s = s.trim().replace(/\s+/g, ' ');
    if (!s) return '';
  }
  if (opts.loose) {
    s = s.replace(NOT_KEPT_LOOSE, '');
    if (!s) return '';
  }
  if (PLAIN_NUMBER.test(s)) return String(Number(s));
  return opts.ci === false ? s : s.toLowerCase();
}

export function compareSides(
  local: readonly Side[],
  foreign: readonly Side[],
  opts: MatchOptions = {},
): MatchReport {
  const index = new Map<string, Side[]>();
  for (const f of foreign) {
    const key = normaliseKey(f.raw, opts);
    if (!key) continue;
    const list = index.get(key);
    if (list) list.push(f);
    else index.set(key, [f]);
  }
  const duplicateKeys = [...index.entries()]
    .filter(([, l]) => l.length > 1)
    .map(([k]) => k)
    .sort();
  const report: MatchReport = {
    matched: [],
    ambiguous: [],
    unmatched: [],
    blank: [],
    duplicateKeys,
    localCount: local.length,
    targetCount: foreign.length,
  };
  for (const l of local) {
    const key = normaliseKey(l.raw, opts);
    const row: MatchRow = { itemId: l.id, itemName: l.name, key };
    if (!key) {
      report.blank.push(row);
      continue;
    }
    const hits = index.get(key) ?? [];
    if (hits.length === 0) report.unmatched.push(row);
    else if (hits.length === 1) {
      report.matched.push({ ...row, target: { id: hits[0].id, name: hits[0].name } });
    } else {
      report.ambiguous.push({ ...row, candidates: hits.map((h) => ({ id: h.id, name: h.name })) });
    }
  }
  return report;
}

export function scoreReport(report: MatchReport, loose: boolean): { score: number; rate: number } {
  const n = report.localCount;
  const usable = n - report.blank.length;
  if (usable <= 0) return { score: 0, rate: 0 };
  const rate = report.matched.length / usable;
  const ambiguity = report.ambiguous.length / usable;
  const coverage = report.matched.length / n;
  const penalty = loose ? 0.02 : 0;
  return { rate, score: Math.max(0, 0.7 * rate + 0.3 * coverage - 0.5 * ambiguity - penalty) };
}

const MAX_PAIRS = 400;

function hasValues(side: SuggestSide, opts: MatchOptions): boolean {
  return side.values.some((v) => normaliseKey(v.raw, opts) !== '');
}

export function suggestColumnPairs(
  local: readonly SuggestSide[],
  foreign: readonly SuggestSide[],
  minRate = 0.34,
  max = 6,
): MatchSuggestion[] {
  const strict: MatchOptions = { ci: true, trim: true, loose: false };
  const loose: MatchOptions = { ci: true, trim: true, loose: true };
  const out: MatchSuggestion[] = [];
  let pairs = 0;
  const locals = local.filter((s) => hasValues(s, strict));
  const foreigns = foreign.filter((s) => hasValues(s, strict));
  outer: for (const l of locals) {
    for (const f of foreigns) {
      if (pairs++ >= MAX_PAIRS) break outer;
      const a = compareSides(l.values, f.values, strict);
      const sa = scoreReport(a, false);
      const b = compareSides(l.values, f.values, loose);
      const sb = scoreReport(b, true);
      const useLoose = sb.score > sa.score;
      const report = useLoose ? b : a;
      const s = useLoose ? sb : sa;
      if (report.matched.length === 0 || s.rate < minRate) continue;
      const usable = report.localCount - report.blank.length;
      let reason = `${report.matched.length} of ${usable} items match (${Math.round(s.rate * 100)}%)`;
      if (report.matched[0]) reason += ` — e.g. “${report.matched[0].key}”`;
      if (report.ambiguous.length) reason += ` · ${report.ambiguous.length} ambiguous`;
      if (useLoose) reason += ' · ignoring spaces/punctuation';
      out.push({
        localColId: l.colId,
        localTitle: l.title,
        foreignColId: f.colId,
        foreignTitle: f.title,
        rate: s.rate,
        score: s.score,
        matched: report.matched.length,
        reason,
        ci: true,
        loose: useLoose,
      });
    }
  }
  out.sort(
    (x, y) =>
      y.score - x.score ||
      y.matched - x.matched ||
      x.localTitle.localeCompare(y.localTitle) ||
      x.foreignTitle.localeCompare(y.foreignTitle),
  );
  return out.slice(0, max);
}

export function describeReport(report: MatchReport | null | undefined): string {
  if (!report) return 'Nothing compared yet.';
  let s = `${report.matched.length} matched`;
  if (report.ambiguous.length) s += `, ${report.ambiguous.length} ambiguous`;
  if (report.unmatched.length) s += `, ${report.unmatched.length} not found`;
  if (report.blank.length) s += `, ${report.blank.length} blank`;
  return s;
}
