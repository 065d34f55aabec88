// Geometry of the Gantt chart, with no React and no store: the range and scale, the header ticks
// of each zoom, the bars and their labels, the link arrows, and which items are rows.
//
// Dates are placed by their local calendar day: the x of a time is taken from its wall-clock
// reading, so a local midnight always lands on a day line, also across a daylight-saving change.
import { initials } from '../../board/initials';
import type { Id, Item } from '../../board/types';
import { SHORT_MONTH_NAMES as SHORT_MONTHS } from '../../board/months';

export const DAY = 86_400_000;
export const ZOOM_PX = { day: 34, week: 11.2, month: 5 } as const;
export type Zoom = keyof typeof ZOOM_PX;
export const ZOOMS: Zoom[] = ['day', 'week', 'month'];
export const ROW_H = 40;
export const HEAD_H = 40;
export const LABEL_W = 240;
export const BAR_H = 24;
export const BAR_TOP = 8;
export const CRITICAL_COLOUR = '#B23A48';

export interface TimelineValue {
  from: number;
  to: number;
  /** `from` and `to` on the wall clock (see `wall`), worked out once. */
  wFrom: number;
  wTo: number;
  critical: boolean;
  milestone: boolean;
  raw: Record<string, unknown>;
}

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** A timeline cell with a start; `to` falls back to `from`. Anything else is no bar. */
export function timelineValue(v: unknown): TimelineValue | null {
  if (!isObj(v)) return null;
  const from = num(v['from']);
  if (from === null) return null;
  const to = num(v['to']) ?? from;
  return {
    from,
    to,
    wFrom: wall(from),
    wTo: wall(to),
    critical: v['critical'] === true,
    milestone: v['milestone'] === true,
    raw: v,
  };
}

/** A progress cell as 0..100: the number itself, else `percent`, `pct` or `value`. */
export function progressOf(v: unknown): number | null {
  let n: unknown = v;
  if (isObj(v)) {
    n = typeof v['percent'] === 'number' ? v['percent'] : undefined;
    if (n === undefined && typeof v['pct'] === 'number') n = v['pct'];
    if (n === undefined && typeof v['value'] === 'number') n = v['value'];
  }
  if (typeof n !== 'number' || !Number.isFinite(n)) return null;
  return Math.max(0, Math.min(100, n));
}

// ---- local calendar days

/** The time read on the wall clock, as if it were UTC: local midnights become whole days. */
export function wall(t: number): number {
  return t - new Date(t).getTimezoneOffset() * 60_000;
}

/** The same wall-clock time `days` calendar days later (or earlier), in the local zone. */
export function addLocalDays(t: number, days: number): number {
  if (days === 0) return t;
  const d = new Date(t);
  d.setDate(d.getDate() + days);
  return d.getTime();
}

/** Whole local calendar days from a to b. */
export function localDaysBetween(a: number, b: number): number {
  return Math.round((wall(b) - wall(a)) / DAY);
}

// ---- rows

export interface Row {
  item: Item;
  tl: TimelineValue;
}

/**
 * The items the chart draws: those with a start, only the critical-marked ones under the
 * filter, ordered by start (ties keep the given order).
 */
export function selectRows(
  items: readonly Item[],
  read: (itemId: Id) => unknown,
  criticalOnly: boolean,
): Row[] {
  const rows: Row[] = [];
  for (const item of items) {
    const tl = timelineValue(read(item.id));
    if (!tl) continue;
    if (criticalOnly && !tl.critical) continue;
    rows.push({ item, tl });
  }
  // Array.prototype.sort is stable, so equal starts keep the filtered order.
  return rows.sort((a, b) => a.tl.from - b.tl.from);
}

// ---- range and scale

export interface Range {
  /** Left edge: the local midnight two days before the earliest start. */
  start: number;
  /** The same on the wall clock. */
  wStart: number;
  /** Pixels per day. */
  z: number;
  /** Day columns. */
  days: number;
  width: number;
  height: number;
}

export function chartRange(rows: readonly Row[], zoom: Zoom, viewWidth: number): Range {
  const z = ZOOM_PX[zoom];
  let lo = Infinity;
  let hi = -Infinity;
  for (const r of rows) {
    if (r.tl.from < lo) lo = r.tl.from;
    if (r.tl.to > hi) hi = r.tl.to;
  }
  if (!Number.isFinite(lo)) lo = hi = Date.now();
  const start = startOfLocalDay(addLocalDays(lo, -2));
  const end = addLocalDays(hi, 4);
  const fill = Math.ceil(Math.max(0, viewWidth - LABEL_W - 4) / z);
  const days = Math.max(fill, Math.ceil((wall(end) - wall(start)) / DAY));
  return {
    start,
    wStart: wall(start),
    z,
    days,
    width: days * z,
    height: rows.length * ROW_H + HEAD_H,
  };
}

function startOfLocalDay(t: number): number {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** The x of a time in the chart. */
export function xOf(range: Range, t: number): number {
  return xOfWall(range, wall(t));
}

export function xOfWall(range: Range, w: number): number {
  return ((w - range.wStart) / DAY) * range.z;
}

type Dated = { from: number; to: number; wFrom?: number; wTo?: number };
const wFromOf = (tl: Dated) => tl.wFrom ?? wall(tl.from);
const wToOf = (tl: Dated) => tl.wTo ?? wall(tl.to);

// ---- header ticks

export interface Tick {
  x: number;
  label: string;
  major: boolean;
}

export interface Header {
  ticks: Tick[];
  /** Month names over the day numbers (day zoom only): at each 1st, over the first column and
   *  each Monday. */
  months: Tick[];
  /** x of each weekend day column (day zoom only). */
  weekends: number[];
  /** Whether the header band is filled (week and month zoom). */
  band: boolean;
}

export function headerTicks(range: Range, zoom: Zoom): Header {
  const ticks: Tick[] = [];
  const months: Tick[] = [];
  const weekends: number[] = [];
  // Day columns counted on the wall clock, so each one is a local calendar date.
  const base = range.wStart;
  for (let k = 0; k < range.days; k++) {
    const d = new Date(base + k * DAY);
    const dom = d.getUTCDate();
    const dow = d.getUTCDay();
    const x = k * range.z;
    if (zoom === 'day') {
      ticks.push({ x, label: String(dom), major: dow === 1 || dom === 1 });
      if (dow === 0 || dow === 6) weekends.push(x);
      // The month is named at its 1st and again each Monday, so a scrolled chart still shows
      // it; a name would crowd the next within five days of it.
      const last = months.length ? months[months.length - 1].x / range.z : -Infinity;
      const daysToFirst = Math.round(
        (Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 1) - d.getTime()) / DAY,
      );
      if (dom === 1 || ((k === 0 || dow === 1) && k - last >= 5 && daysToFirst >= 5))
        months.push({
          x,
          label: `${SHORT_MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()}`,
          major: true,
        });
    } else if (zoom === 'week') {
      if (dow === 1)
        ticks.push({ x, label: `${dom} ${SHORT_MONTHS[d.getUTCMonth()]}`, major: true });
    } else if (dom === 1 || (k === 0 && dom < 22)) {
      ticks.push({ x, label: SHORT_MONTHS[d.getUTCMonth()], major: true });
    }
  }
  return { ticks, months, weekends, band: zoom !== 'day' };
}

/** The "Today" badge in the header's top row: 40 wide, centred on today, inside the chart. */
export function todayBadge(todayX: number, width: number): { x: number; width: number } {
  return { x: Math.min(Math.max(0, todayX - 20), width - 40), width: 40 };
}

/** Where a top-row label `w` wide that would start at `x` goes so the badge never covers it:
 *  past the badge's right edge when the two would meet. */
export function clearOfBadge(
  x: number,
  w: number,
  badge: { x: number; width: number } | null,
): number {
  if (!badge || x + w <= badge.x - 2 || x >= badge.x + badge.width + 2) return x;
  return badge.x + badge.width + 4;
}

// ---- bars

export interface Bar {
  x: number;
  width: number;
  point: boolean;
}

export function barOf(range: Range, tl: Dated): Bar {
  const x = xOfWall(range, wFromOf(tl));
  const width = Math.max(0.6 * range.z, xOfWall(range, wToOf(tl)) + range.z - x);
  return { x, width, point: tl.from === tl.to };
}

/** Whole days a bar covers, both ends counted. */
export function durationDays(tl: { from: number; to: number }): number {
  return localDaysBetween(tl.from, tl.to) + 1;
}

export interface BarLabel {
  text: string;
  inside: boolean;
  /** Initials drawn outside a bar whose text sits inside it (no first names). */
  initialsOutside: string;
  /** Where the outside text starts, past the bar's end. */
  outsideGap: number;
}

export function barLabel(
  bar: Bar,
  tl: { from: number; to: number; milestone: boolean },
  firstNames: string,
  initials: string,
  progress: number | null,
): BarLabel {
  const gap = tl.milestone ? 15 : 8;
  if (bar.point) return { text: initials, inside: false, initialsOutside: '', outsideGap: 13 };
  const dur = `${durationDays(tl)}d`;
  let text = firstNames || dur;
  if (progress !== null) text += ` · ${Math.round(progress)}%`;
  if (bar.width >= text.length * 6.7 + 16) {
    return {
      text,
      inside: true,
      initialsOutside: !firstNames && initials ? initials : '',
      outsideGap: tl.milestone ? 15 : 7,
    };
  }
  const outside = firstNames || (initials ? `${initials} · ${dur}` : dur);
  return { text: outside, inside: false, initialsOutside: '', outsideGap: gap };
}

// ---- arrows

export interface ArrowEnds {
  predRow: number;
  succRow: number;
  /** x of the predecessor's end (its last day's right edge). */
  fromX: number;
  /** x of the successor's start. */
  toX: number;
}

/**
 * Finish-to-start route: right, down or up at the turning x, right to 3 px short of the bar,
 * with the arrowhead as a chevron in the same path.
 */
export function arrowPath(a: ArrowEnds): string {
  const y1 = a.predRow * ROW_H + ROW_H / 2;
  const y2 = a.succRow * ROW_H + ROW_H / 2;
  const turn = arrowTurn(a);
  const end = r1(a.toX - 3);
  return `M${r1(a.fromX)} ${y1}H${r1(turn)}V${y2}H${end}M${r1(end - 5)} ${y2 - 4}L${end} ${y2}L${r1(end - 5)} ${y2 + 4}`;
}

/** The x where an arrow runs up or down. */
export function arrowTurn(a: ArrowEnds): number {
  return Math.max(a.fromX + 9, a.toX - 14);
}

/**
 * Arrows that only pass through the drawn rows (both ends outside them) are plain vertical
 * lines there: one path of their distinct turning x, from the first drawn row to the last.
 */
export function passThroughPath(turns: Iterable<number>, lo: number, hi: number): string {
  const seen = new Set<number>();
  let d = '';
  for (const t of turns) {
    const x = r1(t);
    if (seen.has(x)) continue;
    seen.add(x);
    d += `M${x} ${lo * ROW_H}V${hi * ROW_H}`;
  }
  return d;
}

const r1 = (n: number) => Math.round(n * 10) / 10;

export function arrowEnds(
  range: Range,
  predRow: number,
  pred: { to: number; wTo?: number },
  succRow: number,
  succ: { from: number; wFrom?: number },
  shiftPred = 0,
  shiftSucc = 0,
): ArrowEnds {
  return {
    predRow,
    succRow,
    fromX: xOfWall(range, pred.wTo ?? wall(pred.to)) + range.z + shiftPred,
    toX: xOfWall(range, succ.wFrom ?? wall(succ.from)) + shiftSucc,
  };
}

// ---- drag

export interface DragResult {
  from: number;
  to: number;
}

/** Whole days a pointer movement stands for. */
export function dragDays(dx: number, z: number): number {
  const k = Math.round(dx / z);
  return k === 0 ? 0 : k; // no negative zero
}

/**
 * The dates after a drag of `days` calendar days, or null when nothing moves. A resize keeps
 * the start and never ends before it.
 */
export function dragDates(
  tl: { from: number; to: number },
  mode: 'move' | 'resize',
  days: number,
): DragResult | null {
  if (days === 0) return null;
  if (mode === 'move') return { from: addLocalDays(tl.from, days), to: addLocalDays(tl.to, days) };
  const to = addLocalDays(tl.to, days);
  return { from: tl.from, to: Math.max(tl.from, to) };
}

// ---- people

export interface PersonLike {
  id: Id;
  name: string;
}

/** Ids of a people cell: a list, an object's `ids`, or any other truthy value as one id. */
export function peopleIds(v: unknown): unknown[] {
  if (Array.isArray(v)) return v;
  if (isObj(v) && Array.isArray(v['ids'])) return v['ids'] as unknown[];
  return v ? [v] : [];
}

export function firstNames(v: unknown, people: readonly PersonLike[]): string {
  return peopleIds(v)
    .map(
      (id) =>
        people
          .find((p) => p.id === id)
          ?.name.trim()
          .split(/\s+/)[0] ?? '',
    )
    .filter((n) => n !== '')
    .join(', ');
}

/** Initials of the first two people of a list or of an object's `ids`. */
export function initialsOf(v: unknown, people: readonly PersonLike[]): string {
  const ids = Array.isArray(v) ? v : isObj(v) && Array.isArray(v['ids']) ? v['ids'] : [];
  return (ids as unknown[])
    .slice(0, 2)
    .map((id) => people.find((p) => p.id === id)?.name)
    .filter((n): n is string => Boolean(n))
    .map((n) => initials(n))
    .filter((s) => s !== '')
    .join(' ');
}

// ---- windowing

/**
 * The first and last row (exclusive) to draw for a scroll position and height: the rows in
 * view, widened to whole blocks of `block` rows, with one block more above.
 */
export function rowWindow(
  scrollTop: number,
  viewHeight: number,
  rowCount: number,
  block = 16,
): [number, number] {
  const first = Math.max(0, Math.floor((scrollTop - HEAD_H) / ROW_H));
  const last = Math.ceil((scrollTop + viewHeight) / ROW_H);
  const lo = Math.max(0, (Math.floor(first / block) - 1) * block);
  const hi = Math.min(rowCount, Math.ceil(last / block) * block);
  return [lo, Math.max(lo, hi)];
}

/** Whether a link's vertical span crosses the drawn rows. */
export function spanVisible(a: number, b: number, lo: number, hi: number): boolean {
  return Math.min(a, b) < hi && Math.max(a, b) >= lo;
}

/** "Finish " date as dd/mm/yyyy, or the dash. */
export function finishText(t: unknown): string {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '—';
  const d = new Date(t);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${p(d.getDate())}/${p(d.getMonth() + 1)}/${d.getFullYear()}`;
}
