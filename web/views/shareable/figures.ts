// The preview figures of the shareable page, computed from the board in the window.
import { percentComplete, trackingLabels, type TrackingSource } from '../../board/completion';
import {
  DAY_MS,
  type Column,
  type Group,
  type Id,
  type Item,
  type Person,
} from '../../board/types';
import { labelCounts, normaliseLabels, settingsOf } from '../../registry/cellLogic';
import { SHORT_MONTH_NAMES as MONTHS } from '../../board/months';

export interface FigureInput {
  items: readonly Item[];
  columns: readonly Column[]; // visible columns by position
  groups: readonly Group[];
  people: readonly Person[];
  cell: (itemId: Id, colId: Id) => unknown;
  source: TrackingSource | null; // the board's percent-complete setting, resolved
  now: number;
}

export interface Bar {
  key: string;
  text: string;
  count: number;
  color: string;
}

export interface Figures {
  total: number;
  done: number;
  completion: number;
  overdue: number;
  upcoming: { item: Item; due: number }[];
  finishDays: number | null;
  blocked: Item[];
  priority: Bar[] | null; // null: no priority column
  workload: Bar[];
  sections: Bar[];
  battery: { key: string; text: string; color: string; count: number; pct: number }[];
}

const DONE_WORDS = /done|complete|completed|closed|finished|won|delivered|signed.?off/i;
const BLOCKED_WORDS = /stuck|blocked|on hold|hold|waiting|paused|at risk/i;
export const BRAND = 'var(--brand)';

/** A status cell's label id: the number itself, a numeric text, or an object's numeric id. */
export function cellId(v: unknown): number | null {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  if (typeof v === 'object' && v !== null && !Array.isArray(v)) {
    const id = (v as Record<string, unknown>).id;
    if (typeof id === 'number') return id;
  }
  return null;
}

/** A status or priority cell as text: its own `text`, else its label's text, trimmed. */
export function labelText(v: unknown, col: Column | undefined): { text: string; color?: string } {
  if (typeof v === 'object' && v !== null && !Array.isArray(v)) {
    const own = (v as Record<string, unknown>).text;
    if (typeof own === 'string') return { text: own.trim() };
  }
  if (!col) return { text: '' };
  const id = cellId(v);
  const label = normaliseLabels(settingsOf(col)).find((l) => id !== null && l.id === id);
  return label ? { text: label.text.trim(), color: label.color } : { text: '' };
}

function num(v: unknown, key: string): number | null {
  if (typeof v !== 'object' || v === null) return null;
  const n = (v as Record<string, unknown>)[key];
  return typeof n === 'number' && Number.isFinite(n) && n !== 0 ? n : null;
}

function ranked(counts: Map<string, Bar>): Bar[] {
  return [...counts.values()].sort((a, b) => b.count - a.count);
}

export function computeFigures(f: FigureInput): Figures {
  const { items, columns, cell, source, now } = f;
  const firstOf = (type: string) => columns.find((c) => c.type === type);
  const status = firstOf('status');
  const doneCol = source?.column ?? status;
  let doneId: number | null = source ? source.doneId : null;
  if (doneId === null && doneCol) {
    let labels = trackingLabels(doneCol);
    if (labels.length === 0 && status) labels = trackingLabels(status);
    doneId = labels.find((l) => DONE_WORDS.test(l.text))?.id ?? null;
  }
  const isDone = (it: Item) =>
    doneCol !== undefined && doneId !== null && cellId(cell(it.id, doneCol.id)) === doneId;

  const total = items.length;
  const doneItems = items.filter(isDone);
  const done = doneItems.length;
  const configured = source
    ? percentComplete(
        items.map((i) => i.id),
        cell,
        source,
      )
    : null;
  const completion = configured ?? (total === 0 ? 0 : Math.round((done / total) * 100));

  const dateCol = firstOf('date');
  const timelineCol = firstOf('timeline');
  const dueOf = (it: Item): number | null =>
    (dateCol && num(cell(it.id, dateCol.id), 'date')) ||
    (timelineCol && num(cell(it.id, timelineCol.id), 'to')) ||
    null;

  let overdue = 0;
  let latest: number | null = null;
  const upcoming: { item: Item; due: number }[] = [];
  const blocked: Item[] = [];
  const open = items.filter((it) => !isDone(it));
  for (const it of items) {
    const due = dueOf(it);
    if (due !== null) latest = latest === null ? due : Math.max(latest, due);
  }
  for (const it of open) {
    const due = dueOf(it);
    if (due !== null && due < now) overdue++;
    if (due !== null && due >= now && due <= now + 7 * DAY_MS) upcoming.push({ item: it, due });
  }
  upcoming.sort((a, b) => a.due - b.due);
  for (const it of items) {
    if (status && BLOCKED_WORDS.test(labelText(cell(it.id, status.id), status).text)) {
      blocked.push(it);
    }
  }
  const finishDays = latest === null ? null : Math.ceil((latest - now) / DAY_MS);

  const prioCol = firstOf('priority');
  let priority: Bar[] | null = null;
  if (prioCol) {
    const counts = new Map<string, Bar>();
    for (const it of open) {
      const { text, color } = labelText(cell(it.id, prioCol.id), prioCol);
      if (!text) continue;
      const bar = counts.get(text) ?? { key: text, text, count: 0, color: color ?? BRAND };
      bar.count++;
      counts.set(text, bar);
    }
    priority = ranked(counts);
  }

  const peopleCol = firstOf('people');
  const workload = new Map<string, Bar>();
  if (peopleCol) {
    for (const it of open) {
      const v = cell(it.id, peopleCol.id);
      const raw = Array.isArray(v)
        ? v
        : typeof v === 'object' && v !== null
          ? (v as Record<string, unknown>).ids
          : null;
      if (!Array.isArray(raw)) continue;
      for (const id of raw) {
        const key = String(id);
        const person = f.people.find((p) => p.id === key);
        const bar = workload.get(key) ?? {
          key,
          text: person?.name ?? key,
          count: 0,
          color: person?.color || BRAND,
        };
        bar.count++;
        workload.set(key, bar);
      }
    }
  }

  const sections = [...f.groups]
    .sort((a, b) => a.pos - b.pos)
    .map((g) => ({
      key: g.id,
      text: g.title,
      color: g.color,
      count: items.filter((it) => it.group_id === g.id).length,
    }));

  const battery = status
    ? labelCounts(
        items.map((it) => cell(it.id, status.id)),
        status,
      ).map((l) => ({
        key: String(l.id),
        text: l.text,
        color: l.color,
        count: l.count,
        pct: l.pct,
      }))
    : [];

  return {
    total,
    done,
    completion,
    overdue,
    upcoming,
    finishDays,
    blocked,
    priority,
    workload: ranked(workload),
    sections,
    battery,
  };
}

/** A bar's length: its count against the largest, between 2 % and 100 %. */
export function barWidth(count: number, largest: number): number {
  if (largest <= 0) return 2;
  return Math.min(100, Math.max(2, (count / largest) * 100));
}

export function shortDay(t: number): string {
  const d = new Date(t);
  return `${String(d.getDate()).padStart(2, '0')} ${MONTHS[d.getMonth()]}`;
}
