// The board store's state and actions as the header, sidebar, drawer and board view use them.
// Each action runs the store's own when the store has it; the fallbacks below keep these
// screens working against a smaller store and call the command client directly.
import type { StoreApi, UseBoundStore } from 'zustand';
import { useBoard, type BoardState } from '../../board/board';
import {
  applyFilters,
  applySorts,
  isMainTableView,
  type ViewFilter,
  type ViewSort,
} from '../../board/cells';
import type { BoardBundle, Cell, Column, Id, Item } from '../../board/types';
import { confirm } from '../../shell/Dialog';
import { api, errorText } from '../../shell/ipc';

export interface ViewConfig {
  filters?: ViewFilter[];
  sorts?: ViewSort[];
  hidden?: Id[];
  pinned?: boolean;
  [key: string]: unknown;
}

export interface SavedView {
  id: Id;
  board_id: Id;
  name: string;
  kind: string;
  config: ViewConfig;
  pos: number;
}

interface Schedule {
  cycles?: unknown[];
  written_back?: number;
  [key: string]: unknown;
}

// The fields and actions of the full store; optional here, so a smaller store still types.
interface StoreExtras {
  views?: SavedView[];
  activeViewId?: Id | null;
  query?: string;
  cellIndex?: Map<string, unknown>;
  formulas?: Record<Id, Record<Id, unknown>>;
  updateCounts?: Record<Id, number>;
  schedule?: Schedule | null;

  refresh?(): Promise<void>;
  archiveProject?(boardId: Id): Promise<void>;
  gotoKindView?(kind: string, name?: string): Promise<void>;
  cell?(itemId: Id, columnId: Id): unknown;
  setCell?(itemId: Id, columnId: Id, value: unknown, noUndo?: boolean): Promise<void>;
  addItem?(groupId: Id, name: string, parentId?: Id | null): Promise<Id | null>;
  renameItem?(itemId: Id, name: string, noUndo?: boolean): Promise<void>;
  renameBoard?(name: string): Promise<void>;
  loadViews?(): Promise<void>;
  setActiveView?(id: Id): void;
  addView?(name: string, kind: string, config?: ViewConfig): Promise<void>;
  renameView?(id: Id, name: string): Promise<void>;
  removeView?(id: Id): Promise<void>;
  reorderView?(id: Id, beforeId: Id | null): Promise<void>;
  togglePinView?(id: Id): Promise<void>;
  config?(): ViewConfig;
  patchConfig?(patch: ViewConfig): Promise<void>;
  toggleHidden?(columnId: Id): Promise<void>;
  cycleSort?(columnId: Id): Promise<void>;
  setFilters?(filters: ViewFilter[]): Promise<void>;
  clearView?(): Promise<void>;
  rowsFor?(groupId: Id): Item[];
  visibleColumns?(): Column[];
  loadUpdateCounts?(): Promise<void>;
  setDep?(predId: Id, succId: Id, kind?: string, lag?: number): Promise<void>;
  removeDep?(predId: Id, succId: Id): Promise<void>;
  propagateDates?(): Promise<void>;
  saveAsTemplate?(name: string, category?: string | null, scope?: string): Promise<void>;
}

export type FullState = BoardState & StoreExtras;

// Stable empties for selectors: a fresh [] or {} per call would redraw for ever.
export const EMPTY: never[] = [];
export const NO_CONFIG: ViewConfig = Object.freeze({});

export const useStore = useBoard as unknown as UseBoundStore<StoreApi<FullState>>;

const st = () => useStore.getState();
const put = (patch: Partial<FullState>) => useStore.setState(patch);
const say = (text: string) => st().say(text);

// The store's own action when it has one.
function own<K extends keyof FullState>(key: K): FullState[K] | undefined {
  const s = st() as unknown as Record<string, unknown>;
  return typeof s[key as string] === 'function' ? (st()[key] as FullState[K]) : undefined;
}

export function hasOwnAction(key: keyof FullState): boolean {
  return own(key) !== undefined;
}

// ---- cells

const cellKey = (itemId: Id, columnId: Id) => `${itemId}\u0000${columnId}`;
const indexCache = new WeakMap<Cell[], Map<string, unknown>>();

function cellIndexOf(bundle: BoardBundle | null): Map<string, unknown> {
  if (!bundle) return new Map();
  let idx = indexCache.get(bundle.cells);
  if (!idx) {
    idx = new Map(bundle.cells.map((c) => [cellKey(c.item_id, c.column_id), c.value]));
    indexCache.set(bundle.cells, idx);
  }
  return idx;
}

export function cellOf(itemId: Id, columnId: Id): unknown {
  const f = own('cell');
  if (f) return f(itemId, columnId);
  const s = st();
  const formula = s.formulas?.[itemId];
  if (formula && columnId in formula) return formula[columnId];
  const idx = s.cellIndex ?? cellIndexOf(s.bundle);
  return idx.get(cellKey(itemId, columnId)) ?? null;
}

function patchCell(itemId: Id, columnId: Id, value: unknown): void {
  const b = st().bundle;
  if (!b) return;
  let found = false;
  const cells = b.cells.map((c) => {
    if (c.item_id === itemId && c.column_id === columnId) {
      found = true;
      return { ...c, value };
    }
    return c;
  });
  if (!found) cells.push({ item_id: itemId, column_id: columnId, value });
  const patch: Partial<FullState> = { bundle: { ...b, cells } };
  const idx = st().cellIndex;
  if (idx) {
    const next = new Map(idx);
    next.set(cellKey(itemId, columnId), value);
    patch.cellIndex = next;
  }
  put(patch);
}

export async function refresh(): Promise<void> {
  const f = own('refresh');
  if (f) return f();
  const id = st().boardId;
  if (!id) return;
  try {
    const bundle = (await api.getBoard(id)) as BoardBundle;
    if (st().boardId === id) put({ bundle });
  } catch {
    // the old bundle stays
  }
}

export async function setCell(itemId: Id, columnId: Id, value: unknown): Promise<void> {
  const f = own('setCell');
  if (f) return f(itemId, columnId, value);
  patchCell(itemId, columnId, value);
  try {
    const run = (await api.setCell(itemId, columnId, value, st().boardId)) as {
      fired?: unknown[];
      notifications?: string[];
    } | null;
    if (run?.notifications?.length) say(String(run.notifications[0]));
    if (run?.fired?.length) await refresh();
  } catch (e) {
    say(errorText(e));
    await refresh();
  }
}

export async function addItem(
  groupId: Id,
  name: string,
  parentId: Id | null = null,
): Promise<Id | null> {
  const f = own('addItem');
  if (f) return f(groupId, name, parentId);
  const s = st();
  if (!s.boardId || !s.bundle) return null;
  // Sub-items have one level: under a sub-item, the new one joins its parent.
  const parent = parentId ? s.bundle.items.find((i) => i.id === parentId) : undefined;
  const realParent = parent?.parent_id ?? parentId;
  let id: Id;
  try {
    id = (await api.createItem(s.boardId, groupId, name, realParent)) as Id;
  } catch (e) {
    say(errorText(e));
    return null;
  }
  for (const col of s.bundle.columns) {
    const def = col.settings?.['defaultLabelId'];
    const labels = col.settings?.['labels'];
    if (def === undefined || def === null || !Array.isArray(labels)) continue;
    if (!labels.some((l) => JSON.stringify((l as { id: unknown }).id) === JSON.stringify(def))) {
      continue;
    }
    await api.setCell(id, col.id, { id: def }, s.boardId).catch(() => {});
  }
  await refresh();
  return id;
}

export async function renameItem(itemId: Id, name: string): Promise<void> {
  const f = own('renameItem');
  if (f) return f(itemId, name);
  const b = st().bundle;
  if (b)
    put({ bundle: { ...b, items: b.items.map((i) => (i.id === itemId ? { ...i, name } : i)) } });
  try {
    await api.updateItem(itemId, { name });
  } catch (e) {
    say(errorText(e));
    await refresh();
  }
}

// Renames the open board.
export async function renameOpenBoard(name: string): Promise<void> {
  const f = own('renameBoard');
  if (f) return f(name);
  const s = st();
  if (!s.boardId || !s.bundle) return;
  put({ bundle: { ...s.bundle, board: { ...s.bundle.board, name } } });
  try {
    await api.renameBoard(s.boardId, name);
  } catch (e) {
    say(errorText(e));
  }
  await st().refreshBoards();
}

export async function archiveProject(boardId: Id): Promise<void> {
  const f = own('archiveProject');
  if (f) return f(boardId);
  const name = st().boards.find((b) => b.id === boardId)?.name ?? 'Project';
  try {
    await api.archiveBoard(boardId);
    await st().refreshBoards();
    if (st().boardId === boardId) {
      const next = st().boards[0];
      if (next) await st().loadBoard(next.id);
      else put({ boardId: null, bundle: null, openItem: null });
    }
    say(`${name} archived`);
  } catch (e) {
    say(`Could not archive: ${errorText(e)}`);
  }
}

export async function saveAsTemplate(name: string, scope: string): Promise<void> {
  const f = own('saveAsTemplate');
  if (f) return f(name, null, scope);
  const trimmed = name.trim();
  if (!trimmed) return say('Template needs a name');
  const id = st().boardId;
  if (!id) return;
  try {
    await api.saveAsTemplate(id, trimmed, undefined, scope || 'structure');
    say(
      `Saved "${trimmed}"` +
        (scope === 'items' ? ' as a template, with items' : ' as a template (structure only)'),
    );
  } catch (e) {
    say(errorText(e));
  }
}

// ---- rows

function matchesQuery(item: Item): boolean {
  const q = (st().query ?? '').trim().toLowerCase();
  if (!q) return true;
  if (item.name.toLowerCase().includes(q)) return true;
  const b = st().bundle;
  if (!b) return false;
  return b.cells.some((c) => {
    if (c.item_id !== item.id) return false;
    const v = c.value;
    const t = typeof v === 'string' ? v : typeof v === 'object' ? JSON.stringify(v) : String(v);
    return t.toLowerCase().includes(q);
  });
}

export function rowsFor(groupId: Id): Item[] {
  const f = own('rowsFor');
  if (f) return f(groupId);
  const b = st().bundle;
  if (!b) return [];
  const cfg = viewConfig();
  const items = b.items.filter(
    (i) => !i.deleted_at && !i.parent_id && i.group_id === groupId && matchesQuery(i),
  );
  const filtered = applyFilters(items, cfg.filters, b.columns, cellOf, b.people);
  return applySorts(filtered, cfg.sorts, b.columns, cellOf, b.people);
}

// ---- saved views

const DEFAULT_VIEWS: [string, string][] = [
  ['Table', 'table'],
  ['Board', 'kanban'],
  ['Timeline', 'timeline'],
  ['Workload', 'workload'],
  ['Calendar', 'calendar'],
  ['RAID log', 'raid'],
  ['Baselines', 'baselines'],
  ['Dashboard', 'dashboard'],
];

const KEEP_VIEW_KEYS = new Set([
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

function parseConfig(c: unknown): ViewConfig {
  let v = c;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      v = null;
    }
  }
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as ViewConfig) : {};
}

export const viewsOf = (s: FullState): SavedView[] => s.views ?? [];

export function activeView(s: FullState = st()): SavedView | null {
  const views = viewsOf(s);
  return views.find((v) => v.id === s.activeViewId) ?? null;
}

export function viewConfig(): ViewConfig {
  const f = own('config');
  if (f) return f();
  return activeView()?.config ?? {};
}

// `startUp` keeps the main area where it is (the application opens on Home).
export async function loadViews(startUp = false): Promise<void> {
  const f = own('loadViews');
  if (f) return f();
  const boardId = st().boardId;
  if (!boardId) return;
  try {
    let raw = (await api.listViews(boardId)) as SavedView[];
    if (raw.length === 0) {
      for (const [name, kind] of DEFAULT_VIEWS) {
        await api.saveView(boardId, { name, kind, config: {} }).catch(() => {});
      }
      raw = (await api.listViews(boardId)) as SavedView[];
    }
    const views: SavedView[] = [];
    for (const r of raw) {
      const v = { ...r, config: parseConfig(r.config) };
      if (v.kind === 'map') {
        v.kind = 'table';
        await api
          .saveView(boardId, {
            id: v.id,
            name: v.name,
            kind: 'table',
            config: v.config,
            pos: v.pos,
          })
          .catch(() => {});
      }
      views.push(v);
    }
    if (st().boardId !== boardId) return;
    const keep = views.find((v) => v.id === st().activeViewId);
    const active = keep ?? views[0] ?? null;
    put({ views, activeViewId: active?.id ?? null });
    if (active && !startUp && !KEEP_VIEW_KEYS.has(st().view)) put({ view: active.kind });
  } catch (e) {
    console.warn('loadViews failed', e);
  }
}

export function setActiveView(id: Id): void {
  const f = own('setActiveView');
  if (f) return f(id);
  const v = viewsOf(st()).find((x) => x.id === id);
  if (v) put({ activeViewId: id, view: v.kind });
}

function saveViewArgs(v: SavedView) {
  return { id: v.id, name: v.name, kind: v.kind, config: v.config, pos: v.pos };
}

export async function addView(name: string, kind: string, config: ViewConfig = {}): Promise<void> {
  const f = own('addView');
  if (f) return f(name, kind, config);
  const boardId = st().boardId;
  if (!boardId) return;
  try {
    const id = (await api.saveView(boardId, { name, kind, config })) as Id;
    const views = viewsOf(st());
    if (!views.some((v) => v.id === id)) {
      put({ views: [...views, { id, board_id: boardId, name, kind, config, pos: views.length }] });
    }
    await loadViews();
    const made = viewsOf(st()).find((v) => v.id === id) ?? viewsOf(st()).at(-1);
    if (made) setActiveView(made.id);
    await refresh();
    say(`View “${name}” created`);
  } catch (e) {
    say(errorText(e));
  }
}

async function saveView(v: SavedView): Promise<void> {
  const boardId = st().boardId;
  if (!boardId) return;
  await api.saveView(boardId, saveViewArgs(v));
}

export async function renameView(id: Id, name: string): Promise<void> {
  const f = own('renameView');
  if (f) return f(id, name);
  const v = viewsOf(st()).find((x) => x.id === id);
  if (!v) return;
  const next = { ...v, name };
  put({ views: viewsOf(st()).map((x) => (x.id === id ? next : x)) });
  try {
    await saveView(next);
  } catch (e) {
    say(errorText(e));
  }
}

export async function removeView(id: Id): Promise<void> {
  const f = own('removeView');
  if (f) return f(id);
  const views = viewsOf(st());
  const v = views.find((x) => x.id === id);
  if (!v) return;
  if (isMainTableView(v, views)) {
    return say('The Main Table cannot be deleted — it is the project’s home view.');
  }
  const ok = await confirm(`Delete view “${v.name}”?`, {
    body: 'Only the view is removed — your items and columns are untouched.',
    confirmText: 'Delete view',
    danger: true,
  });
  if (!ok) return;
  try {
    await api.deleteView(id);
    await loadViews();
    say('View deleted');
  } catch (e) {
    say(errorText(e));
  }
}

export async function reorderView(id: Id, beforeId: Id | null): Promise<void> {
  const f = own('reorderView');
  if (f) return f(id, beforeId);
  const views = viewsOf(st())
    .slice()
    .sort((a, b) => (a.pos ?? 0) - (b.pos ?? 0));
  const moved = views.find((v) => v.id === id);
  if (!moved || id === beforeId) return;
  const rest = views.filter((v) => v.id !== id);
  const at = beforeId ? rest.findIndex((v) => v.id === beforeId) : -1;
  rest.splice(at < 0 ? rest.length : at, 0, moved);
  const next = rest.map((v, i) => ({ ...v, pos: i + 1 }));
  put({ views: next });
  try {
    for (const v of next) await saveView(v);
  } catch (e) {
    say(errorText(e));
    await loadViews();
  }
}

export async function togglePinView(id: Id): Promise<void> {
  const f = own('togglePinView');
  if (f) return f(id);
  const v = viewsOf(st()).find((x) => x.id === id);
  if (!v) return;
  const pinned = !v.config.pinned;
  const next = { ...v, config: { ...v.config, pinned } };
  put({ views: viewsOf(st()).map((x) => (x.id === id ? next : x)) });
  say(pinned ? 'View pinned' : 'View unpinned');
  try {
    await saveView(next);
  } catch (e) {
    say(errorText(e));
  }
}

export async function patchConfig(patch: ViewConfig): Promise<void> {
  const f = own('patchConfig');
  if (f) return f(patch);
  const s = st();
  if (!s.boardId) return say('Create a view first to save filters');
  if (!activeView() && viewsOf(s).length > 0) put({ activeViewId: viewsOf(s)[0].id });
  if (viewsOf(st()).length === 0) {
    try {
      await api.saveView(s.boardId, { name: 'Main Table', kind: 'table', config: {} });
      await loadViews();
      put({ activeViewId: viewsOf(st())[0]?.id ?? null });
    } catch {
      // still no view: said below
    }
  }
  const v = activeView();
  if (!v) return say('Create a view first to save filters');
  const next = { ...v, config: { ...v.config, ...patch } };
  put({ views: viewsOf(st()).map((x) => (x.id === v.id ? next : x)) });
  try {
    await saveView(next);
  } catch (e) {
    say(errorText(e));
  }
}

export async function toggleHidden(columnId: Id): Promise<void> {
  const f = own('toggleHidden');
  if (f) return f(columnId);
  const hidden = viewConfig().hidden ?? [];
  await patchConfig({
    hidden: hidden.includes(columnId)
      ? hidden.filter((h) => h !== columnId)
      : [...hidden, columnId],
  });
}

export function nextSorts(sorts: ViewSort[], columnId: Id): ViewSort[] {
  const cur = sorts.find((s) => s.columnId === columnId);
  if (!cur) return [{ columnId, dir: 'asc' }, ...sorts];
  if (cur.dir === 'asc') {
    return sorts.map((s) => (s.columnId === columnId ? { columnId, dir: 'desc' } : s));
  }
  return sorts.filter((s) => s.columnId !== columnId);
}

export async function cycleSort(columnId: Id): Promise<void> {
  const f = own('cycleSort');
  if (f) return f(columnId);
  await patchConfig({ sorts: nextSorts(viewConfig().sorts ?? [], columnId) });
}

export async function setFilters(filters: ViewFilter[]): Promise<void> {
  const f = own('setFilters');
  if (f) return f(filters);
  await patchConfig({ filters });
}

export async function clearView(): Promise<void> {
  const f = own('clearView');
  if (f) return f();
  await patchConfig({ filters: [], sorts: [], hidden: [] });
}

export async function gotoKindView(kind: string, name?: string): Promise<void> {
  const f = own('gotoKindView');
  if (f) return f(kind, name);
  const v = viewsOf(st()).find((x) => x.kind === kind);
  if (v) return setActiveView(v.id);
  await addView(name ?? kind.charAt(0).toUpperCase() + kind.slice(1), kind);
}

// ---- update counts, dependencies

export async function loadUpdateCounts(): Promise<void> {
  const f = own('loadUpdateCounts');
  if (f) return f();
  const id = st().boardId;
  if (!id) return;
  try {
    const counts = (await api.updateCounts(id)) as Record<Id, number> | null;
    put({ updateCounts: counts ?? {} });
  } catch {
    put({ updateCounts: {} });
  }
}

function timelineColumn(): Column | undefined {
  return st().bundle?.columns.find((c) => c.type === 'timeline');
}

async function recalc(): Promise<void> {
  const s = st();
  const tl = timelineColumn();
  if (!s.boardId) return;
  if (!tl) return put({ schedule: null });
  try {
    put({ schedule: (await api.computeSchedule(s.boardId, tl.id, false)) as Schedule });
  } catch {
    // schedule keeps its old answer
  }
}

export function linkedText(kind: string, lag: number): string {
  if (!lag) return `Linked (${kind})`;
  return `Linked (${kind}, ${lag > 0 ? '+' : ''}${lag}d lag)`;
}

export async function setDep(predId: Id, succId: Id, kind = 'FS', lag = 0): Promise<void> {
  const f = own('setDep');
  if (f) return f(predId, succId, kind, lag);
  if (predId === succId) return say('An item cannot depend on itself');
  try {
    await api.setDependency(predId, succId, kind, lag);
    await refresh();
    await recalc();
    const cycles = st().schedule?.cycles;
    say(
      cycles && cycles.length > 0
        ? 'Warning: this link creates a circular dependency'
        : linkedText(kind, lag),
    );
  } catch (e) {
    say(errorText(e));
  }
}

export async function removeDep(predId: Id, succId: Id): Promise<void> {
  const f = own('removeDep');
  if (f) return f(predId, succId);
  try {
    await api.removeDependency(predId, succId);
    await refresh();
    await recalc();
    say('Dependency removed');
  } catch (e) {
    say(errorText(e));
  }
}

export async function propagateDates(): Promise<void> {
  const f = own('propagateDates');
  if (f) return f();
  const s = st();
  const tl = timelineColumn();
  if (!s.boardId) return;
  if (!tl) return say('Add a Timeline column first');
  if (!s.bundle?.deps.length) return say('No dependencies to schedule from');
  try {
    const sched = (await api.computeSchedule(s.boardId, tl.id, true)) as Schedule;
    put({ schedule: sched });
    await refresh();
    await recalc();
    const n = sched?.written_back ?? 0;
    if (sched?.cycles?.length) say(`Circular dependency - ${sched.cycles.length} item(s) skipped`);
    else if (n === 0) say('Already up to date - no dates changed');
    else say(`Moved ${n} linked item${n === 1 ? '' : 's'}`);
  } catch (e) {
    say(errorText(e));
  }
}

// What the smaller store does not do when a board opens: its views and update counts.
export function startBoardFollowers(): () => void {
  let last: Id | null = null;
  let first = true;
  const run = (s: FullState) => {
    if (s.boardId === last) return;
    last = s.boardId;
    if (!s.boardId) {
      if (!hasOwnAction('loadViews')) put({ views: [], activeViewId: null });
      return;
    }
    const startUp = first;
    first = false;
    if (!hasOwnAction('loadViews')) {
      put({ views: [], activeViewId: null });
      void loadViews(startUp);
    }
    if (!hasOwnAction('loadUpdateCounts')) void loadUpdateCounts();
  };
  run(st());
  return useStore.subscribe(run);
}
