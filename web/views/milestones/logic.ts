// Pure parts of the key-milestones view: the records of the marked items, their order, the
// counters, the filters and the distance to each due date.
import type { BoardBundle, Column, Id } from '../../board/types';
import { parseIsoDay } from '../../board/types';

export const DAY = 86_400_000;
export type Filter = 'all' | 'open' | 'overdue' | 'done';

export interface Milestone {
  id: Id;
  name: string;
  group: string;
  groupColour: string;
  start: number | null;
  due: number | null;
  owner: string;
  status: string;
  statusColour: string;
  progress: number | null;
  done: boolean;
}

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/** A number of ms, or a text that parses as a date. */
function timeOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') return parseIsoDay(v.trim());
  return null;
}

function ownerText(v: unknown, col: Column | undefined, bundle: BoardBundle): string {
  if (Array.isArray(v)) return v.map(String).join(', ');
  if (typeof v === 'string') return v;
  if (isObj(v)) {
    if (typeof v['text'] === 'string') return v['text'];
    if (typeof v['name'] === 'string') return v['name'];
    // A people cell of ids: the names of those people.
    if (col && Array.isArray(v['ids'])) {
      return (v['ids'] as unknown[])
        .map((id) => bundle.people.find((p) => p.id === id)?.name)
        .filter((n): n is string => Boolean(n))
        .join(', ');
    }
  }
  return '';
}

interface Label {
  id?: unknown;
  text?: unknown;
  color?: unknown;
}

function statusOf(v: unknown, col: Column | undefined): { text: string; colour: string } {
  const labels = Array.isArray(col?.settings?.['labels'])
    ? (col!.settings!['labels'] as Label[])
    : [];
  const id = isObj(v) ? v['id'] : v;
  const label = labels.find(
    (l) =>
      (id !== undefined && id !== null && JSON.stringify(l.id) === JSON.stringify(id)) ||
      (typeof v === 'string' && l.text === v),
  );
  if (label) return { text: String(label.text ?? ''), colour: String(label.color ?? '') };
  return { text: typeof v === 'string' ? v : '', colour: '' };
}

function progressOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (isObj(v)) {
    if (typeof v['percent'] === 'number') return v['percent'];
    if (typeof v['value'] === 'number') return v['value'];
  }
  return null;
}

export const isDoneText = (s: string) => /done|complete|closed|achiev/i.test(s);

/** The marked items of a board, by due date (undated last). */
export function buildMilestones(
  bundle: BoardBundle,
  cell: (itemId: Id, columnId: Id) => unknown,
): Milestone[] {
  const tl = bundle.columns.find((c) => c.type === 'timeline');
  if (!tl) return [];
  const ownerCol =
    bundle.columns.find((c) => c.type === 'person') ??
    bundle.columns.find((c) => c.type === 'people');
  const statusCol = bundle.columns.find((c) => c.type === 'status');
  const progressCol =
    bundle.columns.find((c) => c.type === 'progress') ??
    bundle.columns.find((c) => c.title.toLowerCase().includes('progress'));
  const groups = new Map(bundle.groups.map((g) => [g.id, g]));
  const out: Milestone[] = [];
  for (const it of bundle.items) {
    if (it.deleted_at) continue;
    const v = cell(it.id, tl.id);
    if (!isObj(v) || v['milestone'] !== true) continue;
    let start = timeOf(v['start'] ?? v['from']);
    let due = timeOf(v['end'] ?? v['to']);
    if (start === null) start = due;
    if (due === null) due = start;
    if (start !== null && due !== null && due < start) [start, due] = [due, start];
    const g = it.group_id ? groups.get(it.group_id) : undefined;
    const status = statusCol ? statusOf(cell(it.id, statusCol.id), statusCol) : null;
    const progress = progressCol ? progressOf(cell(it.id, progressCol.id)) : null;
    out.push({
      id: it.id,
      name: it.name,
      group: g?.title ?? '',
      groupColour: g?.color || 'var(--accent)',
      start,
      due,
      owner: ownerCol ? ownerText(cell(it.id, ownerCol.id), ownerCol, bundle) : '',
      status: status?.text ?? '',
      statusColour: status?.colour || '',
      progress,
      done: isDoneText(status?.text ?? '') || progress === 100,
    });
  }
  return out.sort((a, b) => (a.due ?? Infinity) - (b.due ?? Infinity));
}

export const isOverdue = (m: Milestone, now: number) => m.due !== null && m.due < now && !m.done;

export function counters(list: readonly Milestone[], now: number) {
  return {
    total: list.length,
    achieved: list.filter((m) => m.done).length,
    overdue: list.filter((m) => isOverdue(m, now)).length,
    soon: list.filter((m) => !m.done && m.due !== null && m.due >= now && m.due <= now + 30 * DAY)
      .length,
  };
}

export function matches(m: Milestone, filter: Filter, search: string, now: number): boolean {
  const q = search.trim().toLowerCase();
  if (q && !`${m.name} ${m.group} ${m.owner}`.toLowerCase().includes(q)) return false;
  if (filter === 'open') return !m.done;
  if (filter === 'overdue') return isOverdue(m, now);
  if (filter === 'done') return m.done;
  return true;
}

/** How far the due date is: "3d late", "Today", "in 5d". */
export function distanceText(m: Milestone, now: number): string {
  if (m.due === null || m.done) return '';
  const d = Math.round((m.due - now) / DAY);
  if (isOverdue(m, now)) return `${Math.abs(d)}d late`;
  return d === 0 ? 'Today' : `in ${d}d`;
}
