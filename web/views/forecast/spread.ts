// The resource forecast: each item's estimated hours spread evenly over the working days of its
// dates, split between its buckets (teams or people), totalled per month and turned into FTE.
// Days and months are local. No UI.
import { finishingLabelId } from '../../board/completion';
import type { BoardBundle, Column, Id, Person } from '../../board/types';
import { SHORT_MONTH_NAMES as MONTHS } from '../../board/months';

type Reader = (itemId: Id, columnId: Id) => unknown;
type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

export const UNASSIGNED = '?';

const byPos = (cols: readonly Column[]) => [...cols].sort((a, b) => a.pos - b.pos);

export function estimateColumn(columns: readonly Column[]): Column | undefined {
  const nums = byPos(columns).filter((c) => c.type === 'number');
  for (const re of [
    /^\s*est\.?\s*(hrs?|hours?|h)\.?\s*$/i,
    /^\s*(hrs?|hours?)\.?\s*$/i,
    /hour|hrs|effort|est/i,
  ]) {
    const hit = nums.find((c) => re.test(c.title));
    if (hit) return hit;
  }
  return undefined;
}

export function teamColumn(columns: readonly Column[]): Column | undefined {
  const tags = byPos(columns).filter((c) => c.type === 'tags');
  return (
    tags.find((c) => /^teams?$/i.test(c.title.trim())) ??
    tags.find((c) => /team|squad|discipline/i.test(c.title))
  );
}

type RolePerson = Person & { role?: unknown; title?: unknown; job_title?: unknown };
export function roleOf(p: RolePerson | undefined): string {
  for (const v of [p?.role, p?.title, p?.job_title])
    if (typeof v === 'string' && v.trim()) return v.trim();
  return '';
}

export function defaultByTeam(bundle: BoardBundle): boolean {
  return teamColumn(bundle.columns) !== undefined || bundle.people.some((p) => roleOf(p) !== '');
}

const pad2 = (n: number) => String(n).padStart(2, '0');
export const monthKey = (d: Date) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}`;
// The whole year: "Jan 27" reads as the 27th of January.
export function monthLabel(key: string): string {
  const [y, m] = key.split('-').map(Number);
  return `${MONTHS[m - 1]} ${y}`;
}

/** Local Monday-to-Friday days from start to end (at most 3,000 walked); the start day when none. */
export function workingDays(start: number, end: number): Date[] {
  const out: Date[] = [];
  const s = new Date(start);
  const d = new Date(s.getFullYear(), s.getMonth(), s.getDate());
  for (let i = 0; i < 3000 && d.getTime() <= end; i += 1) {
    const wd = d.getDay();
    if (wd !== 0 && wd !== 6) out.push(new Date(d));
    d.setDate(d.getDate() + 1);
  }
  return out.length ? out : [new Date(s.getFullYear(), s.getMonth(), s.getDate())];
}

/** Monday-to-Friday days of a "YYYY-MM" month; 21 when there are none. */
export function monthWorkdays(key: string): number {
  const [y, m] = key.split('-').map(Number);
  let n = 0;
  for (let d = new Date(y, m - 1, 1); d.getMonth() === m - 1; d.setDate(d.getDate() + 1))
    if (d.getDay() !== 0 && d.getDay() !== 6) n += 1;
  return n || 21;
}

const num = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() ? Number(v) : NaN;
  return Number.isFinite(n) ? n : null;
};

function ids(v: unknown): string[] {
  const raw = Array.isArray(v) ? v : isObj(v) ? (v.ids ?? v.people) : undefined;
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const x of raw) {
    const id = typeof x === 'string' ? x : isObj(x) && typeof x.id === 'string' ? x.id : null;
    if (id !== null && !out.includes(id)) out.push(id);
  }
  return out;
}

function tagsOf(v: unknown): string[] {
  const raw = isObj(v) ? v.tags : v;
  return Array.isArray(raw)
    ? [
        ...new Set(
          raw
            .map(String)
            .map((s) => s.trim())
            .filter(Boolean),
        ),
      ]
    : [];
}

export interface ForecastBoard {
  bundle: BoardBundle;
  cell: Reader;
}

export interface ForecastOptions {
  byTeam: boolean;
  hoursPerDay: number;
  remainingOnly: boolean;
}

export interface Bucket {
  key: string;
  label: string;
  available: number;
  hours: number;
  byMonth: Map<string, number>;
}

export interface Forecast {
  hasEstimate: boolean;
  projects: number;
  totalHours: number;
  months: string[];
  buckets: Bucket[];
  /** FTE of a bucket in a month. */
  fte: (b: Bucket, month: string) => number;
  need: Map<string, number>;
  available: number;
  short: string[];
  peak: string | null;
}

export function forecast(boards: readonly ForecastBoard[], opts: ForecastOptions): Forecast {
  const buckets = new Map<string, Bucket>();
  const members = new Map<string, Set<string>>();
  const names = new Map<string, string>();
  let projects = 0;
  let totalHours = 0;
  const bucket = (key: string, label: string) => {
    let b = buckets.get(key);
    if (!b) buckets.set(key, (b = { key, label, available: 1, hours: 0, byMonth: new Map() }));
    return b;
  };
  const join = (team: string, person: string) => {
    let s = members.get(team);
    if (!s) members.set(team, (s = new Set()));
    s.add(person);
  };

  for (const { bundle, cell } of boards) {
    const est = estimateColumn(bundle.columns);
    if (!est) continue;
    projects += 1;
    const cols = byPos(bundle.columns);
    const status = cols.find((c) => c.type === 'status');
    const doneId = status ? finishingLabelId(status) : undefined;
    const timeline = cols.find((c) => c.type === 'timeline');
    const date = cols.find((c) => c.type === 'date');
    const owners = cols.find((c) => c.type === 'people');
    const team = opts.byTeam ? teamColumn(bundle.columns) : undefined;
    const person = (id: string) => bundle.people.find((p) => p.id === id) as RolePerson | undefined;
    for (const p of bundle.people) names.set(p.id, p.name);

    for (const it of bundle.items) {
      if (it.deleted_at) continue;
      const who = owners ? ids(cell(it.id, owners.id)) : [];
      const tags = team ? tagsOf(cell(it.id, team.id)) : [];
      if (opts.byTeam) {
        if (tags.length) for (const t of tags) for (const o of who) join(t, o);
        else for (const o of who) join(roleOf(person(o)) || 'Unassigned', o);
      }
      if (opts.remainingOnly && status && doneId !== undefined) {
        const v = cell(it.id, status.id);
        if (num(isObj(v) ? v.id : v) === doneId) continue;
      }
      const hours = num(cell(it.id, est.id));
      if (hours === null || hours <= 0) continue;
      let from: number | null = null;
      let to: number | null = null;
      if (timeline) {
        const v = cell(it.id, timeline.id);
        from = num(isObj(v) ? v.from : null);
        to = num(isObj(v) ? v.to : null);
      }
      if (from === null && to === null && date) {
        const v = cell(it.id, date.id);
        from = to = num(isObj(v) ? v.date : v);
      }
      if (from === null && to === null) continue;
      from ??= to!;
      to ??= from;
      if (to < from) [from, to] = [to, from];

      let keys: [string, string][];
      if (!opts.byTeam)
        keys = who.length ? who.map((o) => [`p:${o}`, o]) : [[UNASSIGNED, 'Unassigned']];
      else if (tags.length) keys = tags.map((t) => [`t:${t}`, t]);
      else if (who.length) {
        const roles = [...new Set(who.map((o) => roleOf(person(o)) || 'Unassigned'))];
        keys = roles.map((r) => [`t:${r}`, r]);
      } else keys = [['t:Unassigned', 'Unassigned']];

      totalHours += hours;
      const days = workingDays(from, to);
      const share = hours / days.length / keys.length;
      for (const [key, label] of keys) {
        const b = bucket(key, label);
        b.hours += hours / keys.length;
        for (const d of days) {
          const m = monthKey(d);
          b.byMonth.set(m, (b.byMonth.get(m) ?? 0) + share);
        }
      }
    }
  }

  const list = [...buckets.values()];
  for (const b of list) {
    if (!opts.byTeam) {
      if (b.key !== UNASSIGNED) b.label = names.get(b.label) ?? b.label;
      b.available = 1;
    } else b.available = Math.max(1, members.get(b.label)?.size ?? 0);
  }
  list.sort((a, b) => b.hours - a.hours);
  const months = [...new Set(list.flatMap((b) => [...b.byMonth.keys()]))].sort();
  const fte = (b: Bucket, m: string) =>
    (b.byMonth.get(m) ?? 0) / (monthWorkdays(m) * opts.hoursPerDay);
  const need = new Map(months.map((m) => [m, list.reduce((a, b) => a + fte(b, m), 0)]));
  const short = months.filter((m) => list.some((b) => fte(b, m) - b.available > 0.05));
  let peak: string | null = null;
  for (const m of months) if (peak === null || need.get(m)! > need.get(peak)!) peak = m;
  return {
    hasEstimate: projects > 0,
    projects,
    totalHours,
    months,
    buckets: list,
    fte,
    need,
    available: list.reduce((a, b) => a + b.available, 0),
    short,
    peak,
  };
}

/** One CSV field: always quoted, and text a spreadsheet would run as a formula made inert. */
export function csvField(value: string | number): string {
  let s = String(value);
  if (/^[=+\-@]/.test(s)) s = `'${s}`;
  return `"${s.replace(/"/g, '""')}"`;
}

export function forecastCsv(f: Forecast, byTeam: boolean): string {
  const rows: (string | number)[][] = [
    [byTeam ? 'Team' : 'Person', 'Available', ...f.months.map(monthLabel)],
    ...f.buckets.map((b) => [b.label, b.available, ...f.months.map((m) => f.fte(b, m).toFixed(2))]),
    ['People needed', f.available, ...f.months.map((m) => (f.need.get(m) ?? 0).toFixed(2))],
  ];
  return rows.map((r) => r.map(csvField).join(',')).join('\n');
}
