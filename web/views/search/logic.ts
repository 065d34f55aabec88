// What the global search lists for a text: the sections, their limits, the recent results and
// queries kept between uses. No UI here: the rows are built from plain records.
import { plainTextOf } from '../../board/richText';
import type { Board, Item, Person } from '../../board/types';

export const RECENT_KEY = 'velora.topsearch.recent';
export const QUERIES_KEY = 'velora.topsearch.queries';
export const SEARCH_DELAY_MS = 140;
export const KEEP_RESULTS = 20;
const RECENT_LIMIT = 6;

/** p project, i item, n note, c person, f forum, a announcement, t task, q query, v jump. */
export type RowKind = 'p' | 'i' | 'n' | 'c' | 'f' | 'a' | 't' | 'q' | 'v';

export interface ResultRow {
  kind: RowKind;
  id: string;
  title: string;
  sub?: string;
  /** Server text with [[mark]] parts, shown as plain text. */
  snippet?: string;
  boardId?: string;
  /** The view a jump goes to; "settings" opens the settings page. */
  view?: string;
}

export type ListRow = { heading: string } | ResultRow;

export const isHeading = (r: ListRow): r is { heading: string } => 'heading' in r;

/** One answer of the search command: the program's own hit, or the team server's result. */
export interface SearchResult {
  kind?: string;
  id?: string | number;
  item_id?: string | number;
  name?: string;
  title?: string;
  board_id?: string | number;
  board_name?: string;
  snippet?: string;
  thread_id?: string | number;
}

export interface NoteLike {
  id: string;
  title: string;
  body: string;
  deleted_at?: number | null;
}

export interface SearchInputs {
  text: string;
  boards: Board[];
  /** The search command's answer; null before one arrived. */
  results: SearchResult[] | null;
  notes: NoteLike[];
  people: Person[];
  recent: ResultRow[];
  queries: string[];
}

const JUMPS: ResultRow[] = [
  { kind: 'v', id: 'notes', title: 'Notes', view: 'notes' },
  { kind: 'v', id: 'mycalendar', title: 'Calendar', view: 'mycalendar' },
  { kind: 'v', id: 'tasks', title: 'Tasks', view: 'tasks' },
  { kind: 'v', id: 'settings', title: 'Settings → Themes', view: 'settings' },
];

const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const contains = (hay: string, needle: string) => hay.toLowerCase().includes(needle);

function projectRow(b: Board): ResultRow {
  return { kind: 'p', id: b.id, title: b.name || 'Untitled project', boardId: b.id };
}

function itemRow(r: SearchResult): ResultRow {
  const name = str(r.name ?? r.title);
  const snippet = str(r.snippet);
  const row: ResultRow = {
    kind: 'i',
    id: str(r.item_id ?? r.id),
    title: name,
    sub: str(r.board_name),
    boardId: str(r.board_id),
  };
  if (snippet && plainTextOf(snippet.replace(/\[\[\/?mark\]\]/g, '')) !== name) {
    row.snippet = snippet;
  }
  return row;
}

const ofKind = (results: SearchResult[], ...kinds: string[]) =>
  results.filter((r) => kinds.includes(str(r.kind)));

function section(out: ListRow[], heading: string, rows: ResultRow[]): void {
  if (rows.length === 0) return;
  out.push({ heading }, ...rows);
}

/** The rows of the list: headings and results, in the order they are shown. */
export function searchRows(inp: SearchInputs): ListRow[] {
  const out: ListRow[] = [];
  const text = inp.text.trim().toLowerCase();
  const active = inp.boards.filter((b) => !b.archived);

  if (text === '') {
    const recent = inp.recent.length > 0 ? inp.recent : active.slice(0, 3).map(projectRow);
    section(out, 'Recent', recent);
    section(
      out,
      'Recent searches',
      inp.queries.slice(0, 4).map((q) => ({ kind: 'q', id: q, title: q })),
    );
    section(out, 'Jump to', JUMPS);
    return out;
  }

  const results = inp.results ?? [];
  const withKinds = results.some((r) => str(r.kind) !== '');
  section(
    out,
    'Projects',
    active
      .filter((b) => contains(b.name, text))
      .slice(0, 6)
      .map(projectRow),
  );
  section(
    out,
    'Items',
    results
      .filter((r) => str(r.kind) === '' || r.kind === 'item')
      .slice(0, 8)
      .map(itemRow),
  );
  const notes: ResultRow[] = withKinds
    ? ofKind(results, 'note').map((r) => ({
        kind: 'n',
        id: str(r.id),
        title: str(r.title ?? r.name) || 'Untitled note',
        snippet: r.snippet ? str(r.snippet) : undefined,
      }))
    : inp.notes
        .filter((n) => !n.deleted_at && contains(n.title + ' ' + plainTextOf(n.body), text))
        .map((n) => ({ kind: 'n', id: n.id, title: n.title || 'Untitled note' }));
  section(out, 'Notes', notes.slice(0, 5));
  section(
    out,
    'Forum',
    ofKind(results, 'thread', 'reply')
      .slice(0, 5)
      .map((r) => ({
        kind: 'f',
        id: str(r.thread_id ?? r.id),
        title: str(r.title ?? r.name),
        snippet: r.snippet ? str(r.snippet) : undefined,
      })),
  );
  section(
    out,
    'Announcements',
    ofKind(results, 'announcement')
      .slice(0, 4)
      .map((r) => ({ kind: 'a', id: str(r.id), title: str(r.title ?? r.name) })),
  );
  section(
    out,
    'Tasks',
    ofKind(results, 'task')
      .slice(0, 4)
      .map((r) => ({ kind: 't', id: str(r.id), title: str(r.title ?? r.name) })),
  );
  section(
    out,
    'People',
    inp.people
      .filter((p) => contains(p.name, text))
      .slice(0, 5)
      .map((p) => ({ kind: 'c', id: p.id, title: p.name, sub: p.email })),
  );
  return out;
}

/** The open board's items named like the text: what an offline search still finds. */
export function localItemResults(text: string, board: Board | null, items: Item[]): SearchResult[] {
  const needle = text.trim().toLowerCase();
  if (!board || needle === '') return [];
  return items
    .filter((i) => !i.deleted_at && contains(i.name, needle))
    .slice(0, 8)
    .map((i) => ({
      kind: 'item',
      item_id: i.id,
      name: i.name,
      board_id: board.id,
      board_name: board.name,
    }));
}

function readList(key: string): unknown[] {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(key) ?? '[]');
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

function writeList(key: string, list: unknown[]): void {
  try {
    localStorage.setItem(key, JSON.stringify(list));
  } catch {
    // storage full or refused: the list is only a convenience
  }
}

export function readQueries(): string[] {
  return readList(QUERIES_KEY).filter((q): q is string => typeof q === 'string');
}

/** Puts a text first among the recent queries, once. */
export function rememberQuery(text: string): string[] {
  const q = text.trim();
  if (q === '') return readQueries();
  const next = [q, ...readQueries().filter((x) => x !== q)].slice(0, RECENT_LIMIT);
  writeList(QUERIES_KEY, next);
  return next;
}

const isRecentRow = (v: unknown): v is ResultRow => {
  const r = v as ResultRow | null;
  return !!r && (r.kind === 'p' || r.kind === 'i') && typeof r.id === 'string' && !!r.boardId;
};

export function readRecent(): ResultRow[] {
  return readList(RECENT_KEY).filter(isRecentRow);
}

/** Puts a chosen project or item first among the recent results, once. */
export function rememberResult(row: ResultRow): ResultRow[] {
  if (row.kind !== 'p' && row.kind !== 'i') return readRecent();
  const kept: ResultRow = { kind: row.kind, id: row.id, title: row.title, boardId: row.boardId };
  if (row.sub) kept.sub = row.sub;
  const next = [
    kept,
    ...readRecent().filter((r) => !(r.kind === row.kind && r.id === row.id)),
  ].slice(0, RECENT_LIMIT);
  writeList(RECENT_KEY, next);
  return next;
}

/** The next result row from `from` in a direction, passing over headings; -1 when none. */
export function stepHighlight(rows: ListRow[], from: number, dir: 1 | -1): number {
  const picks = rows.map((r, i) => (isHeading(r) ? -1 : i)).filter((i) => i >= 0);
  if (picks.length === 0) return -1;
  const at = picks.indexOf(from);
  if (at < 0) return dir === 1 ? picks[0] : picks[picks.length - 1];
  return picks[(at + dir + picks.length) % picks.length];
}
