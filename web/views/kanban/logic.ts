// Pure parts of the board view: which columns lanes can follow, the workflow lane of a status
// label, the lanes and the value a drop writes.
import { initials } from '../../board/initials';
import { LABEL_COLOURS, shownColumns } from '../../board/cells';
import { parseIsoDay, type Column, type Id, type Item } from '../../board/types';
import { SHORT_MONTH_NAMES as SHORT_MONTHS } from '../../board/months';

export type LaneKey = 'todo' | 'work' | 'review' | 'done';

export const WORKFLOW: { key: LaneKey; title: string; color: string; wip: number | null }[] = [
  { key: 'todo', title: 'To do', color: '#5B6B78', wip: null },
  { key: 'work', title: 'In progress', color: '#B45309', wip: 3 },
  { key: 'review', title: 'In review / test', color: '#6D4AD6', wip: null },
  { key: 'done', title: 'Done', color: '#177A45', wip: null },
];

export const NO_VALUE_COLOUR = '#8A94A6';

const hasAny = (t: string, words: string[]) => words.some((w) => t.includes(w));
const hasWord = (t: string, word: string) =>
  new RegExp(`(^|[^a-z0-9])${word}([^a-z0-9]|$)`).test(t);

export function workflowLane(labelText: string | null | undefined): LaneKey {
  const t = (labelText ?? '').toLowerCase();
  if (hasAny(t, ['done', 'complete', 'closed', 'finished', 'approved'])) return 'done';
  if (hasAny(t, ['review', 'test', 'check']) || hasWord(t, 'qa')) return 'review';
  if (
    t.trim() === '' ||
    hasAny(t, ['not started', 'todo', 'to do', 'backlog', 'pending', 'planned', 'queued']) ||
    hasWord(t, 'new')
  ) {
    return 'todo';
  }
  return 'work';
}

export function isStuckLike(labelText: string | null | undefined): boolean {
  return hasAny((labelText ?? '').toLowerCase(), ['stuck', 'blocked', 'on hold']);
}

export interface Label {
  id: unknown;
  text?: string;
  color?: string;
}

export function labelsOf(col: Column): Label[] {
  const l = col.settings?.['labels'];
  return Array.isArray(l) ? (l as Label[]) : [];
}

const sameId = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export function labelOfValue(col: Column, value: unknown): Label | undefined {
  const id = value && typeof value === 'object' ? (value as { id?: unknown }).id : undefined;
  if (id === undefined || id === null) return undefined;
  return labelsOf(col).find((l) => sameId(l.id, id));
}

// Visible status, priority and dropdown columns by position, one per type and title.
export function laneColumns(columns: Column[]): Column[] {
  const out: Column[] = [];
  const seen = new Set<string>();
  for (const c of shownColumns(columns)) {
    if (c.type !== 'status' && c.type !== 'priority' && c.type !== 'dropdown') continue;
    const key = `${c.type}\u0000${c.title.trim().toLowerCase()}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(c);
  }
  return out;
}

export function followedColumn(lanes: Column[], stackBy: unknown): Column | null {
  return lanes.find((c) => c.id === stackBy) ?? lanes[0] ?? null;
}

// The label a drop on a workflow lane writes: the lane's first label that is not stuck-like,
// else its first label, else none.
export function dropLabel(col: Column, lane: LaneKey): Label | null {
  const inLane = labelsOf(col).filter((l) => workflowLane(l.text) === lane);
  return inLane.find((l) => !isStuckLike(l.text)) ?? inLane[0] ?? null;
}

export function statusLaneOf(col: Column, value: unknown): LaneKey {
  const label = labelOfValue(col, value);
  return label ? workflowLane(label.text) : 'todo';
}

export interface Lane {
  key: string;
  title: string;
  color: string;
  wip: number | null;
  cards: Item[];
  // What a drop writes, and null for the lane that takes no drops.
  value: unknown;
}

export function statusLanes(
  col: Column,
  items: Item[],
  cell: (itemId: Id, colId: Id) => unknown,
): Lane[] {
  const labels = labelsOf(col);
  return WORKFLOW.map((w) => {
    const label = dropLabel(col, w.key);
    return {
      key: w.key,
      title: w.title,
      color: w.color,
      wip: w.wip,
      cards: items.filter((i) => statusLaneOf(col, cell(i.id, col.id)) === w.key),
      value: label ? { id: label.id } : null,
      hasLabel: labels.some((l) => workflowLane(l.text) === w.key),
    };
  })
    .filter((l) => l.hasLabel || l.cards.length > 0)
    .map(({ hasLabel: _h, ...l }) => l);
}

function dropdownOptions(col: Column): string[] {
  const o = col.settings?.['options'];
  return Array.isArray(o) ? o.map((x) => String(x)) : [];
}

export function dropdownMatches(value: unknown, option: string): boolean {
  if (value === null || value === undefined) return false;
  if (typeof value === 'object' && !Array.isArray(value)) {
    const v = value as { values?: unknown; value?: unknown };
    if (Array.isArray(v.values) && v.values.some((x) => String(x) === option)) return true;
    return v.value !== undefined && v.value !== null && String(v.value) === option;
  }
  return String(value) === option;
}

export function valueLanes(
  col: Column,
  items: Item[],
  cell: (itemId: Id, colId: Id) => unknown,
): Lane[] {
  let lanes: Lane[];
  if (col.type === 'priority') {
    lanes = labelsOf(col).map((l) => {
      const key = String(l.id);
      return {
        key,
        title: l.text ?? '',
        color: l.color ?? NO_VALUE_COLOUR,
        wip: null,
        cards: items.filter((i) => {
          const v = cell(i.id, col.id) as { id?: unknown } | null;
          return v?.id !== undefined && v?.id !== null && String(v.id) === key;
        }),
        value: { id: l.id },
      };
    });
  } else {
    lanes = dropdownOptions(col).map((o, idx) => ({
      key: o,
      title: o,
      color: LABEL_COLOURS[idx % 24],
      wip: null,
      cards: items.filter((i) => dropdownMatches(cell(i.id, col.id), o)),
      value: { values: [o] },
    }));
  }
  const placed = new Set(lanes.flatMap((l) => l.cards.map((c) => c.id)));
  const rest = items.filter((i) => !placed.has(i.id));
  if (rest.length > 0) {
    lanes.push({
      key: '__none__',
      title: 'No value',
      color: NO_VALUE_COLOUR,
      wip: null,
      cards: rest,
      value: null,
    });
  }
  return lanes;
}

export function wipText(count: number, wip: number): string {
  return `WIP ${count}/${wip}` + (count > wip ? ' · over limit' : '');
}

// Whether a card already sits in the lane a drop names.
export function alreadyInLane(col: Column, lane: Lane, value: unknown): boolean {
  if (col.type === 'status') return statusLaneOf(col, value) === lane.key;
  if (col.type === 'priority') {
    const id = (value as { id?: unknown } | null)?.id;
    return id !== undefined && id !== null && String(id) === lane.key;
  }
  return dropdownMatches(value, lane.key);
}

// The card's date: a timeline's end (else start), a date cell's day; "5 Mar".
export function cardDate(col: Column, value: unknown): string | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const raw = col.type === 'timeline' ? (v.to ?? v.end ?? v.from) : v.date;
  let t: number | null = null;
  if (typeof raw === 'number' && Number.isFinite(raw)) t = raw;
  else if (typeof raw === 'string') t = parseIsoDay(raw);
  if (t === null) return null;
  const d = new Date(t);
  return `${d.getDate()} ${SHORT_MONTHS[d.getMonth()]}`;
}

export function personInitials(name: string): string {
  return initials(name);
}
