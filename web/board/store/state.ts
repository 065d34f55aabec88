// The board store's shape, its records and constants, and the small pure helpers its parts share.
import type { CellIndex } from '../cellIndex';
import type { DateFormat, ViewFilter, ViewSort } from '../cells';
import type { Board, BoardBundle, CellValue, Column, Id, Item } from '../types';

export interface ViewConfig {
  filters?: ViewFilter[];
  sorts?: ViewSort[];
  hidden?: Id[];
  pinned?: boolean;
  [key: string]: unknown;
}

export interface View {
  id: Id;
  board_id: Id;
  name: string;
  kind: string;
  config: ViewConfig;
  pos: number;
}

export interface UndoEntry {
  label: string;
  undo: () => Promise<void>;
  redo: () => Promise<void>;
}

export interface Schedule {
  cycles?: unknown[];
  written_back?: number;
  [key: string]: unknown;
}

export type FormulaResults = Record<Id, Record<Id, unknown>>;

export const UNDO_LIMIT = 100;
export const TOAST_MS = 2600;
export const MIRROR_POLL_MS = 20_000;
export const DEFAULT_THEME = 'velora';

/** The themes the style sheets define; the ui layer's list of themes names these ids. */
export const THEME_IDS: readonly string[] = [
  'velora',
  'veloralight',
  'midnight',
  'nebula',
  'sunset',
  'ocean',
  'contrast',
  'graphite',
  'sand',
  'plum',
  'nordic',
];

/** A stored theme no sheet defines (an older build's, a typing slip) would leave the page
 *  unstyled, so the default stands in for it. */
export function knownTheme(id: string | null | undefined): string {
  return id && THEME_IDS.includes(id) ? id : DEFAULT_THEME;
}

/** The longest name of a project, group, item, column or view. */
export const NAME_LIMIT = 255;
export const NAME_TOO_LONG = `Names can be at most ${NAME_LIMIT} characters long.`;

/** Colours of new groups, taken in turn. */
export const NEW_GROUP_COLOURS = [
  '#5B54C9',
  '#368151',
  '#A96131',
  '#B23A48',
  '#0EA5E9',
  '#D9628A',
] as const;

export const DEFAULT_VIEWS: readonly [string, string][] = [
  ['Table', 'table'],
  ['Board', 'kanban'],
  ['Timeline', 'timeline'],
  ['Workload', 'workload'],
  ['Calendar', 'calendar'],
  ['RAID log', 'raid'],
  ['Baselines', 'baselines'],
  ['Dashboard', 'dashboard'],
];

export interface BoardState {
  boards: Board[];
  archivedBoards: Board[];
  boardId: Id | null;
  bundle: BoardBundle | null;
  view: string;
  theme: string;
  dateFormat: DateFormat;
  loading: boolean;
  query: string;
  selected: Set<Id>;
  undoStack: UndoEntry[];
  redoStack: UndoEntry[];
  openItem: Id | null;
  schedule: Schedule | null;
  toast: string | null;
  cellIndex: CellIndex;
  formulas: FormulaResults;
  updateCounts: Record<Id, number>;
  views: View[];
  activeViewId: Id | null;

  init(): Promise<void>;
  refreshBoards(): Promise<void>;
  archiveProject(boardId: Id): Promise<void>;
  restoreProject(boardId: Id): Promise<void>;
  /** `bundle` may be a read already under way: the views are then read beside it. `leave`:
   *  the page on show gives way to the board's own view, and a failure is the caller's. */
  loadBoard(
    boardId: Id,
    bundle?: BoardBundle | Promise<BoardBundle> | null,
    leave?: boolean,
  ): Promise<void>;
  refresh(): Promise<void>;
  reload(): Promise<void>;
  loadFormulas(): Promise<void>;
  setView(view: string): void;
  gotoKindView(kind: string, name?: string): Promise<void>;
  setTheme(theme: string): void;
  setDateFormat(format: DateFormat | string): void;
  setQuery(query: string): void;
  setOpenItem(id: Id | null): void;
  toggleSelect(id: Id): void;
  clearSelection(): void;
  say(text: string): void;
  cell(itemId: Id, columnId: Id): CellValue;
  visibleColumns(): Column[];
  matchesQuery(itemId: Id): boolean;
  setCell(itemId: Id, columnId: Id, value: CellValue, noUndo?: boolean): Promise<void>;
  pushUndo(entry: UndoEntry): void;
  undo(): Promise<void>;
  redo(): Promise<void>;
  addItem(groupId: Id, name: string, parentId?: Id | null): Promise<Id | null>;
  renameItem(itemId: Id, name: string, noUndo?: boolean): Promise<void>;
  removeItem(itemId: Id): Promise<void>;
  moveItem(itemId: Id, groupId: Id): Promise<void>;
  renameBoard(name: string): Promise<void>;
  addGroup(title: string): Promise<Id | null>;
  renameGroup(groupId: Id, title: string): Promise<void>;
  recolorGroup(groupId: Id, color: string): Promise<void>;
  toggleGroup(groupId: Id): Promise<void>;
  reorderItem(itemId: Id, groupId: Id, beforeId: Id | null): Promise<void>;
  reorderGroup(groupId: Id, beforeId: Id | null): Promise<void>;
  reorderView(viewId: Id, beforeId: Id | null): Promise<void>;
  moveColumn(columnId: Id, beforeId: Id | null): Promise<void>;
  togglePinView(viewId: Id): Promise<void>;
  removeGroup(groupId: Id, confirmed?: boolean): Promise<void>;
  addColumn(title: string, type: string, settings?: Record<string, unknown>): Promise<void>;
  renameColumn(columnId: Id, title: string): Promise<void>;
  setColumnSettings(columnId: Id, settings: Record<string, unknown>): Promise<void>;
  setColumnWidth(columnId: Id, width: number): Promise<void>;
  setColumnHidden(columnId: Id, hidden: boolean | 0 | 1): Promise<void>;
  removeColumn(columnId: Id): Promise<void>;
  /** Reads the board's views; the page turns to the active one unless it has changed since
   *  `viewAsked` (the page when the read was asked for). */
  loadViews(viewAsked?: string): Promise<void>;
  setActiveView(viewId: Id): void;
  addView(name: string, kind: string, config?: ViewConfig): Promise<void>;
  renameView(viewId: Id, name: string): Promise<void>;
  removeView(viewId: Id): Promise<void>;
  config(): ViewConfig;
  patchConfig(patch: Partial<ViewConfig>): Promise<void>;
  toggleHidden(columnId: Id): Promise<void>;
  cycleSort(columnId: Id): Promise<void>;
  setFilters(filters: ViewFilter[]): Promise<void>;
  clearView(): Promise<void>;
  filteredItems(): Item[];
  rowsFor(groupId: Id): Item[];
  duplicateItem(itemId: Id): Promise<void>;
  toggleMilestone(itemId: Id): Promise<void>;
  isMilestone(itemId: Id): boolean;
  loadUpdateCounts(): Promise<void>;
  updateCount(itemId: Id): number;
  selectAllVisible(): void;
  bulkSetCell(columnId: Id, value: CellValue): Promise<void>;
  bulkMove(groupId: Id): Promise<void>;
  bulkDelete(): Promise<void>;
  bulkDuplicate(): Promise<void>;
  recalc(): Promise<void>;
  setDep(predId: Id, succId: Id, kind?: string, lag?: number): Promise<void>;
  removeDep(predId: Id, succId: Id): Promise<void>;
  propagateDates(): Promise<void>;
  cascadeDates(itemId: Id): Promise<void>;
  saveAsTemplate(name: string, category?: string, scope?: string): Promise<void>;
  scheduleMirrorRefresh(delay?: number): void;
  startMirrorPoll(): void;
}

// ---- small helpers

export function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage unavailable: the choice lasts for this page only
  }
}

export type Obj = Record<string, unknown>;
export const isObj = (v: unknown): v is Obj =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

const itemMaps = new WeakMap<readonly Item[], Map<Id, Item>>();

/** Items by id, built once per items list. */
export function itemMap(items: readonly Item[]): Map<Id, Item> {
  let m = itemMaps.get(items);
  if (!m) {
    m = new Map(items.map((it) => [it.id, it]));
    itemMaps.set(items, m);
  }
  return m;
}

/** A stored view config: an object, else {}. */
export function parseViewConfig(raw: unknown): ViewConfig {
  let v = raw;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      return {};
    }
  }
  return isObj(v) ? (v as ViewConfig) : {};
}

/** Places `id` before `beforeId` in `ids` (at the end when that is null or absent). */
export function placeBefore(ids: readonly Id[], id: Id, beforeId: Id | null): Id[] {
  const rest = ids.filter((x) => x !== id);
  const at = beforeId === null ? -1 : rest.indexOf(beforeId);
  if (at < 0) rest.push(id);
  else rest.splice(at, 0, id);
  return rest;
}

export function firstTimeline(bundle: BoardBundle | null): Column | undefined {
  return bundle?.columns.find((c) => c.type === 'timeline');
}
