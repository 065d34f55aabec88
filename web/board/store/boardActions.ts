// The boards list, opening and reloading a board, formulas, and the store's simple settings.
import { api, errorText } from '../../ipc/ipc';
import { CellIndex } from '../cellIndex';
import { getDateFormat, type DateFormat } from '../cells';
import type { AutomationRunResult, Board, BoardBundle, Id } from '../types';
import type { StoreKit } from './kit';
import {
  knownTheme,
  TOAST_MS,
  isObj,
  plural,
  readKey,
  writeKey,
  type BoardState,
  type FormulaResults,
  type View,
} from './state';
import { afterPaint } from './afterPaint';
import { fetchViews, markStartupViewsLoad, startupViewsPending, viewsPatch } from './viewActions';
import { placeRestored, readPlace } from './place';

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

let toastTimer: ReturnType<typeof setTimeout> | undefined;

export function resetToastTimer(): void {
  clearTimeout(toastTimer);
  toastTimer = undefined;
}

function splitBoards(list: unknown): { boards: Board[]; archivedBoards: Board[] } {
  const all = Array.isArray(list) ? (list as Board[]) : [];
  return {
    boards: all.filter((b) => !b.archived),
    archivedBoards: all.filter((b) => b.archived),
  };
}

/** Rows asked for first: a tall window's rows, with some to spare. */
export const FIRST_ROWS = 50;

/** Whether the board, once its views are in, opens on a table that shows its rows in their
 *  own order: no filter or sort, and no search. Only then do its first rows stand for it. */
function opensOnPlainTable(views: View[] | null, s: BoardState, pickedBefore: Id | null): boolean {
  if (!views || s.query !== '') return false;
  const patch = viewsPatch(views, pickedView(views, s, pickedBefore), s.view, false);
  const view = patch.view ?? s.view;
  const active = views.find((v) => v.id === patch.activeViewId);
  if (view !== 'table' || !active) return false;
  const { filters, sorts } = active.config;
  return (
    !(Array.isArray(filters) && filters.length > 0) && !(Array.isArray(sorts) && sorts.length > 0)
  );
}

/** A tab clicked while another project was read is honoured: the same view, or the new
 *  board's first view of the kind that was picked. */
function pickedView(views: View[], s: BoardState, pickedBefore: Id | null): Id | null {
  if (s.activeViewId === pickedBefore) return null;
  return (
    (views.find((v) => v.id === s.activeViewId) ?? views.find((v) => v.kind === s.view))?.id ?? null
  );
}

/** Puts the whole board in place of its first rows. An edit made meanwhile changed the shown
 *  bundle, and the whole one may have been read before the edit landed: it is read again. */
async function swapInWhole(
  k: StoreKit,
  boardId: Id,
  shown: BoardBundle,
  whole: Promise<BoardBundle>,
): Promise<void> {
  let next = await whole;
  for (;;) {
    const s = k.get();
    if (s.boardId !== boardId) return;
    if (s.bundle === shown) break;
    // Edited meanwhile: read again, until a read comes back with no edit made while it ran.
    shown = s.bundle!;
    next = (await api.getBoard(boardId)) as BoardBundle;
  }
  const openItem = k.get().openItem;
  k.setBundle(next);
  if (openItem && !next.items.some((i) => i.id === openItem)) k.set({ openItem: null });
}

/** The figures around a board's rows, and its timed work, once the board is whole. */
function fillAround(k: StoreKit, boardId: Id): void {
  const { get, say } = k;
  if (get().boardId !== boardId) return;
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
}

type Fields =
  | 'boards'
  | 'archivedBoards'
  | 'boardId'
  | 'bundle'
  | 'view'
  | 'theme'
  | 'dateFormat'
  | 'loading'
  | 'query'
  | 'selected'
  | 'openItem'
  | 'toast'
  | 'cellIndex'
  | 'formulas'
  | 'updateCounts';

type Actions =
  | 'init'
  | 'refreshBoards'
  | 'archiveProject'
  | 'restoreProject'
  | 'loadBoard'
  | 'refresh'
  | 'reload'
  | 'loadFormulas'
  | 'renameBoard'
  | 'setView'
  | 'gotoKindView'
  | 'setTheme'
  | 'setDateFormat'
  | 'setQuery'
  | 'setOpenItem'
  | 'toggleSelect'
  | 'clearSelection'
  | 'say'
  | 'saveAsTemplate';

export function boardActions(k: StoreKit): Pick<BoardState, Fields | Actions> {
  const { set, get, say, fail } = k;
  return {
    boards: [],
    archivedBoards: [],
    boardId: null,
    bundle: null,
    view: 'home',
    theme: knownTheme(readKey('velora.theme')),
    dateFormat: getDateFormat(),
    loading: true,
    query: '',
    selected: new Set(),
    openItem: null,
    toast: null,
    cellIndex: CellIndex.empty,
    formulas: {},
    updateCounts: {},

    async init() {
      // Read again: the earlier product's keys are copied after this module loaded.
      const theme = knownTheme(readKey('velora.theme') || get().theme);
      set({ theme });
      document.documentElement.setAttribute('data-theme', theme);
      // A reload comes back to the page this window was on; a new window starts on Home.
      // Home shows no project: from there the last board opened anywhere loads, as at a start.
      const kept = readPlace();
      const place = kept && kept.view !== 'home' ? kept : null;
      // A page the person picked while the boards were read stays: the start does not take it
      // back (a page left and opened again would lose what it was asked to show).
      const startView = get().view;
      const untouched = () => get().view === startView;
      try {
        const lastId = place?.boardId ?? readKey('velora.lastBoardId');
        const early = lastId ? api.getBoard(lastId).catch(() => null) : Promise.resolve(null);
        const split = splitBoards(await api.listBoards());
        set(split);
        if (split.boards.length === 0) {
          set({ loading: false });
          if (place && untouched()) get().setView(place.view);
          return;
        }
        const chosen = split.boards.find((b) => b.id === lastId)?.id ?? split.boards[0].id;
        const bundle = chosen === lastId ? ((await early) as BoardBundle | null) : null;
        markStartupViewsLoad();
        await get().loadBoard(chosen, bundle);
        if (untouched() && place && (place.boardId ?? chosen) === chosen) {
          // The board's views arrive after this; the one open before the reload is kept.
          if (place.activeViewId) set({ activeViewId: place.activeViewId });
          get().setView(place.view);
        } else if (untouched()) {
          set({ view: 'home' });
        }
      } catch (e) {
        set({ loading: false });
        say(`Could not load boards: ${errorText(e)}`);
      } finally {
        placeRestored();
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

    async loadBoard(boardId, given, leave = false) {
      set({ loading: true });
      const pickedBefore = get().activeViewId;
      // The page this load may turn to the board's view; one picked while it reads stays.
      let asked = get().view;
      // Another board's views are read beside its bundle, so that its first frame is already
      // the view it opens on. The start-up load stays on Home and reads them afterwards.
      const viewsRead =
        get().boardId !== boardId && !startupViewsPending() ? fetchViews(boardId) : null;
      // A board that opens on its plain table is drawn from its first rows. The whole board is
      // asked for after them, so the backend answers them first: once they are painted, so that
      // its arrival does not hold up that frame, or at once when they are not drawn.
      const firstRead =
        !given && viewsRead && get().query === ''
          ? (api.getBoardFirstRows(boardId, FIRST_ROWS) as Promise<BoardBundle | null>).catch(
              () => null,
            )
          : null;
      let wholeRead: Promise<BoardBundle> | null = null;
      const readWhole = () =>
        (wholeRead ??= firstRead!.then((first) =>
          first && first.rest !== true ? first : (api.getBoard(boardId) as Promise<BoardBundle>),
        ));
      let bundle: BoardBundle;
      let views: View[] | null = null;
      try {
        if (firstRead) {
          views = await viewsRead;
          const now = leave ? { ...get(), view: 'table' } : get();
          const first = opensOnPlainTable(views, now, pickedBefore) ? await firstRead : null;
          bundle = first ?? (await readWhole());
        } else {
          bundle = (await given) ?? ((await api.getBoard(boardId)) as BoardBundle);
        }
      } catch (e) {
        set({ loading: false });
        // A caller that handed over its own read, or leaves its page, reports its failure.
        if (given instanceof Promise || leave) throw e;
        say(`Failed to open board: ${errorText(e)}`);
        return;
      }
      if (leave) {
        get().setView('table');
        asked = 'table';
      }
      if (!firstRead) views = viewsRead ? await viewsRead : null;
      const other = get().boardId !== boardId;
      const s = get();
      const picked = other && views ? pickedView(views, s, pickedBefore) : null;
      set({
        bundle,
        boardId,
        loading: false,
        selected: new Set(),
        // Opening the board on screen again keeps a card opened while it was read.
        openItem:
          !other && s.openItem && bundle.items.some((i) => i.id === s.openItem) ? s.openItem : null,
        cellIndex: CellIndex.of(bundle.cells),
        ...(other ? { views: [], activeViewId: null, schedule: null, formulas: {} } : {}),
        ...(views
          ? viewsPatch(views, other ? picked : s.activeViewId, s.view, s.view !== asked)
          : {}),
      });
      writeKey('velora.lastBoardId', boardId);
      if (!views) void get().loadViews(asked);
      if (bundle.rest === true) {
        // The first rows are on screen; the rest waits for the whole board.
        const shown = bundle;
        try {
          await new Promise<void>((painted) => afterPaint(painted));
          if (get().boardId !== boardId) return;
          await swapInWhole(k, boardId, shown, readWhole());
        } catch (e) {
          if (get().boardId === boardId) say(`Failed to open board: ${errorText(e)}`);
          return;
        }
        fillAround(k, boardId);
        return;
      }
      // The rest fills in figures around the rows; asking for it before the first frame would
      // only delay that frame.
      afterPaint(() => fillAround(k, boardId));
    },

    async refresh() {
      const boardId = get().boardId;
      if (!boardId) return;
      try {
        const bundle = (await api.getBoard(boardId)) as BoardBundle;
        if (get().boardId !== boardId) return;
        k.setBundle(bundle);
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
      if (!boardId || k.tooLong(name)) return;
      k.patchBundle((b) => ({ ...b, board: { ...b.board, name } }));
      set({ boards: get().boards.map((b) => (b.id === boardId ? { ...b, name } : b)) });
      try {
        await api.renameBoard(boardId, name);
      } catch (e) {
        fail(e);
      }
      await get().refreshBoards();
    },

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

    setTheme(chosen) {
      const theme = knownTheme(chosen);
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
  };
}
