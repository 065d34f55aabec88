// Display settings of a table view (row height, wrap, colour rules), kept per board and view in
// local storage. The store's version redraws the table after every write.
import { create } from 'zustand';
import { useBoard } from '../../board/board';
import type { ColourRule } from './logic';

export type RowHeightKey = 'single' | 'double' | 'triple' | 'tall';

export const ROW_HEIGHTS: { key: RowHeightKey; label: string; px: number }[] = [
  { key: 'single', label: 'Single', px: 40 },
  { key: 'double', label: 'Double', px: 68 },
  { key: 'triple', label: 'Triple', px: 96 },
  { key: 'tall', label: 'Extra tall', px: 132 },
];

export function rowHeightPx(key: unknown): number {
  return ROW_HEIGHTS.find((r) => r.key === key)?.px ?? 40;
}

export interface DisplaySettings {
  rowHeight: RowHeightKey | (string & {});
  wrap: boolean;
  rules: ColourRule[];
}

export const DEFAULT_DISPLAY: DisplaySettings = Object.freeze({
  rowHeight: 'single',
  wrap: false,
  rules: [],
}) as DisplaySettings;

export function displayKey(boardId: string | null, viewId: string | null): string {
  return `velora.display.${boardId || 'none'}.${viewId || 'main'}`;
}

export function normaliseDisplay(raw: unknown): DisplaySettings {
  const o =
    typeof raw === 'object' && raw !== null && !Array.isArray(raw)
      ? (raw as Record<string, unknown>)
      : {};
  return {
    rowHeight: typeof o.rowHeight === 'string' ? o.rowHeight : 'single',
    wrap: o.wrap === true,
    rules: Array.isArray(o.rules) ? (o.rules as ColourRule[]) : [],
  };
}

const cache = new Map<string, DisplaySettings>();

export function readDisplay(key: string): DisplaySettings {
  const hit = cache.get(key);
  if (hit) return hit;
  let settings = DEFAULT_DISPLAY;
  try {
    const text = localStorage.getItem(key);
    if (text !== null) settings = normaliseDisplay(JSON.parse(text));
  } catch {
    settings = DEFAULT_DISPLAY;
  }
  cache.set(key, settings);
  return settings;
}

interface DisplayStore {
  version: number;
  panelOpen: boolean;
  setPanelOpen(open: boolean): void;
  write(key: string, settings: DisplaySettings): void;
}

export const useDisplayStore = create<DisplayStore>()((set, get) => ({
  version: 0,
  panelOpen: false,
  setPanelOpen: (panelOpen) => set({ panelOpen }),
  write(key, settings) {
    cache.set(key, settings);
    try {
      localStorage.setItem(key, JSON.stringify(settings));
    } catch (e) {
      console.warn('Table display settings not saved:', e);
    }
    set({ version: get().version + 1 });
  },
}));

/** For tests: forget the cached reads. */
export function clearDisplayCache(): void {
  cache.clear();
}

/** The active table view's display settings, a save function, the key and whether it is a table. */
export function useTableDisplay(): {
  settings: DisplaySettings;
  save: (next: DisplaySettings) => void;
  key: string;
  isTable: boolean;
} {
  const boardId = useBoard((s) => s.boardId);
  const activeViewId = useBoard((s) => s.activeViewId);
  const view = useBoard((s) => s.view);
  const views = useBoard((s) => s.views);
  useDisplayStore((s) => s.version);
  const write = useDisplayStore((s) => s.write);
  const key = displayKey(boardId, activeViewId);
  const active = views.find((v) => v.id === activeViewId);
  return {
    settings: readDisplay(key),
    save: (next) => write(key, next),
    key,
    isTable: view === 'table' || active?.kind === 'table',
  };
}
