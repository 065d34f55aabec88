// Programme figures: records read from the backend, the per-programme roll-up of project
// statistics, status tones and money texts. No UI, no storage.
import { DAY_MS, type Id } from '../../../board/types';
import { band } from '../../raid/logic';

export interface Programme {
  id: Id;
  name: string;
  description: string;
  color: string;
  board_ids: Id[];
  archived: boolean;
  created_at: number;
  /** Only a team server keeps these; the desktop keeps its figures in local storage. */
  budget?: number;
  spent?: number;
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const finite = (v: unknown): number | undefined =>
  typeof v === 'number' && Number.isFinite(v) ? v : undefined;

/** A programme record as either backend sends it; ids that are not text are dropped. */
export function readProgramme(raw: unknown): Programme | null {
  if (!isObj(raw) || typeof raw.id !== 'string' || raw.id === '') return null;
  const ids = Array.isArray(raw.board_ids) ? raw.board_ids : [];
  const p: Programme = {
    id: raw.id,
    name: text(raw.name),
    description: text(raw.description),
    color: text(raw.color),
    board_ids: [...new Set(ids.filter((x): x is string => typeof x === 'string'))],
    archived: raw.archived === true || raw.archived === 1,
    created_at: finite(raw.created_at) ?? 0,
  };
  const budget = finite(raw.budget);
  const spent = finite(raw.spent);
  if (budget !== undefined) p.budget = budget;
  if (spent !== undefined) p.spent = spent;
  return p;
}

/** The list answer: a plain list, or (from a team server) an object holding it. */
export function readProgrammes(raw: unknown): Programme[] {
  const list = Array.isArray(raw)
    ? raw
    : isObj(raw) && Array.isArray(raw.programmes)
      ? raw.programmes
      : [];
  return list.map(readProgramme).filter((p): p is Programme => p !== null);
}

/** One dated item of a project, as the programme pages need it. */
export interface DatedItem {
  id: Id;
  name: string;
  t: number;
  done: boolean;
  /** Marked as a milestone by hand on its timeline. */
  marked: boolean;
}

/** What the programme pages read of one loaded project's statistics. */
export interface ProjectFacts {
  board: { id: Id; name: string; icon: string; color: string };
  total: number;
  pct: number;
  overdue: DatedItem[];
  dueSoon: DatedItem[];
  dated: DatedItem[];
  nextDue: number | null;
  nextItem: { id: Id; name: string } | null;
  /** Person name → open items. */
  people: [name: string, count: number][];
  numTotals: { title: string; sum: number }[];
  pStart: number | null;
  pFinish: number | null;
}

export type Tone = 'ok' | 'risk' | 'off' | 'none';
export type HandTone = Exclude<Tone, 'none'>;

export const TONES: Record<Tone, { label: string; colour: string }> = {
  ok: { label: 'On track', colour: '#177A45' },
  risk: { label: 'At risk', colour: '#B45309' },
  off: { label: 'Off track', colour: '#C0262D' },
  none: { label: 'No projects', colour: '#5B6B78' },
};

export const PALETTE = [
  '#56C271',
  '#A78BFA',
  '#22D3EE',
  '#FBBF24',
  '#F472B6',
  '#60A5FA',
  '#FB923C',
  '#A3E635',
];

export const MILESTONE_WORDS =
  /sign|hand|approv|complet|launch|go-live|golive|practical|milestone|gateway|kick/i;

export interface Money {
  budget: number;
  spent: number;
}

export interface NextUp {
  t: number;
  name: string;
  project: string;
}

export interface ProgrammeFigures {
  projects: ProjectFacts[];
  pct: number;
  overdue: number;
  tone: Tone;
  bud: number;
  spent: number;
  next: NextUp | null;
  people: string[];
  color: string;
}

export function projectsOf(p: Programme, loaded: readonly ProjectFacts[]): ProjectFacts[] {
  const ids = new Set(p.board_ids);
  return loaded.filter((s) => ids.has(s.board.id));
}

export function toneOf(projects: readonly ProjectFacts[]): Tone {
  if (projects.length === 0) return 'none';
  if (projects.some((s) => s.overdue.length >= 5)) return 'off';
  if (projects.some((s) => s.overdue.length > 0)) return 'risk';
  return 'ok';
}

/** The record's own figures, else the locally kept ones when the record has no budget. */
export function recordMoney(p: Programme, local: Money | null): Money {
  if ((p.budget ?? 0) > 0) return { budget: p.budget ?? 0, spent: p.spent ?? 0 };
  return local ?? { budget: p.budget ?? 0, spent: p.spent ?? 0 };
}

function nextUp(projects: readonly ProjectFacts[], now: number): NextUp | null {
  let best: NextUp | null = null;
  const take = (t: number, name: string, project: string) => {
    if (!best || t < best.t) best = { t, name, project };
  };
  for (const s of projects) {
    for (const it of [...s.dueSoon, ...s.overdue]) {
      if (it.t >= now - DAY_MS) take(it.t, it.name, s.board.name);
    }
  }
  if (best) return best;
  for (const s of projects) {
    if (s.nextDue !== null && s.nextItem) take(s.nextDue, s.nextItem.name, s.board.name);
  }
  if (best) return best;
  for (const s of projects) if (s.nextDue !== null) take(s.nextDue, '', s.board.name);
  return best;
}

function topPeople(projects: readonly ProjectFacts[], n: number): string[] {
  const counts = new Map<string, number>();
  for (const s of projects) {
    for (const [name, c] of s.people) counts.set(name, (counts.get(name) ?? 0) + c);
  }
  return [...counts.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, n)
    .map(([name]) => name);
}

export function programmeFigures(
  p: Programme,
  position: number,
  loaded: readonly ProjectFacts[],
  local: Money | null,
  now: number,
): ProgrammeFigures {
  const projects = projectsOf(p, loaded);
  const pct = projects.length
    ? Math.round(projects.reduce((a, s) => a + s.pct, 0) / projects.length)
    : 0;
  const money = recordMoney(p, local);
  return {
    projects,
    pct,
    overdue: projects.reduce((a, s) => a + s.overdue.length, 0),
    tone: toneOf(projects),
    bud: money.budget,
    spent: money.spent,
    next: nextUp(projects, now),
    people: topPeople(projects, 6),
    color: p.color || PALETTE[((position % 8) + 8) % 8],
  };
}

/** "£" short form for cards and tiles. */
export function shortMoney(n: number): string {
  const a = Math.abs(n);
  const sign = n < 0 ? '-' : '';
  if (a >= 1_000_000) return `${sign}£${(a / 1_000_000).toFixed(2)}m`;
  if (a >= 1_000) return `${sign}£${Math.round(a / 1_000)}k`;
  return `${sign}£${Math.round(a)}`;
}

/** The locale's currency form for the code; "£" and separators when the code is not a currency. */
export function fullMoney(n: number, currency = 'GBP', locale?: string): string {
  const a = Math.abs(n);
  try {
    return new Intl.NumberFormat(locale, {
      style: 'currency',
      currency: currency || 'GBP',
      ...(a >= 1_000_000
        ? { notation: 'compact' as const }
        : a >= 1_000
          ? { maximumFractionDigits: 0, minimumFractionDigits: 0 }
          : {}),
    }).format(n);
  } catch {
    return `£${Math.round(n).toLocaleString(locale)}`;
  }
}

/** Typed money: every character but digits and points dropped; 0 when that is no number. */
export function parseAmount(typed: string): number {
  const cleaned = typed.replace(/[^0-9.]/g, '');
  const n = cleaned === '' ? NaN : Number(cleaned);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export interface Milestone {
  id: Id;
  name: string;
  t: number;
  project: string;
  /** Done or already past. */
  reached: boolean;
}

/**
 * Key milestones of a programme: the dated items marked as milestones on their timelines, soonest
 * first, at most `limit`. Nothing else stands in for them.
 */
export function keyMilestones(
  projects: readonly ProjectFacts[],
  now: number,
  limit = 8,
): Milestone[] {
  return projects
    .flatMap((s) =>
      s.dated
        .filter((d) => d.marked)
        .map((d) => ({
          id: d.id,
          name: d.name,
          t: d.t,
          project: s.board.name,
          reached: d.done || d.t < now,
        })),
    )
    .sort((a, b) => a.t - b.t)
    .slice(0, limit);
}

/** The project's latest date, for the projects table. */
export function latestDate(s: ProjectFacts): number | null {
  if (s.pFinish !== null) return s.pFinish;
  return s.dated.reduce<number | null>((b, d) => (b === null || d.t > b ? d.t : b), null);
}

const CHIP_COLOURS: Record<string, string> = {
  critical: '#A4261B',
  high: '#C0262D',
  medium: '#B45309',
  low: '#475569',
};

/** A risk's chip, in the RAID log's own bands. */
export function riskChip(severity: number): { label: string; colour: string } {
  const b = band(severity);
  return { label: b.label, colour: CHIP_COLOURS[b.cls] ?? CHIP_COLOURS.low };
}

/** The delete question's text, with the singular forms for one project. */
export function deleteText(name: string, n: number): string {
  const what = n === 1 ? `The ${n} project inside it is` : `The ${n} projects inside it are`;
  return `“${name}” will be removed from Programmes. ${what} NOT deleted - only the folder is. You can re-create it at any time.`;
}
