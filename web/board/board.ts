// The board store: the open project and every change to it. Views read the bundle through it and
// change data only through its actions, which patch the bundle first and then call the backend.
import { create } from 'zustand';
import { Dialog } from '../shell/Dialog';
import { api, errorText } from '../shell/ipc';
import { DEFAULT_THEME } from '../shell/themes';
import { is_signed_in } from '../team-server/serverTransport';
import { CellIndex } from './cellIndex';
import {
  applyFilters,
  applySorts,
  getDateFormat,
  isMainTableView,
  shownColumns,
  type DateFormat,
  type ViewFilter,
  type ViewSort,
} from './cells';
import type {
  AutomationRunResult,
  Board,
  BoardBundle,
  CellValue,
  Column,
  Group,
  Id,
  Item,
} from './types';

export * from './cells';

// ---- records of the store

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

const EMPTY_CONFIG: ViewConfig = Object.freeze({}) as ViewConfig;
const EMPTY_ITEMS: Item[] = [];

export const UNDO_LIMIT = 100;
export const TOAST_MS = 2600;
export const MIRROR_POLL_MS = 20_000;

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

const APP_KEYS_CLOSING_BOARD = new Set([
  'home',
  'portfolio',
  'notes',
  'announcements',
  'tasks',
  'tasksdone',
  'mywork',
  'mycalendar',
  'forum',
  'jobs',
  'friends',
  'chat',
  'space',
  'teamserver',
  'account',
  'teamadmin',
]);

// Pages that keep the main area when a board's views arrive.
const KEYS_KEPT_ON_VIEWS_LOAD = new Set([
  'home',
  'automations',
  'audit',
  'notes',
  'portfolio',
  'announcements',
  'tasks',
  'tasksdone',
  'mywork',
  'mycalendar',
]);

// ---- small helpers

function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage unavailable: the choice lasts for this page only
  }
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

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

function splitBoards(list: unknown): { boards: Board[]; archivedBoards: Board[] } {
  const all = Array.isArray(list) ? (list as Board[]) : [];
  return {
    boards: all.filter((b) => !b.archived),
    archivedBoards: all.filter((b) => b.archived),
  };
}

function firstTimeline(bundle: BoardBundle | null): Column | undefined {
  return bundle?.columns.find((c) => c.type === 'timeline');
}

function labelIdsOf(col: Column): unknown[] {
  const labels = col.settings?.['labels'];
  return Array.isArray(labels) ? labels.map((l) => (isObj(l) ? l['id'] : undefined)) : [];
}

/** Places `id` before `beforeId` in `ids` (at the end when that is null or absent). */
export function placeBefore(ids: readonly Id[], id: Id, beforeId: Id | null): Id[] {
  const rest = ids.filter((x) => x !== id);
  const at = beforeId === null ? -1 : rest.indexOf(beforeId);
  if (at < 0) rest.push(id);
  else rest.splice(at, 0, id);
  return rest;
}

// The undo stack with one more entry, keeping only the newest UNDO_LIMIT.
function withUndo(stack: readonly UndoEntry[], entry: UndoEntry): UndoEntry[] {
  return [...stack, entry].slice(-UNDO_LIMIT);
}

function cellText(v: CellValue): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return JSON.stringify(v) ?? '';
}

// ---- the mirror module is loaded on demand; the mirror columns' own issue provides it

export interface MirrorModule {
  refreshMirrorValues(columnId: Id): Promise<unknown>;
}
let loadMirrorModule: () => Promise<MirrorModule | null> = async () => null;

/** Names the loader of the mirror module (the mirror columns register theirs here). */
export function setMirrorModuleLoader(loader: () => Promise<MirrorModule | null>): void {
  loadMirrorModule = loader;
}

// The team server's REST request function; the team-server client names it here once it has
// one, and until then the counts come from the program's own backend.
export type ServerRequest = (method: string, path: string, body?: unknown) => Promise<unknown>;
let serverRequestFn: ServerRequest | null = null;
export function setServerRequest(fn: ServerRequest | null): void {
  serverRequestFn = fn;
}

// ---- the store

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
  loadBoard(boardId: Id, bundle?: BoardBundle | null): Promise<void>;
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
  loadViews(): Promise<void>;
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

let toastTimer: ReturnType<typeof setTimeout> | undefined;

// Mirror refresh: one timer, one refresh at a time, one poll per page.
let mirrorTimer: ReturnType<typeof setTimeout> | undefined;
let mirrorRunning = false;
let mirrorPoll: ReturnType<typeof setInterval> | undefined;

// The next loadViews is the start-up one (keeps the main area on Home).
let startupViewsLoad = false;
// loadViews runs one at a time per page, so two overlapping loads never both seed defaults.
let viewsChain: Promise<void> = Promise.resolve();

// Rows of every group for one bundle, search text and view config, built once.
interface RowsCache {
  items: readonly Item[];
  cellIndex: CellIndex;
  formulas: FormulaResults;
  query: string;
  config: ViewConfig;
  byGroup: Map<Id, Item[]>;
  all: Item[];
}
let rowsCache: RowsCache | null = null;

/** Stops the store's timers; for tests and page teardown. */
export function resetBoardTimers(): void {
  clearTimeout(toastTimer);
  clearTimeout(mirrorTimer);
  clearInterval(mirrorPoll);
  toastTimer = mirrorTimer = mirrorPoll = undefined;
  mirrorRunning = false;
  startupViewsLoad = false;
  viewsChain = Promise.resolve();
  rowsCache = null;
  if (typeof window !== 'undefined') window.removeEventListener('focus', onWindowFocus);
}

function onWindowFocus(): void {
  useBoard.getState().scheduleMirrorRefresh(50);
}

export const useBoard = create<BoardState>()((set, get) => {
  const say = (text: string) => get().say(text);
  const fail = (e: unknown) => say(errorText(e));
  const failAndRefresh = async (e: unknown) => {
    fail(e);
    await get().refresh();
  };

  // Replaces the bundle and the cell index in one step.
  const setBundle = (bundle: BoardBundle) => set({ bundle, cellIndex: CellIndex.of(bundle.cells) });

  const patchBundle = (fn: (b: BoardBundle) => BoardBundle) => {
    const b = get().bundle;
    if (b) set({ bundle: fn(b) });
  };

  const patchItems = (fn: (it: Item) => Item) =>
    patchBundle((b) => ({ ...b, items: b.items.map(fn) }));
  const patchGroup = (groupId: Id, fields: Partial<Group>) =>
    patchBundle((b) => ({
      ...b,
      groups: b.groups.map((g) => (g.id === groupId ? { ...g, ...fields } : g)),
    }));
  const patchColumn = (columnId: Id, fields: Partial<Column>) =>
    patchBundle((b) => ({
      ...b,
      columns: b.columns.map((c) => (c.id === columnId ? { ...c, ...fields } : c)),
    }));

  // Writes one cell value into the bundle and the index (only on the item's own board).
  const patchCell = (boardId: Id | null, itemId: Id, columnId: Id, value: CellValue) => {
    const s = get();
    if (!s.bundle || boardId !== s.boardId) return;
    const cells = s.bundle.cells.slice();
    const i = cells.findIndex((c) => c.item_id === itemId && c.column_id === columnId);
    if (i >= 0) cells[i] = { ...cells[i], value };
    else cells.push({ item_id: itemId, column_id: columnId, value });
    set({ bundle: { ...s.bundle, cells }, cellIndex: s.cellIndex.with([itemId], columnId, value) });
  };

  // Steps 2 to 5 of a cell write; throws on a failed command.
  const writeCell = async (boardId: Id | null, itemId: Id, columnId: Id, value: CellValue) => {
    patchCell(boardId, itemId, columnId, value);
    const res = (await api.setCell(itemId, columnId, value, boardId)) as AutomationRunResult | null;
    if (res?.notifications?.length) say(String(res.notifications[0]));
    if (res?.fired?.length) await get().refresh();
    const s = get();
    const col = s.bundle?.columns.find((c) => c.id === columnId);
    if (col?.type === 'timeline' && s.boardId === boardId) {
      if (s.bundle?.deps.some((d) => d.pred_id === itemId)) await get().cascadeDates(itemId);
      else await get().recalc();
    }
    await get().loadFormulas();
    get().scheduleMirrorRefresh(250);
  };

  const writeName = async (itemId: Id, name: string) => {
    patchItems((it) => (it.id === itemId ? { ...it, name } : it));
    await api.updateItem(itemId, { name });
    get().scheduleMirrorRefresh();
  };

  const saveViewRecord = (boardId: Id, v: View) =>
    api.saveView(boardId, { id: v.id, name: v.name, kind: v.kind, config: v.config, pos: v.pos });

  const activeView = (): View | undefined => {
    const s = get();
    return s.views.find((v) => v.id === s.activeViewId);
  };

  const selectedIds = () => Array.from(get().selected);

  const confirmDanger = (title: string, body: string, confirmText: string) =>
    Dialog.confirm(title, { body, confirmText, danger: true });

  const rows = (): RowsCache => {
    const s = get();
    const items = s.bundle?.items ?? [];
    const config = s.config();
    const c = rowsCache;
    if (
      c &&
      c.items === items &&
      c.cellIndex === s.cellIndex &&
      c.formulas === s.formulas &&
      c.query === s.query &&
      c.config === config
    ) {
      return c;
    }
    const columns = s.bundle?.columns ?? [];
    const people = s.bundle?.people;
    const reader = (itemId: Id, colId: Id) => get().cell(itemId, colId);
    const live = items.filter((it) => !it.deleted_at && s.matchesQuery(it.id));
    const filtered = applyFilters(live, config.filters, columns, reader, people);
    const all = applySorts(filtered, config.sorts, columns, reader, people);
    const byGroup = new Map<Id, Item[]>();
    for (const it of all) {
      if (it.parent_id || !it.group_id) continue;
      let list = byGroup.get(it.group_id);
      if (!list) byGroup.set(it.group_id, (list = []));
      list.push(it);
    }
    rowsCache = {
      items,
      cellIndex: s.cellIndex,
      formulas: s.formulas,
      query: s.query,
      config,
      byGroup,
      all,
    };
    return rowsCache;
  };

  const runLoadViews = async (boardId: Id, startup: boolean) => {
    try {
      let list = (await api.listViews(boardId)) as Obj[] | null;
      if (!Array.isArray(list) || list.length === 0) {
        for (const [name, kind] of DEFAULT_VIEWS) {
          try {
            await api.saveView(boardId, { name, kind, config: {} });
          } catch {
            // a default that fails is left out
          }
        }
        list = (await api.listViews(boardId)) as Obj[] | null;
      }
      const views: View[] = [];
      for (const raw of Array.isArray(list) ? list : []) {
        const v: View = {
          id: String(raw['id']),
          board_id: String(raw['board_id'] ?? boardId),
          name: String(raw['name'] ?? ''),
          kind: String(raw['kind'] ?? 'table'),
          config: parseViewConfig(raw['config']),
          pos: typeof raw['pos'] === 'number' ? raw['pos'] : 0,
        };
        if (v.kind === 'map') {
          v.kind = 'table';
          saveViewRecord(boardId, v).catch(() => {});
        }
        views.push(v);
      }
      if (get().boardId !== boardId) return;
      const prev = get().activeViewId;
      const active = views.find((v) => v.id === prev) ?? views[0] ?? null;
      set({ views, activeViewId: active?.id ?? null });
      if (!startup && active && !KEYS_KEPT_ON_VIEWS_LOAD.has(get().view))
        set({ view: active.kind });
    } catch (e) {
      console.warn('loadViews failed', e);
    }
  };

  return {
    boards: [],
    archivedBoards: [],
    boardId: null,
    bundle: null,
    view: 'home',
    theme: readKey('velora.theme') || DEFAULT_THEME,
    dateFormat: getDateFormat(),
    loading: true,
    query: '',
    selected: new Set(),
    undoStack: [],
    redoStack: [],
    openItem: null,
    schedule: null,
    toast: null,
    cellIndex: CellIndex.empty,
    formulas: {},
    updateCounts: {},
    views: [],
    activeViewId: null,

    // ---- boards

    async init() {
      // Read again: the earlier product's keys are copied after this module loaded.
      const theme = readKey('velora.theme') || get().theme;
      set({ theme });
      document.documentElement.setAttribute('data-theme', theme);
      try {
        const lastId = readKey('velora.lastBoardId');
        const early = lastId ? api.getBoard(lastId).catch(() => null) : Promise.resolve(null);
        const split = splitBoards(await api.listBoards());
        set(split);
        if (split.boards.length === 0) {
          set({ loading: false });
          return;
        }
        const chosen = split.boards.find((b) => b.id === lastId)?.id ?? split.boards[0].id;
        const bundle = chosen === lastId ? ((await early) as BoardBundle | null) : null;
        startupViewsLoad = true;
        await get().loadBoard(chosen, bundle);
        set({ view: 'home' });
      } catch (e) {
        set({ loading: false });
        say(`Could not load boards: ${errorText(e)}`);
      }
    },

    async refreshBoards() {
      try {
        set(splitBoards(await api.listBoards()));
      } catch {
        // the old list stays
      }
    },

    async archiveProject(boardId) {
      const name = get().boards.find((b) => b.id === boardId)?.name ?? 'Project';
      try {
        await api.archiveBoard(boardId);
      } catch (e) {
        say(`Could not archive: ${errorText(e)}`);
        return;
      }
      await get().refreshBoards();
      if (get().boardId === boardId) {
        const next = get().boards[0];
        if (next) await get().loadBoard(next.id);
        else set({ boardId: null, bundle: null, cellIndex: CellIndex.empty, selected: new Set() });
      }
      say(`${name} archived`);
    },

    async restoreProject(boardId) {
      const s = get();
      const name =
        [...s.archivedBoards, ...s.boards].find((b) => b.id === boardId)?.name ?? 'Project';
      try {
        await api.restoreBoard(boardId);
      } catch (e) {
        say(`Could not restore: ${errorText(e)}`);
        return;
      }
      await get().refreshBoards();
      say(`${name} restored`);
    },

    async loadBoard(boardId, given) {
      set({ loading: true });
      let bundle: BoardBundle;
      try {
        bundle = given ?? ((await api.getBoard(boardId)) as BoardBundle);
      } catch (e) {
        set({ loading: false });
        say(`Failed to open board: ${errorText(e)}`);
        return;
      }
      const other = get().boardId !== boardId;
      set({
        bundle,
        boardId,
        loading: false,
        selected: new Set(),
        openItem: null,
        cellIndex: CellIndex.of(bundle.cells),
        ...(other ? { views: [], activeViewId: null, schedule: null, formulas: {} } : {}),
      });
      writeKey('velora.lastBoardId', boardId);
      void get().loadViews();
      void get().loadUpdateCounts();
      void get().recalc();
      void get().loadFormulas();
      get().scheduleMirrorRefresh(150);
      get().startMirrorPoll();
      api
        .runDateAutomations(boardId)
        .then(async (res) => {
          const n = (res as AutomationRunResult | null)?.fired?.length ?? 0;
          if (n === 0) return;
          await get().refresh();
          say(`${plural(n, 'scheduled automation')} ran`);
        })
        .catch(() => {});
    },

    async refresh() {
      const boardId = get().boardId;
      if (!boardId) return;
      try {
        const bundle = (await api.getBoard(boardId)) as BoardBundle;
        if (get().boardId !== boardId) return;
        setBundle(bundle);
      } catch {
        return; // the old bundle stays
      }
      void get().loadUpdateCounts();
      await get().loadFormulas();
      get().scheduleMirrorRefresh(120);
    },

    reload() {
      return get().refresh();
    },

    async loadFormulas() {
      const s = get();
      if (!s.bundle?.columns.some((c) => c.type === 'formula')) {
        if (Object.keys(s.formulas).length > 0) set({ formulas: {} });
        return;
      }
      const boardId = s.boardId;
      if (!boardId) return;
      try {
        const res = await api.evalFormulas(boardId);
        if (get().boardId === boardId) set({ formulas: isObj(res) ? (res as FormulaResults) : {} });
      } catch (e) {
        console.warn('[formulas] evaluation failed', e);
      }
    },

    renameBoard: async (name) => {
      const boardId = get().boardId;
      if (!boardId) return;
      patchBundle((b) => ({ ...b, board: { ...b.board, name } }));
      set({ boards: get().boards.map((b) => (b.id === boardId ? { ...b, name } : b)) });
      try {
        await api.renameBoard(boardId, name);
      } catch (e) {
        fail(e);
      }
      await get().refreshBoards();
    },

    // ---- simple state

    setView(view) {
      if (APP_KEYS_CLOSING_BOARD.has(view)) {
        set({ view, boardId: null, bundle: null, selected: new Set(), openItem: null });
      } else {
        set({ view });
      }
    },

    async gotoKindView(kind, name) {
      const found = get().views.find((v) => v.kind === kind);
      if (found) return get().setActiveView(found.id);
      await get().addView(name ?? kind.charAt(0).toUpperCase() + kind.slice(1), kind);
    },

    setTheme(theme) {
      set({ theme });
      writeKey('velora.theme', theme);
      document.documentElement.setAttribute('data-theme', theme);
    },

    setDateFormat(format) {
      const dateFormat: DateFormat = format === 'YYYY-MM-DD' ? 'YYYY-MM-DD' : 'DD-MM-YYYY';
      set({ dateFormat });
      writeKey('velora.dateFormat', dateFormat);
    },

    setQuery(query) {
      set({ query });
    },

    setOpenItem(openItem) {
      set({ openItem });
    },

    toggleSelect(id) {
      const selected = new Set(get().selected);
      if (selected.has(id)) selected.delete(id);
      else selected.add(id);
      set({ selected });
    },

    clearSelection() {
      set({ selected: new Set() });
    },

    say(text) {
      set({ toast: text });
      clearTimeout(toastTimer);
      toastTimer = setTimeout(() => {
        if (get().toast === text) set({ toast: null });
      }, TOAST_MS);
    },

    // ---- cells

    cell(itemId, columnId) {
      const s = get();
      const row = s.formulas[itemId];
      if (row && Object.hasOwn(row, columnId)) return row[columnId];
      const v = s.cellIndex.get(itemId, columnId);
      return v === undefined ? null : v;
    },

    visibleColumns() {
      const hidden = new Set(get().config().hidden ?? []);
      return shownColumns(get().bundle?.columns ?? []).filter((c) => !hidden.has(c.id));
    },

    matchesQuery(itemId) {
      const s = get();
      const q = s.query.trim().toLowerCase();
      if (q === '') return true;
      const bundle = s.bundle;
      if (!bundle) return false;
      const item = itemMap(bundle.items).get(itemId);
      if (item?.name.toLowerCase().includes(q)) return true;
      for (const col of bundle.columns) {
        const v = s.cellIndex.get(itemId, col.id);
        if (v !== undefined && v !== null && cellText(v).toLowerCase().includes(q)) return true;
      }
      return false;
    },

    async setCell(itemId, columnId, value, noUndo) {
      const s = get();
      const next = value === undefined ? null : value;
      const prev = s.cellIndex.get(itemId, columnId);
      const old = prev === undefined ? null : prev;
      // Undo and redo act on the item's own board, whichever board is open when they run.
      const item = s.bundle ? itemMap(s.bundle.items).get(itemId) : undefined;
      const boardId = item?.board_id ?? s.boardId;
      if (!noUndo && JSON.stringify(old) !== JSON.stringify(next)) {
        const col = s.bundle?.columns.find((c) => c.id === columnId);
        get().pushUndo({
          label: `edit ${col ? col.title : 'cell'}`,
          undo: () => writeCell(boardId, itemId, columnId, old),
          redo: () => writeCell(boardId, itemId, columnId, next),
        });
      }
      try {
        await writeCell(boardId, itemId, columnId, next);
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    pushUndo(entry) {
      set({ undoStack: withUndo(get().undoStack, entry), redoStack: [] });
    },

    async undo() {
      const stack = get().undoStack;
      const entry = stack[stack.length - 1];
      if (!entry) return say('Nothing to undo');
      set({ undoStack: stack.slice(0, -1) });
      try {
        await entry.undo();
      } catch (e) {
        return failAndRefresh(e);
      }
      set({ redoStack: [...get().redoStack, entry] });
      say(`Undid ${entry.label}`);
    },

    async redo() {
      const stack = get().redoStack;
      const entry = stack[stack.length - 1];
      if (!entry) return say('Nothing to redo');
      set({ redoStack: stack.slice(0, -1) });
      try {
        await entry.redo();
      } catch (e) {
        return failAndRefresh(e);
      }
      set({ undoStack: withUndo(get().undoStack, entry) });
      say(`Redid ${entry.label}`);
    },

    // ---- items

    async addItem(groupId, name, parentId) {
      const s = get();
      const boardId = s.boardId;
      if (!boardId || !s.bundle) return null;
      let parent = parentId ?? null;
      if (parent) {
        const p = itemMap(s.bundle.items).get(parent);
        if (p?.parent_id) parent = p.parent_id; // sub-items have one level
      }
      let id: Id;
      try {
        id = String(await api.createItem(boardId, groupId, name, parent));
      } catch (e) {
        fail(e);
        return null;
      }
      for (const col of s.bundle.columns) {
        const d = col.settings?.['defaultLabelId'];
        if (d === undefined || d === null) continue;
        if (!labelIdsOf(col).some((l) => JSON.stringify(l) === JSON.stringify(d))) continue;
        try {
          await api.setCell(id, col.id, { id: d }, boardId);
        } catch {
          // the item stays without its default label
        }
      }
      await get().refresh();
      return id;
    },

    async renameItem(itemId, name, noUndo) {
      const bundle = get().bundle;
      const old = bundle ? itemMap(bundle.items).get(itemId)?.name : undefined;
      if (!noUndo && old !== undefined && old !== name) {
        get().pushUndo({
          label: 'rename',
          undo: () => writeName(itemId, old),
          redo: () => writeName(itemId, name),
        });
      }
      try {
        await writeName(itemId, name);
      } catch (e) {
        fail(e);
      }
    },

    async removeItem(itemId) {
      try {
        await api.deleteItem(itemId);
        await get().refresh();
        say('Moved to recycle bin');
      } catch (e) {
        fail(e);
      }
    },

    async moveItem(itemId, groupId) {
      patchItems((it) => (it.id === itemId ? { ...it, group_id: groupId } : it));
      try {
        await api.updateItem(itemId, { groupId });
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    async duplicateItem(itemId) {
      try {
        await api.duplicateItem(itemId);
        await get().refresh();
        say('Item duplicated');
      } catch (e) {
        fail(e);
      }
    },

    // ---- groups

    async addGroup(title) {
      const s = get();
      if (!s.boardId || !s.bundle) return null;
      const color = NEW_GROUP_COLOURS[s.bundle.groups.length % NEW_GROUP_COLOURS.length];
      try {
        const id = await api.createGroup(s.boardId, title, color);
        await get().refresh();
        return typeof id === 'string' ? id : null;
      } catch (e) {
        fail(e);
        return null;
      }
    },

    async renameGroup(groupId, title) {
      patchGroup(groupId, { title });
      try {
        await api.updateGroup(groupId, { title });
      } catch (e) {
        fail(e);
      }
    },

    async recolorGroup(groupId, color) {
      patchGroup(groupId, { color });
      try {
        await api.updateGroup(groupId, { color });
      } catch (e) {
        fail(e);
      }
    },

    async toggleGroup(groupId) {
      const g = get().bundle?.groups.find((x) => x.id === groupId);
      if (!g) return;
      const collapsed = (g.collapsed ? 0 : 1) as 0 | 1;
      patchGroup(groupId, { collapsed });
      try {
        await api.updateGroup(groupId, { collapsed });
      } catch {
        // the fold is only a view preference
      }
    },

    async removeGroup(groupId, confirmed) {
      const bundle = get().bundle;
      const g = bundle?.groups.find((x) => x.id === groupId);
      if (!confirmed) {
        const n =
          bundle?.items.filter((it) => it.group_id === groupId && !it.deleted_at).length ?? 0;
        const ok = await confirmDanger(
          `Delete “${g ? g.title : 'group'}”?`,
          n === 0
            ? 'This group is empty.'
            : `${plural(n, 'item')} will move to the recycle bin and can be restored.`,
          'Delete group',
        );
        if (!ok) return;
      }
      try {
        await api.deleteGroup(groupId);
        await get().refresh();
        say('Group deleted');
      } catch (e) {
        fail(e);
      }
    },

    // ---- ordering

    async reorderItem(itemId, groupId, beforeId) {
      const bundle = get().bundle;
      if (!bundle) return;
      const siblings = bundle.items
        .filter(
          (it) => it.group_id === groupId && !it.parent_id && !it.deleted_at && it.id !== itemId,
        )
        .sort((a, b) => a.pos - b.pos)
        .map((it) => it.id);
      const order = placeBefore(siblings, itemId, beforeId);
      const pos = new Map(order.map((id, i) => [id, i + 1]));
      patchItems((it) =>
        pos.has(it.id) ? { ...it, group_id: groupId, pos: pos.get(it.id)! } : it,
      );
      try {
        await api.reorderItems(order.map((id, i) => [id, groupId, i + 1]));
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    async reorderGroup(groupId, beforeId) {
      const bundle = get().bundle;
      if (!bundle || groupId === beforeId) return;
      const ids = [...bundle.groups].sort((a, b) => (a.pos ?? 0) - (b.pos ?? 0)).map((g) => g.id);
      const order = placeBefore(ids, groupId, beforeId);
      const pos = new Map(order.map((id, i) => [id, i + 1]));
      patchBundle((b) => ({
        ...b,
        groups: b.groups.map((g) => (pos.has(g.id) ? { ...g, pos: pos.get(g.id)! } : g)),
      }));
      try {
        for (const [i, id] of order.entries()) await api.updateGroup(id, { pos: i + 1 });
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    async reorderView(viewId, beforeId) {
      const s = get();
      if (!s.boardId || viewId === beforeId) return;
      const boardId = s.boardId;
      const ids = [...s.views].sort((a, b) => (a.pos ?? 0) - (b.pos ?? 0)).map((v) => v.id);
      const order = placeBefore(ids, viewId, beforeId);
      const byId = new Map(s.views.map((v) => [v.id, v]));
      const views = order.map((id, i) => ({ ...byId.get(id)!, pos: i + 1 }));
      set({ views });
      try {
        for (const v of views) await saveViewRecord(boardId, v);
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    async moveColumn(columnId, beforeId) {
      const bundle = get().bundle;
      if (!bundle || columnId === beforeId) return;
      const ids = [...bundle.columns].sort((a, b) => a.pos - b.pos).map((c) => c.id);
      const order = placeBefore(ids, columnId, beforeId);
      const pos = new Map(order.map((id, i) => [id, (i + 1) * 100]));
      patchBundle((b) => ({
        ...b,
        columns: b.columns.map((c) => ({ ...c, pos: pos.get(c.id) ?? c.pos })),
      }));
      try {
        await api.reorderColumns(order.map((id, i) => [id, (i + 1) * 100]));
        say('Column moved');
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    // ---- columns

    async addColumn(title, type, settings = {}) {
      const boardId = get().boardId;
      if (!boardId) return;
      try {
        await api.createColumn(boardId, title, type, settings);
        await get().refresh();
        say(`Added "${title}"`);
      } catch (e) {
        fail(e);
      }
    },

    async renameColumn(columnId, title) {
      patchColumn(columnId, { title });
      try {
        await api.updateColumn(columnId, { title });
      } catch (e) {
        fail(e);
      }
    },

    async setColumnSettings(columnId, settings) {
      patchColumn(columnId, { settings });
      try {
        await api.updateColumn(columnId, { settings });
      } catch (e) {
        fail(e);
      }
      void get().loadFormulas();
    },

    async setColumnWidth(columnId, width) {
      patchColumn(columnId, { width });
      try {
        await api.updateColumn(columnId, { width });
      } catch {
        // a width is kept locally until the next reload
      }
    },

    async setColumnHidden(columnId, hidden) {
      const flag = (hidden ? 1 : 0) as 0 | 1;
      patchColumn(columnId, { hidden: flag });
      try {
        await api.updateColumn(columnId, { hidden: flag });
      } catch (e) {
        fail(e);
      }
    },

    async removeColumn(columnId) {
      const col = get().bundle?.columns.find((c) => c.id === columnId);
      const ok = await confirmDanger(
        `Delete column “${col ? col.title : 'column'}”?`,
        'All values stored in this column will be permanently removed.',
        'Delete column',
      );
      if (!ok) return;
      try {
        await api.deleteColumn(columnId);
        await get().refresh();
        say('Column deleted');
      } catch (e) {
        fail(e);
      }
    },

    // ---- saved views

    loadViews() {
      const boardId = get().boardId;
      if (!boardId) return Promise.resolve();
      const startup = startupViewsLoad;
      startupViewsLoad = false;
      const run = viewsChain.then(() => runLoadViews(boardId, startup));
      viewsChain = run;
      return run;
    },

    setActiveView(viewId) {
      const v = get().views.find((x) => x.id === viewId);
      set(v ? { activeViewId: viewId, view: v.kind } : { activeViewId: viewId });
    },

    async addView(name, kind, config = {}) {
      const boardId = get().boardId;
      if (!boardId) return;
      let id: Id;
      try {
        id = String(await api.saveView(boardId, { name, kind, config }));
      } catch (e) {
        fail(e);
        return;
      }
      if (!get().views.some((v) => v.id === id)) {
        const views = get().views;
        set({
          views: [...views, { id, board_id: boardId, name, kind, config, pos: views.length }],
        });
      }
      await get().loadViews();
      const views = get().views;
      const target = views.find((v) => v.id === id) ?? views[views.length - 1];
      if (target) get().setActiveView(target.id);
      await get().refresh();
      say(`View “${name}” created`);
    },

    async renameView(viewId, name) {
      const boardId = get().boardId;
      const v = get().views.find((x) => x.id === viewId);
      if (!boardId || !v) return;
      const next = { ...v, name };
      set({ views: get().views.map((x) => (x.id === viewId ? next : x)) });
      try {
        await saveViewRecord(boardId, next);
      } catch (e) {
        fail(e);
      }
    },

    async removeView(viewId) {
      const views = get().views;
      const v = views.find((x) => x.id === viewId);
      if (!v) return;
      if (isMainTableView(v, views)) {
        say('The Main Table cannot be deleted — it is the project’s home view.');
        return;
      }
      const ok = await confirmDanger(
        `Delete view “${v.name}”?`,
        'Only the view is removed — your items and columns are untouched.',
        'Delete view',
      );
      if (!ok) return;
      try {
        await api.deleteView(viewId);
        await get().loadViews();
        say('View deleted');
      } catch (e) {
        fail(e);
      }
    },

    config() {
      return activeView()?.config ?? EMPTY_CONFIG;
    },

    async patchConfig(patch) {
      const s = get();
      if (!s.activeViewId && s.views.length > 0) set({ activeViewId: s.views[0].id });
      if (s.boardId && get().views.length === 0) {
        try {
          const id = String(
            await api.saveView(s.boardId, { name: 'Main Table', kind: 'table', config: {} }),
          );
          await get().loadViews();
          if (get().views.some((v) => v.id === id)) set({ activeViewId: id });
        } catch {
          // reported below as no view
        }
      }
      const boardId = get().boardId;
      const v = activeView();
      if (!boardId || !v) {
        say('Create a view first to save filters');
        return;
      }
      const next = { ...v, config: { ...v.config, ...patch } };
      set({ views: get().views.map((x) => (x.id === v.id ? next : x)) });
      try {
        await saveViewRecord(boardId, next);
      } catch (e) {
        fail(e);
      }
    },

    toggleHidden(columnId) {
      const hidden = get().config().hidden ?? [];
      return get().patchConfig({
        hidden: hidden.includes(columnId)
          ? hidden.filter((id) => id !== columnId)
          : [...hidden, columnId],
      });
    },

    cycleSort(columnId) {
      const sorts = get().config().sorts ?? [];
      const cur = sorts.find((x) => x.columnId === columnId);
      let next: ViewSort[];
      if (!cur) next = [{ columnId, dir: 'asc' }, ...sorts];
      else if (cur.dir === 'asc')
        next = sorts.map((x) => (x.columnId === columnId ? { columnId, dir: 'desc' } : x));
      else next = sorts.filter((x) => x.columnId !== columnId);
      return get().patchConfig({ sorts: next });
    },

    setFilters(filters) {
      return get().patchConfig({ filters });
    },

    clearView() {
      return get().patchConfig({ filters: [], sorts: [], hidden: [] });
    },

    async togglePinView(viewId) {
      const boardId = get().boardId;
      const v = get().views.find((x) => x.id === viewId);
      if (!boardId || !v) return;
      const pinned = !v.config.pinned;
      const next = { ...v, config: { ...v.config, pinned } };
      set({ views: get().views.map((x) => (x.id === viewId ? next : x)) });
      say(pinned ? 'View pinned' : 'View unpinned');
      try {
        await saveViewRecord(boardId, next);
      } catch (e) {
        fail(e);
      }
    },

    // ---- rows

    filteredItems() {
      return rows().all;
    },

    rowsFor(groupId) {
      return rows().byGroup.get(groupId) ?? EMPTY_ITEMS;
    },

    selectAllVisible() {
      const groups = get().bundle?.groups ?? [];
      const selected = new Set<Id>();
      for (const g of groups) for (const it of get().rowsFor(g.id)) selected.add(it.id);
      set({ selected });
    },

    // ---- milestones and update counts

    async toggleMilestone(itemId) {
      let col = firstTimeline(get().bundle);
      if (!col) {
        await get().addColumn('Timeline', 'timeline', {});
        col = firstTimeline(get().bundle);
      }
      if (!col) {
        say('Could not add a Timeline column');
        return;
      }
      const cur = get().cellIndex.get(itemId, col.id);
      const value = isObj(cur) ? cur : {};
      const milestone = !value['milestone'];
      await get().setCell(itemId, col.id, { ...value, milestone });
      say(milestone ? '◆ Marked as key milestone' : 'Removed from key milestones');
    },

    isMilestone(itemId) {
      const col = firstTimeline(get().bundle);
      if (!col) return false;
      const v = get().cellIndex.get(itemId, col.id);
      return isObj(v) && Boolean(v['milestone']);
    },

    async loadUpdateCounts() {
      const boardId = get().boardId;
      if (!boardId) return;
      let counts: Record<Id, number> | null = null;
      const request = is_signed_in() ? serverRequestFn : null;
      if (request) {
        try {
          const res = await request(
            'GET',
            `/api/boards/${encodeURIComponent(boardId)}/comment-counts`,
          );
          const raw = isObj(res) && isObj(res['counts']) ? res['counts'] : {};
          counts = {};
          for (const [id, entry] of Object.entries(raw)) {
            const total = isObj(entry) ? entry['total'] : undefined;
            if (typeof total === 'number') counts[id] = total;
          }
        } catch {
          counts = null;
        }
      }
      if (counts === null) {
        try {
          const res = await api.updateCounts(boardId);
          counts = isObj(res) ? (res as Record<Id, number>) : {};
        } catch {
          counts = {};
        }
      }
      if (get().boardId === boardId) set({ updateCounts: counts });
    },

    updateCount(itemId) {
      const n = get().updateCounts[itemId];
      return typeof n === 'number' ? n : 0;
    },

    // ---- bulk actions

    async bulkSetCell(columnId, value) {
      const s = get();
      const ids = selectedIds();
      if (ids.length === 0 || !s.boardId || !s.bundle) return;
      const boardId = s.boardId;
      const cells = s.bundle.cells.slice();
      const cellIndex = s.cellIndex.with(ids, columnId, value);
      const chosen = new Set(ids);
      const seen = new Set<Id>();
      cells.forEach((c, i) => {
        if (c.column_id === columnId && chosen.has(c.item_id)) {
          cells[i] = { ...c, value };
          seen.add(c.item_id);
        }
      });
      for (const id of ids) {
        if (!seen.has(id)) cells.push({ item_id: id, column_id: columnId, value });
      }
      set({ bundle: { ...s.bundle, cells }, cellIndex });
      try {
        await api.bulkSetCell(boardId, ids, columnId, value);
        say(`Updated ${plural(ids.length, 'item')}`);
        await get().refresh();
        if (s.bundle.columns.find((c) => c.id === columnId)?.type === 'timeline') {
          await get().recalc();
        }
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    async bulkMove(groupId) {
      const ids = selectedIds();
      if (ids.length === 0) return;
      const chosen = new Set(ids);
      patchItems((it) => (chosen.has(it.id) ? { ...it, group_id: groupId } : it));
      try {
        await api.bulkMoveItems(ids, groupId);
        say(`Moved ${plural(ids.length, 'item')}`);
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    async bulkDelete() {
      const ids = selectedIds();
      if (ids.length === 0) return;
      const n = ids.length;
      const ok = await confirmDanger(
        `Delete ${plural(n, 'item')}?`,
        'They move to the recycle bin and can be restored later.',
        'Delete',
      );
      if (!ok) return;
      try {
        await api.bulkDeleteItems(ids);
        set({ selected: new Set() });
        await get().refresh();
        say(`${plural(n, 'item')} moved to recycle bin`);
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    async bulkDuplicate() {
      const ids = selectedIds();
      if (ids.length === 0) return;
      try {
        for (const id of ids) await api.duplicateItem(id);
        await get().refresh();
        set({ selected: new Set(ids) });
        say(`Duplicated ${plural(ids.length, 'item')}`);
      } catch (e) {
        await failAndRefresh(e);
      }
    },

    // ---- schedule and dependencies

    async recalc() {
      const s = get();
      if (!s.boardId || !s.bundle) return;
      const col = firstTimeline(s.bundle);
      if (!col) {
        set({ schedule: null });
        return;
      }
      const boardId = s.boardId;
      try {
        const schedule = (await api.computeSchedule(boardId, col.id, false)) as Schedule | null;
        if (get().boardId === boardId) set({ schedule });
      } catch {
        // the schedule marks stay as they were
      }
    },

    async setDep(predId, succId, kind = 'FS', lag = 0) {
      if (predId === succId) {
        say('An item cannot depend on itself');
        return;
      }
      try {
        await api.setDependency(predId, succId, kind, lag);
        await get().refresh();
        await get().recalc();
        if (get().schedule?.cycles?.length) {
          say('Warning: this link creates a circular dependency');
        } else if (lag) {
          say(`Linked (${kind}, ${lag > 0 ? '+' : ''}${lag}d lag)`);
        } else {
          say(`Linked (${kind})`);
        }
      } catch (e) {
        fail(e);
      }
    },

    async removeDep(predId, succId) {
      try {
        await api.removeDependency(predId, succId);
        await get().refresh();
        await get().recalc();
        say('Dependency removed');
      } catch (e) {
        fail(e);
      }
    },

    async propagateDates() {
      const s = get();
      const col = firstTimeline(s.bundle);
      if (!s.boardId || !col) {
        say('Add a Timeline column first');
        return;
      }
      if (!s.bundle?.deps.length) {
        say('No dependencies to schedule from');
        return;
      }
      try {
        const res = (await api.computeSchedule(s.boardId, col.id, true)) as Schedule | null;
        set({ schedule: res });
        await get().refresh();
        await get().recalc();
        const cycles = res?.cycles?.length ?? 0;
        const moved = res?.written_back ?? 0;
        if (cycles > 0) say(`Circular dependency - ${cycles} item(s) skipped`);
        else if (moved === 0) say('Already up to date - no dates changed');
        else say(`Moved ${plural(moved, 'linked item')}`);
      } catch (e) {
        fail(e);
      }
    },

    async cascadeDates(itemId) {
      const s = get();
      const col = firstTimeline(s.bundle);
      if (!s.boardId || !col) return;
      if (!s.bundle?.deps.length) {
        await get().recalc();
        return;
      }
      const res = (await api.computeSchedule(s.boardId, col.id, true, itemId)) as Schedule | null;
      set({ schedule: res });
      const moved = res?.written_back ?? 0;
      if (moved > 0) {
        await get().refresh();
        await get().recalc();
        say(`Shifted ${plural(moved, 'dependent item')}`);
      }
      if (res?.cycles?.length) say('Warning: circular dependency - chain not fully shifted');
    },

    async saveAsTemplate(name, category, scope = 'structure') {
      const boardId = get().boardId;
      const trimmed = name.trim();
      if (trimmed === '') {
        say('Template needs a name');
        return;
      }
      if (!boardId) return;
      try {
        await api.saveAsTemplate(boardId, trimmed, category, scope);
        say(
          `Saved "${trimmed}"` +
            (scope === 'items' ? ' as a template, with items' : ' as a template (structure only)'),
        );
      } catch (e) {
        fail(e);
      }
    },

    // ---- mirror refresh

    scheduleMirrorRefresh(delay = 250) {
      if (mirrorRunning) return;
      clearTimeout(mirrorTimer);
      mirrorTimer = setTimeout(() => {
        mirrorTimer = undefined;
        const mirrors = get().bundle?.columns.filter((c) => c.type === 'mirror') ?? [];
        if (mirrors.length === 0 || mirrorRunning) return;
        mirrorRunning = true;
        void (async () => {
          try {
            const mod = await loadMirrorModule();
            if (!mod) return;
            for (const col of mirrors) {
              try {
                await mod.refreshMirrorValues(col.id);
              } catch {
                // a failing column is skipped
              }
            }
          } catch {
            // no mirror module: nothing to refresh
          } finally {
            mirrorRunning = false;
          }
        })();
      }, delay);
    },

    startMirrorPoll() {
      if (mirrorPoll !== undefined) return;
      if (typeof window !== 'undefined') window.addEventListener('focus', onWindowFocus);
      mirrorPoll = setInterval(() => {
        const s = get();
        const b = s.bundle;
        if (!b || !b.columns.some((c) => c.type === 'mirror')) return;
        const foreign = b.cells.some(
          (c) =>
            isObj(c.value) &&
            typeof c.value['colId'] === 'string' &&
            typeof c.value['boardId'] === 'string' &&
            c.value['boardId'] !== s.boardId,
        );
        if (foreign) get().scheduleMirrorRefresh(0);
      }, MIRROR_POLL_MS);
    },
  };
});
