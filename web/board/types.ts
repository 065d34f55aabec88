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
