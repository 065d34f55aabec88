// Saved views of the open board: loading (with the default set), the active view, its config
// with filters, sorts and hidden columns, and the order and pins of the tabs.
import { api } from '../../ipc/ipc';
import { copy_answer_count } from '../../team-server/serverTransport';
import { isMainTableView, type ViewSort } from '../cells';
import type { Id } from '../types';
import type { StoreKit } from './kit';
import {
  DEFAULT_VIEWS,
  parseViewConfig,
  placeBefore,
  type BoardState,
  type Obj,
  type View,
  type ViewConfig,
} from './state';

const EMPTY_CONFIG: ViewConfig = Object.freeze({}) as ViewConfig;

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

// The next loadViews is the start-up one (keeps the main area on Home).
let startupViewsLoad = false;
// loadViews runs one at a time per page, so two overlapping loads never both seed defaults.
let viewsChain: Promise<void> = Promise.resolve();

export function markStartupViewsLoad(): void {
  startupViewsLoad = true;
}

export function resetViewLoads(): void {
  startupViewsLoad = false;
  viewsChain = Promise.resolve();
}

/** Whether the next views load is the start-up one. */
export function startupViewsPending(): boolean {
  return startupViewsLoad;
}

const saveViewRecord = (boardId: Id, v: View) =>
  api.saveView(boardId, { id: v.id, name: v.name, kind: v.kind, config: v.config, pos: v.pos });

// The board's views, with the default set seeded when it has none; null when they cannot be read.
async function readViews(boardId: Id): Promise<View[] | null> {
  try {
    const copies = copy_answer_count();
    let list = (await api.listViews(boardId)) as Obj[] | null;
    // An empty list from the offline copy only says the views were never saved on this
    // computer: seeding would queue copies of views the server already has.
    const fromCopy = copy_answer_count() !== copies;
    if ((!Array.isArray(list) || list.length === 0) && !fromCopy) {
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
    return views;
  } catch (e) {
    console.warn('loadViews failed', e);
    return null;
  }
}

/** A board's views read in turn with every other views load of the page. */
export function fetchViews(boardId: Id): Promise<View[] | null> {
  const run = viewsChain.then(() => readViews(boardId));
  viewsChain = run.then(() => {});
  return run;
}

/**
 * The store fields for a board's views as read: the active view kept while it exists, else the
 * first; the main area turns to it, except when its page is kept (the start-up load, a page
 * picked while the views were read) and on the pages that keep it.
 */
export function viewsPatch(
  views: View[],
  activeViewId: Id | null,
  view: string,
  keepPage: boolean,
): Pick<BoardState, 'views' | 'activeViewId'> & { view?: string } {
  const active = views.find((v) => v.id === activeViewId) ?? views[0] ?? null;
  const patch: Pick<BoardState, 'views' | 'activeViewId'> & { view?: string } = {
    views,
    activeViewId: active?.id ?? null,
  };
  if (!keepPage && active && !KEYS_KEPT_ON_VIEWS_LOAD.has(view)) patch.view = active.kind;
  return patch;
}

type Fields = 'views' | 'activeViewId';
type Actions =
  | 'loadViews'
  | 'setActiveView'
  | 'addView'
  | 'renameView'
  | 'removeView'
  | 'config'
  | 'patchConfig'
  | 'toggleHidden'
  | 'cycleSort'
  | 'setFilters'
  | 'clearView'
  | 'togglePinView'
  | 'reorderView';

export function viewActions(k: StoreKit): Pick<BoardState, Fields | Actions> {
  const { set, get, say, fail } = k;

  const activeView = (): View | undefined => {
    const s = get();
    return s.views.find((v) => v.id === s.activeViewId);
  };

  // A page picked while the views were read stays: the load does not take it back.
  const runLoadViews = async (boardId: Id, startup: boolean, viewAsked: string) => {
    const views = await readViews(boardId);
    if (views === null || get().boardId !== boardId) return;
    const s = get();
    set(viewsPatch(views, s.activeViewId, s.view, startup || s.view !== viewAsked));
  };

  return {
    views: [],
    activeViewId: null,

    loadViews(viewAsked = get().view) {
      const boardId = get().boardId;
      if (!boardId) return Promise.resolve();
      const startup = startupViewsLoad;
      startupViewsLoad = false;
      const run = viewsChain.then(() => runLoadViews(boardId, startup, viewAsked));
      viewsChain = run;
      return run;
    },

    setActiveView(viewId) {
      const v = get().views.find((x) => x.id === viewId);
      set(v ? { activeViewId: viewId, view: v.kind } : { activeViewId: viewId });
    },

    async addView(name, kind, config = {}) {
      const boardId = get().boardId;
      if (!boardId || k.tooLong(name)) return;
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
      if (!boardId || !v || k.tooLong(name)) return;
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
      const ok = await k.confirmDanger(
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
        await k.failAndRefresh(e);
      }
    },
  };
}
