// The activity view's wording: value texts, labels, verbs, badges and times. Pure functions.
import { initials as initialsOf } from '../../board/initials';
import { displayValue } from '../../board/cells';
import type { BoardBundle, Column, Person } from '../../board/types';

export interface AuditEntry {
  id: number;
  ts: number;
  actor: string;
  entity: string;
  entity_id: string;
  action: string;
  field: string | null;
  before: string | null;
  after: string | null;
  undone: number | boolean;
  /** The entry the rules wrote this one in answer to, when they did. */
  cause?: number | null;
}

export interface BinEntry {
  id: string;
  name: string;
}

const REVERSIBLE: Record<string, string[]> = {
  item: ['create', 'delete', 'update', 'bulk_set'],
  group: ['create', 'delete', 'update'],
  column: ['create', 'delete', 'update'],
};

export function isReversible(e: AuditEntry): boolean {
  // A move to another project cannot be undone, nor a move whose old group was not kept.
  if (e.field === 'board_id' || (e.field === 'group_id' && !e.before)) return false;
  return !e.undone && (REVERSIBLE[e.entity] ?? []).includes(e.action);
}

const cut = (s: string, n: number) => (s.length > n ? `${s.slice(0, n)}…` : s);

function parse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

export function valueText(
  json: string | null | undefined,
  field: string | null,
  bundle: BoardBundle | null,
): string {
  if (!json) return '—';
  const v = parse(json);
  if (v === null || v === '') return '—';
  // A rule's move names the groups by their titles.
  if (field === 'group_id') {
    const g = bundle?.groups.find((x) => x.id === v);
    return g ? cut(g.title, 40) : 'a removed group';
  }
  const col = field ? bundle?.columns.find((c) => c.id === field) : undefined;
  if (col) {
    let t: string;
    try {
      t = displayValue(v, col, bundle?.people ?? []);
    } catch {
      t = '';
    }
    return t ? cut(t, 40) : '—';
  }
  if (isObj(v)) {
    for (const k of ['display', 'text', 'title', 'name', 'percent']) {
      const x = v[k];
      if (x !== undefined && x !== null && x !== '') return cut(String(x), 40);
    }
    return '(details)';
  }
  return cut(typeof v === 'string' ? v : JSON.stringify(v), 40);
}

const GENERATED_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-/i;

export function fieldLabel(field: string, bundle: BoardBundle | null): string {
  const col = bundle?.columns.find((c) => c.id === field);
  if (col) return col.title;
  return GENERATED_ID.test(field) ? 'value' : field;
}

function nameIn(json: string | null): string {
  if (!json) return '';
  const v = parse(json);
  if (!isObj(v)) return '';
  for (const k of ['name', 'title', 'text']) {
    const x = v[k];
    if (typeof x === 'string' && x.trim()) return x;
  }
  return '';
}

// The name a view, group, column or project change carries as plain text (its name or title).
function plainName(e: AuditEntry): string {
  if (e.entity === 'item' || (e.field && e.field !== 'title' && e.field !== 'name')) return '';
  for (const text of [e.after, e.before]) {
    if (!text) continue;
    const v = parse(text);
    if (typeof v === 'string' && v.trim()) return v;
  }
  return '';
}

const THING: Record<string, string> = {
  item: 'an item',
  group: 'a group',
  column: 'a column',
  view: 'a view',
  board: 'the project',
};

/** What an entry is about, by name; never its id. */
export function entityLabel(
  e: AuditEntry,
  bundle: BoardBundle | null,
  bin: BinEntry[],
  views: readonly { id: string; name: string }[] = [],
): string {
  if (!e.entity_id) return '—';
  let found = '';
  if (e.entity === 'item') {
    found =
      bundle?.items.find((i) => i.id === e.entity_id)?.name ??
      bin.find((b) => b.id === e.entity_id)?.name ??
      '';
  } else if (e.entity === 'group') {
    found = bundle?.groups.find((g) => g.id === e.entity_id)?.title ?? '';
  } else if (e.entity === 'column') {
    found = bundle?.columns.find((c) => c.id === e.entity_id)?.title ?? '';
  } else if (e.entity === 'view') {
    found = views.find((v) => v.id === e.entity_id)?.name ?? '';
  } else if (e.entity === 'board' && bundle?.board.id === e.entity_id) {
    found = bundle.board.name;
  }
  return (
    found || nameIn(e.before) || nameIn(e.after) || plainName(e) || (THING[e.entity] ?? e.entity)
  );
}

const WORD: Record<string, string> = {
  item: '',
  group: 'group ',
  column: 'column ',
  board: 'project ',
};

export function verb(e: AuditEntry, bundle: BoardBundle | null): string {
  const w = WORD[e.entity] ?? `${e.entity} `;
  switch (e.action) {
    case 'create':
      return `created ${w}`;
    case 'delete':
      return `deleted ${w}`;
    case 'restore':
      return `restored ${w}`;
    case 'undo':
      return `undid a change on ${w}`;
    case 'comment':
      return 'commented on ';
    default:
      if (e.field === 'name') return `renamed ${w}`;
      if (e.field === 'group_id' || e.field === 'board_id') return `moved ${w}`;
      if (e.field) return `changed ${fieldLabel(e.field, bundle)} on ${w}`;
      return `updated ${w}`;
  }
}

/** For an undo entry, the entry it undid: the newest earlier undone change of the same field of
 *  the same record. Null for other entries and when that entry is not in the list. */
export function undoneBy(e: AuditEntry, entries: readonly AuditEntry[]): AuditEntry | null {
  if (e.action !== 'undo') return null;
  let found: AuditEntry | null = null;
  for (const x of entries) {
    if (
      x.id < e.id &&
      x.undone &&
      x.action !== 'undo' &&
      x.entity === e.entity &&
      x.entity_id === e.entity_id &&
      (x.field ?? null) === (e.field ?? null) &&
      (found === null || x.id > found.id)
    )
      found = x;
  }
  return found;
}

/** The values a line shows as "before → after": an undo shows the change it took back, turned
 *  round; an undo whose change is not listed, and a change of no field, show none. */
export function changeShown(
  e: AuditEntry,
  entries: readonly AuditEntry[],
): { before: string | null; after: string | null } | null {
  if (!e.field || e.field === 'board_id') return null;
  if (e.action !== 'undo') return { before: e.before, after: e.after };
  const undid = undoneBy(e, entries);
  return undid ? { before: undid.after, after: undid.before } : null;
}

export function isRename(e: AuditEntry): boolean {
  return (
    !['create', 'delete', 'restore', 'undo', 'comment'].includes(e.action) &&
    e.field === 'name' &&
    !!e.before
  );
}

/** The quotation under a line, or '' when none is shown. */
export function quoteText(e: AuditEntry, label: string): string {
  if (e.field || !e.after || e.action === 'create' || e.action === 'delete') return '';
  const v = parse(e.after);
  let text: string;
  if (typeof v === 'string') text = v;
  else if (isObj(v) && typeof (v.text ?? v.body) === 'string') text = String(v.text ?? v.body);
  else text = valueText(e.after, null, null);
  const t = text.trim().toLowerCase();
  const l = label.trim().toLowerCase();
  if (!t || t === l || t === `"${l}"` || t.includes(l)) return '';
  return text;
}

const SPLIT = /[\s@.]+/;

export function shortName(actor: string): string {
  return actor.trim().split(/[\s@.]/)[0] || actor.trim();
}

export function initials(actor: string): string {
  return initialsOf(actor, SPLIT) || '?';
}

export function relativeTime(ts: number, now: number): string {
  const s = (now - ts) / 1000;
  if (s < 60) return 'just now';
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  if (s < 7 * 86400) return `${Math.floor(s / 86400)}d ago`;
  return new Date(ts).toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });
}

export function matchesSearch(e: AuditEntry, query: string, label: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [e.entity, e.action, e.field, e.actor, e.before, e.after, label].some((x) =>
    (x ?? '').toLowerCase().includes(q),
  );
}

/** One cell value of the time-travel table, as the table shows it when its column is known. */
export function pastCellText(
  v: unknown,
  col: Column | undefined,
  people: readonly Person[],
): string {
  if (!col) return pastValueText(v);
  if (v === null || v === undefined) return '—';
  let t: string;
  try {
    t = displayValue(v, col, [...people]);
  } catch {
    t = '';
  }
  return t ? cut(t, 40) : '—';
}

/** The moment a date ("yyyy-mm-dd") and a time of day ("hh:mm") name, local; null when unreadable. */
export function travelMoment(day: string, time: string): number | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  const t = /^(\d{2}):(\d{2})$/.exec(time);
  if (!d || !t) return null;
  const [h, min] = [Number(t[1]), Number(t[2])];
  if (h > 23 || min > 59) return null;
  // The whole minute is included: changes made during it count as made by then.
  return new Date(Number(d[1]), Number(d[2]) - 1, Number(d[3]), h, min, 59, 999).getTime();
}

/** One cell value of the time-travel table. */
export function pastValueText(v: unknown): string {
  let t: string;
  if (v === null || v === undefined) t = '—';
  else if (isObj(v)) {
    const x = v.text ?? v.name;
    t = x !== undefined && x !== null ? String(x) : JSON.stringify(v);
  } else t = String(v);
  return t.length > 30 ? t.slice(0, 30) : t;
}

export const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
