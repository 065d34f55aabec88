// Workload arithmetic: day numbers, each person's load on the cards, double booking and
// over-allocated weeks. Working days are Monday to Friday by UTC weekday. No UI.
import type { Column, Id, Item, Person } from '../../board/types';
import { SHORT_MONTH_NAMES as MONTHS } from '../../board/months';
import { hoursColumn, personIdsOf as personIds } from '../chart/cards';
import { initials } from '../dashboard/figures';
import { DONE_WORDS } from '../home/project';
import { labelOf, normaliseLabels, settingsOf } from '../../registry/cellLogic';

type Reader = (itemId: Id, columnId: Id) => unknown;
type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

const DAY_MS = 86_400_000;
const LIMIT = 2_000_000;
/** Whole days since 1970-01-01 UTC, or null for anything that is not a date. */
export function dayNumber(v: unknown): number | null {
  let ms: number | null = null;
  if (typeof v === 'number' && Number.isFinite(v)) ms = Math.abs(v) < 1e11 ? v * 1000 : v;
  else if (typeof v === 'string') {
    const s = v.trim();
    if (/^-?\d+$/.test(s)) return dayNumber(Number(s));
    const m = /^(\d{1,6})-(\d{1,2})-(\d{1,2})/.exec(s);
    if (m) {
      const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
      if (mo < 1 || mo > 12 || d < 1 || d > 31) return null;
      const t = new Date(0);
      t.setUTCFullYear(y, mo - 1, d);
      t.setUTCHours(0, 0, 0, 0);
      ms = t.getTime();
    } else if (s !== '') {
      const t = Date.parse(s);
      ms = Number.isNaN(t) ? null : t;
    }
  }
  if (ms === null) return null;
  const n = Math.floor(ms / DAY_MS);
  return Math.abs(n) > LIMIT ? null : n;
}

export function dayText(n: number): string {
  return new Date(n * DAY_MS).toISOString().slice(0, 10);
}

export function dayShort(n: number): string {
  const d = new Date(n * DAY_MS);
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}`;
}

// Day 0, 1970-01-01, was a Thursday.
const weekday = (n: number) => (((Math.floor(n) + 4) % 7) + 7) % 7;
const isWorkday = (n: number) => {
  const w = weekday(n);
  return w !== 0 && w !== 6;
};
/** The Monday on or before day n. */
export const mondayOf = (n: number) => n - ((weekday(n) + 6) % 7);

export interface Task {
  id: Id;
  name: string;
  start: number;
  end: number;
  assignees: string[];
  hours: number;
}

function span(v: unknown): [unknown, unknown] {
  if (Array.isArray(v)) return [v[0], v[1]];
  if (isObj(v)) return [v.from ?? v.start, v.to ?? v.end];
  return [undefined, undefined];
}

export { hoursColumn };

const numberOf = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() ? Number(v) : NaN;
  return Number.isFinite(n) ? n : null;
};

// An item's people over all people columns, each once (one column's list already is).
function assigneesOf(itemId: Id, peopleCols: readonly Column[], cell: Reader): string[] {
  if (peopleCols.length === 1) return personIds(cell(itemId, peopleCols[0].id));
  return [...new Set(peopleCols.flatMap((c) => personIds(cell(itemId, c.id))))];
}

/** One task per live item with an assignee and a timeline start. */
export function workloadTasks(
  items: readonly Item[],
  columns: readonly Column[],
  cell: Reader,
): Task[] {
  const peopleCols = columns.filter((c) => c.type === 'people');
  const timeline = columns.find((c) => c.type === 'timeline');
  const hoursCol = hoursColumn(columns);
  if (!timeline || peopleCols.length === 0) return [];
  const out: Task[] = [];
  for (const it of items) {
    if (it.deleted_at) continue;
    const assignees = assigneesOf(it.id, peopleCols, cell);
    if (assignees.length === 0) continue;
    const [from, to] = span(cell(it.id, timeline.id));
    const start = dayNumber(from);
    if (start === null) continue;
    const end = dayNumber(to) ?? start;
    const h = hoursCol ? numberOf(cell(it.id, hoursCol.id)) : null;
    out.push({ id: it.id, name: it.name, start, end, assignees, hours: h ?? 8 });
  }
  return out;
}

export interface Overlap {
  personId: string;
  a: Task;
  b: Task;
  from: number;
  to: number;
  days: number;
}

export interface Bookings {
  total: number;
  people: number;
  /** The longest overlaps, longest first (ties in the order found). */
  top: Overlap[];
}

/**
 * Every pair of one person's tasks whose dates touch or overlap, counted; the longest `keep`
 * are kept. Tasks are swept by start, so a pair is only looked at while it can still overlap.
 */
export function doubleBookings(
  personIds: readonly string[],
  tasks: readonly Task[],
  keep = 8,
): Bookings {
  let total = 0;
  let people = 0;
  const top: Overlap[] = [];
  // Each person's tasks in one pass, in task order.
  const byPerson = new Map<string, Task[]>();
  for (const t of tasks) {
    if (!(t.end >= t.start)) continue;
    for (const pid of t.assignees) {
      let list = byPerson.get(pid);
      if (!list) byPerson.set(pid, (list = []));
      if (list[list.length - 1] !== t) list.push(t);
    }
  }
  for (const pid of personIds) {
    const mine = (byPerson.get(pid) ?? []).slice().sort((a, b) => a.start - b.start);
    let any = false;
    for (let i = 0; i < mine.length; i += 1) {
      const a = mine[i];
      for (let j = i + 1; j < mine.length && mine[j].start <= a.end; j += 1) {
        const b = mine[j];
        const from = b.start;
        const to = Math.min(a.end, b.end);
        const days = to - from + 1;
        total += 1;
        any = true;
        if (top.length < keep || days > top[top.length - 1].days) {
          let at = top.length;
          while (at > 0 && top[at - 1].days < days) at -= 1;
          top.splice(at, 0, { personId: pid, a, b, from, to, days });
          if (top.length > keep) top.pop();
        }
      }
    }
    if (any) people += 1;
  }
  return { total, people, top };
}

export interface OverWeek {
  personId: string;
  personName: string;
  weekStart: number;
  weekEnd: number;
  hours: number;
  capacity: number;
  overBy: number;
  taskIds: string[];
}

const round2 = (n: number) => Math.round(n * 100) / 100;

/** Weeks in which a person's daily hours add up beyond their weekly capacity. */
export function overAllocation(
  tasks: readonly Task[],
  people: readonly Pick<Person, 'id' | 'name' | 'capacity_hours'>[],
): { weeks: OverWeek[]; peak: number } {
  const daily = new Map<string, Map<number, number>>();
  const weekTasks = new Map<string, Map<number, Set<string>>>();
  for (const t of tasks) {
    const end = t.end < t.start ? t.start : Math.min(t.end, t.start + 3650);
    const days: number[] = [];
    for (let d = t.start; d <= end; d += 1) if (isWorkday(d)) days.push(d);
    if (days.length === 0) days.push(t.start);
    let hours = Number.isFinite(t.hours) && t.hours > 0 ? t.hours : 0;
    if (hours > 1_000_000) hours = 1_000_000;
    if (hours === 0) continue;
    const per = hours / days.length;
    for (const pid of t.assignees) {
      let m = daily.get(pid);
      if (!m) daily.set(pid, (m = new Map()));
      let wk = weekTasks.get(pid);
      if (!wk) weekTasks.set(pid, (wk = new Map()));
      let lastWeek: number | null = null;
      for (const d of days) {
        m.set(d, (m.get(d) ?? 0) + per);
        const w = mondayOf(d);
        if (w === lastWeek) continue;
        lastWeek = w;
        let s = wk.get(w);
        if (!s) wk.set(w, (s = new Set()));
        s.add(t.id);
      }
    }
  }
  let peak = 0;
  const weeks: OverWeek[] = [];
  for (const [pid, days] of daily) {
    const p = people.find((x) => x.id === pid);
    const capacity = Math.max(1, p && p.capacity_hours ? p.capacity_hours : 40);
    const byWeek = new Map<number, number>();
    for (const [d, h] of days) {
      peak = Math.max(peak, h);
      const w = mondayOf(d);
      byWeek.set(w, (byWeek.get(w) ?? 0) + h);
    }
    for (const [w, h] of byWeek)
      if (h - capacity > 1e-9)
        weeks.push({
          personId: pid,
          personName: p?.name ?? pid,
          weekStart: w,
          weekEnd: w + 6,
          hours: round2(h),
          capacity: round2(capacity),
          overBy: round2(h - capacity),
          taskIds: [...(weekTasks.get(pid)?.get(w) ?? [])],
        });
  }
  weeks.sort((a, b) => a.weekStart - b.weekStart || a.personName.localeCompare(b.personName));
  return { weeks, peak: round2(peak) };
}

export interface Card {
  person: Person;
  /** The person's open items: assigned and not done. */
  items: Item[];
  /** Hours of the week: each open item's hours spread over its working days, those in the week. */
  hours: number;
  capacity: number;
  pct: number;
}

/** Whether an item's first status column reads as finished. */
export function doneReader(columns: readonly Column[], cell: Reader): (itemId: Id) => boolean {
  const status = [...columns].sort((a, b) => a.pos - b.pos).find((c) => c.type === 'status');
  if (!status) return () => false;
  const labels = normaliseLabels(settingsOf(status));
  return (id) => DONE_WORDS.test(labelOf(labels, cell(id, status.id))?.text ?? '');
}

/** The Monday of the week holding a time, as a day number of its local date. */
export function weekOf(now: number): number {
  const d = new Date(now);
  return mondayOf(Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY_MS));
}

export interface CardWeek {
  /** The Monday of the week shown, as a day number. */
  monday: number;
  done(itemId: Id): boolean;
}

// The share of an item's hours that falls on the working days of one week.
function hoursInWeek(start: number, end: number, hours: number, monday: number): number {
  const last = end < start ? start : Math.min(end, start + 3650);
  if (last < monday || start > monday + 6) return 0;
  let all = 0;
  let inWeek = 0;
  for (let d = start; d <= last; d += 1) {
    if (!isWorkday(d)) continue;
    all += 1;
    if (d >= monday && d <= monday + 6) inWeek += 1;
  }
  // Only weekend days: the hours fall on the first of them.
  if (all === 0) return start >= monday && start <= monday + 6 ? hours : 0;
  return (hours * inWeek) / all;
}

/**
 * Each person's open items (sub-items too) and the hours of those dated in the week shown
 * against the weekly capacity. Without an hours column an item counts as 8 hours.
 */
export function personCards(
  people: readonly Person[],
  items: readonly Item[],
  columns: readonly Column[],
  cell: Reader,
  week: CardWeek,
): Card[] {
  const peopleCols = columns.filter((c) => c.type === 'people');
  const timeline = columns.find((c) => c.type === 'timeline');
  const hoursCol = hoursColumn(columns);
  const byPerson = new Map<string, Item[]>();
  const weekHours = new Map<Id, number>();
  for (const it of items) {
    if (it.deleted_at || week.done(it.id)) continue;
    const who = assigneesOf(it.id, peopleCols, cell);
    if (who.length === 0) continue;
    for (const pid of who) {
      let l = byPerson.get(pid);
      if (!l) byPerson.set(pid, (l = []));
      l.push(it);
    }
    const [from, to] = timeline ? span(cell(it.id, timeline.id)) : [undefined, undefined];
    const start = dayNumber(from);
    if (start === null) continue;
    const h = hoursCol ? (numberOf(cell(it.id, hoursCol.id)) ?? 0) : 8;
    weekHours.set(it.id, hoursInWeek(start, dayNumber(to) ?? start, h, week.monday));
  }
  return people
    .map((person) => {
      const mine = byPerson.get(person.id) ?? [];
      const hours = mine.reduce((a, it) => a + (weekHours.get(it.id) ?? 0), 0);
      const capacity = person.capacity_hours > 0 ? person.capacity_hours : 40;
      return { person, items: mine, hours, capacity, pct: (hours / capacity) * 100 };
    })
    .sort((a, b) => b.pct - a.pct);
}

export function barColour(pct: number): string {
  return pct > 100 ? '#C0262D' : pct > 80 ? '#B45309' : '#177A45';
}

/** An avatar address is used only when inline, a blob or https; anything else is not loaded. */
export function safeImage(src: unknown): string | null {
  if (typeof src !== 'string') return null;
  const s = src.trim();
  return /^(data:image\/|blob:|https:)/i.test(s) ? s : null;
}

/** The avatar text when short, else two initials of the name. */
export function avatarText(person: Pick<Person, 'name' | 'avatar'>): string {
  const a = typeof person.avatar === 'string' ? person.avatar.trim() : '';
  if (a && a.length <= 3 && !safeImage(a)) return a;
  return initials(person.name);
}
