// Records in which board data crosses the command boundary, as the backend writes them.

export type Id = string;
export type Ms = number;
export type Flag = 0 | 1;

export interface Board {
  id: Id;
  name: string;
  icon: string;
  color: string;
  kind: string;
  description: string;
  created_at: Ms;
  updated_at: Ms;
  archived: Flag;
}

export interface Group {
  id: Id;
  board_id: Id;
  title: string;
  color: string;
  pos: number;
  collapsed: Flag;
}

export type ColumnType =
  | 'text'
  | 'status'
  | 'priority'
  | 'number'
  | 'date'
  | 'timeline'
  | 'people'
  | 'tags'
  | 'dropdown'
  | 'checkbox'
  | 'progress'
  | 'rating'
  | 'formula'
  | 'link'
  | 'email'
  | 'phone'
  | 'location'
  | 'files'
  | 'dependency'
  | 'worldclock'
  | 'time_tracking'
  | 'mirror';

export interface Column {
  id: Id;
  board_id: Id;
  title: string;
  type: ColumnType | (string & {});
  settings: Record<string, unknown> | null;
  pos: number;
  width: number;
  hidden: Flag;
}

export interface Item {
  id: Id;
  board_id: Id;
  group_id: Id | null;
  parent_id: Id | null;
  name: string;
  pos: number;
  created_at: Ms;
  updated_at: Ms;
  deleted_at: Ms | null;
}

export type CellValue = unknown;

export interface Cell {
  item_id: Id;
  column_id: Id;
  value: CellValue;
}

export interface Dependency {
  id: Id;
  pred_id: Id;
  succ_id: Id;
  type: 'FS' | 'SS' | 'FF' | 'SF';
  lag: number;
}

export interface Person {
  id: Id;
  name: string;
  email: string;
  avatar: string;
  color: string;
  tz: string;
  capacity_hours: number;
}

export interface Automation {
  id: Id;
  board_id: Id;
  name: string;
  trigger: unknown;
  conditions: unknown;
  actions: unknown;
  enabled: Flag;
  last_run: Ms | null;
  run_count: number;
}

export interface BoardBundle {
  board: Board;
  groups: Group[];
  columns: Column[];
  items: Item[];
  cells: Cell[];
  deps: Dependency[];
  people: Person[];
  automations: Automation[];
  /** A first answer only: the board's first rows stand for the rest, which is still coming. */
  rest?: true;
  /** With `rest`: each group's live top-level items, drawn or not. */
  counts?: Record<Id, number>;
}

export interface FileRef {
  name: string;
  rel: string;
  size: number;
  added_at: Ms;
}

export interface AutomationRunResult {
  fired: string[];
  notifications: string[];
  errors: string[];
}

// ---- Day helpers (local time)

export const DAY_MS = 86_400_000;

const pad2 = (n: number) => String(n).padStart(2, '0');

export function toIsoDay(t: Ms | null | undefined): string {
  if (t === null || t === undefined || !Number.isFinite(t)) return '';
  const d = new Date(t);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export function parseIsoDay(text: string | null | undefined): Ms | null {
  if (!text) return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (m) return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime();
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t;
}

export function todayIsoDay(): string {
  return toIsoDay(Date.now());
}

// Noon on both sides keeps a daylight-saving hour from tipping the rounding.
export function daysBetween(a: Ms, b: Ms): number {
  const noon = (t: Ms) => {
    const d = new Date(t);
    d.setHours(12, 0, 0, 0);
    return d.getTime();
  };
  return Math.round((noon(b) - noon(a)) / DAY_MS);
}
