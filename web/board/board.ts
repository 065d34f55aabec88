// The board store: the open board, the routed view key, the theme and the toast. This is the
// part the shell needs; the editing actions grow here.
import { create } from 'zustand';
import { api, errorText } from '../shell/ipc';
import type { Board, BoardBundle, Id } from './types';

export * from './cells';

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

export interface UndoEntry {
  label: string;
  undo: () => Promise<void>;
  redo: () => Promise<void>;
}

export interface BoardState {
  boards: Board[];
  archivedBoards: Board[];
  boardId: Id | null;
  bundle: BoardBundle | null;
  view: string;
  theme: string;
  loading: boolean;
  selected: Set<Id>;
  openItem: Id | null;
  toast: string | null;
  undoStack: UndoEntry[];
  redoStack: UndoEntry[];

  init(): Promise<void>;
  refreshBoards(): Promise<void>;
  loadBoard(boardId: Id, bundle?: BoardBundle | null): Promise<void>;
  setView(view: string): void;
  setTheme(theme: string): void;
  setOpenItem(id: Id | null): void;
  clearSelection(): void;
  say(text: string): void;
  undo(): Promise<void>;
  redo(): Promise<void>;
}

let toastTimer: ReturnType<typeof setTimeout> | undefined;

function splitBoards(list: unknown): { boards: Board[]; archivedBoards: Board[] } {
  const all = Array.isArray(list) ? (list as Board[]) : [];
  return {
    boards: all.filter((b) => !b.archived),
    archivedBoards: all.filter((b) => b.archived),
  };
}

export const useBoard = create<BoardState>()((set, get) => ({
  boards: [],
  archivedBoards: [],
  boardId: null,
  bundle: null,
  view: 'home',
  theme: readKey('velora.theme') || 'velora',
  loading: true,
  selected: new Set(),
  openItem: null,
  toast: null,
  undoStack: [],
  redoStack: [],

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
      await get().loadBoard(chosen, bundle);
      set({ view: 'home' });
    } catch (e) {
      set({ loading: false });
      get().say(`Could not load boards: ${errorText(e)}`);
    }
  },

  async refreshBoards() {
    try {
      set(splitBoards(await api.listBoards()));
    } catch {
      // the old list stays
    }
  },

  async loadBoard(boardId, given) {
    set({ loading: true });
    try {
      const bundle = given ?? ((await api.getBoard(boardId)) as BoardBundle);
      set({
        bundle,
        boardId,
        loading: false,
        selected: new Set(),
        openItem: null,
      });
      writeKey('velora.lastBoardId', boardId);
    } catch (e) {
      set({ loading: false });
      get().say(`Failed to open board: ${errorText(e)}`);
    }
  },

  setView(view) {
    if (APP_KEYS_CLOSING_BOARD.has(view)) {
      set({ view, boardId: null, bundle: null, selected: new Set(), openItem: null });
    } else {
      set({ view });
    }
  },

  setTheme(theme) {
    set({ theme });
    writeKey('velora.theme', theme);
    document.documentElement.setAttribute('data-theme', theme);
  },

  setOpenItem(openItem) {
    set({ openItem });
  },

  clearSelection() {
    set({ selected: new Set() });
  },

  say(text) {
    set({ toast: text });
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => {
      if (get().toast === text) set({ toast: null });
    }, 2600);
  },

  async undo() {
    const stack = get().undoStack;
    const entry = stack[stack.length - 1];
    if (!entry) return get().say('Nothing to undo');
    set({ undoStack: stack.slice(0, -1) });
    try {
      await entry.undo();
      set({ redoStack: [...get().redoStack, entry] });
      get().say(`Undid ${entry.label}`);
    } catch (e) {
      get().say(errorText(e));
    }
  },

  async redo() {
    const stack = get().redoStack;
    const entry = stack[stack.length - 1];
    if (!entry) return get().say('Nothing to redo');
    set({ redoStack: stack.slice(0, -1) });
    try {
      await entry.redo();
      set({ undoStack: [...get().undoStack, entry] });
      get().say(`Redid ${entry.label}`);
    } catch (e) {
      get().say(errorText(e));
    }
  },
}));
