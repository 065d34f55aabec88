// Pure parts of the calendar: the day an item falls on, the month grid, moving the cursor, the
// titles, the stored label fields and the dates a pill dropped on another day gets.
import type { Id } from '../../board/types';
import { MONTH_NAMES as MONTHS } from '../../board/months';

export type CalMode = 'day' | 'week' | 'month';

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** A local calendar day as text, the key of the day's items. */
export function dayKey(t: number | Date): string {
  const d = typeof t === 'number' ? new Date(t) : t;
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

export function startOfDay(t: number | Date): Date {
  const d = new Date(typeof t === 'number' ? t : t.getTime());
  d.setHours(0, 0, 0, 0);
  return d;
}

/**
 * The time an item is shown at: its date cell's `date`, else (only when it has no date) its
 * timeline's last day; null when it has neither.
 */
export function dueOf(dateValue: unknown, timelineValue: unknown): number | null {
  const date = isObj(dateValue) ? num(dateValue['date']) : null;
  if (date !== null) return date;
  return isObj(timelineValue) ? num(timelineValue['to']) : null;
}

/** Items grouped by the local day they fall on. */
export function itemsByDay<T>(
  items: readonly T[],
  due: (item: T) => number | null,
): Map<string, T[]> {
  const m = new Map<string, T[]>();
  for (const it of items) {
    const t = due(it);
    if (t === null) continue;
    const k = dayKey(t);
    let list = m.get(k);
    if (!list) m.set(k, (list = []));
    list.push(it);
  }
  return m;
}

/** The month's grid: from the Monday on or before the 1st, whole weeks. */
export function monthGrid(cursor: Date): Date[] {
  const first = new Date(cursor.getFullYear(), cursor.getMonth(), 1);
  const lead = (first.getDay() + 6) % 7;
  const days = new Date(cursor.getFullYear(), cursor.getMonth() + 1, 0).getDate();
  const cells = Math.ceil((lead + days) / 7) * 7;
  const out: Date[] = [];
  for (let i = 0; i < cells; i++) {
    out.push(new Date(cursor.getFullYear(), cursor.getMonth(), 1 - lead + i));
  }
  return out;
}

/** The Monday of the cursor's week. */
export function mondayOf(cursor: Date): Date {
  const d = startOfDay(cursor);
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  return d;
}

export function weekDays(cursor: Date): Date[] {
  const mon = mondayOf(cursor);
  return Array.from(
    { length: 7 },
    (_, i) => new Date(mon.getFullYear(), mon.getMonth(), mon.getDate() + i),
  );
}

/** One step back or forward: a day, seven days, or to the 1st of the next or previous month. */
export function step(cursor: Date, mode: CalMode, dir: 1 | -1): Date {
  if (mode === 'month') return new Date(cursor.getFullYear(), cursor.getMonth() + dir, 1);
  const n = mode === 'week' ? 7 : 1;
  return new Date(cursor.getFullYear(), cursor.getMonth(), cursor.getDate() + dir * n);
}

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const short = (name: string) => name.slice(0, 3);

export function title(cursor: Date, mode: CalMode): string {
  const dm = (d: Date) => `${d.getDate()} ${short(MONTHS[d.getMonth()])}`;
  if (mode === 'day') {
    return `${WEEKDAYS[cursor.getDay()]} ${cursor.getDate()} ${MONTHS[cursor.getMonth()]} ${cursor.getFullYear()}`;
  }
  if (mode === 'week') {
    const mon = mondayOf(cursor);
    const sun = new Date(mon.getFullYear(), mon.getMonth(), mon.getDate() + 6);
    return `${dm(mon)} – ${dm(sun)} ${sun.getFullYear()}`;
  }
  return `${MONTHS[cursor.getMonth()]} ${cursor.getFullYear()} · due dates`;
}

export function weekdayHead(d: Date): string {
  return `${short(WEEKDAYS[d.getDay()])} ${d.getDate()}`;
}

// ---- label fields kept per board

export const fieldsKey = (boardId: Id) => `velora.cal-fields.${boardId}`;

/** A stored list of column ids; anything else reads as none. */
export function parseFields(raw: string | null): Id[] {
  if (!raw) return [];
  try {
    const v: unknown = JSON.parse(raw);
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

export function toggleField(fields: readonly Id[], id: Id): Id[] {
  return fields.includes(id) ? fields.filter((f) => f !== id) : [...fields, id];
}

// ---- moving an item to another day

/**
 * The cell a pill dropped on `target` writes: the date cell when the item is shown by its date,
 * else its timeline moved by whole local days so that it ends on the target. Null when the day
 * does not change.
 */
export function moveTo(
  dateValue: unknown,
  timelineValue: unknown,
  target: Date,
): { kind: 'date' | 'timeline'; value: Record<string, unknown> } | null {
  const day = startOfDay(target);
  const date = isObj(dateValue) ? num(dateValue['date']) : null;
  if (date !== null) {
    if (dayKey(date) === dayKey(day)) return null;
    return { kind: 'date', value: { ...(dateValue as object), date: day.getTime() } };
  }
  if (!isObj(timelineValue)) return null;
  const to = num(timelineValue['to']);
  if (to === null) return null;
  const from = num(timelineValue['from']) ?? to;
  const shift = Math.round((wallOf(day.getTime()) - wallOf(startOfDay(to).getTime())) / 86_400_000);
  if (shift === 0) return null;
  const by = (t: number) => {
    const d = new Date(t);
    d.setDate(d.getDate() + shift);
    return d.getTime();
  };
  return { kind: 'timeline', value: { ...timelineValue, from: by(from), to: by(to) } };
}

const wallOf = (t: number) => t - new Date(t).getTimezoneOffset() * 60_000;
