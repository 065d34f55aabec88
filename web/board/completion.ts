// The project's % complete tracking: which status column and label mean finished, which groups
// are left out, and the arithmetic. Kept in local storage per board.
import { create } from 'zustand';
import {
  docsSignedIn,
  getBoardDoc,
  isBoardDocLoaded,
  loadBoardDoc,
  subscribeBoardDocs,
  updateBoardDoc,
} from './boardDocs';
import type { Column, Id } from './types';

export interface TrackingSettings {
  mode: 'unset' | 'status' | 'off';
  colId?: Id;
  doneId?: number;
  hidden?: Id[];
}

export interface TrackingSource {
  kind: 'status';
  column: Column;
  doneId: number;
}

const FINISHING = /^(done|complete|completed|finished|closed)/i;

export function trackingKey(boardId: Id | null): string {
  return `velora.completion.${boardId || 'none'}`;
}

export function normaliseTracking(raw: unknown): TrackingSettings {
  const o =
    typeof raw === 'object' && raw !== null && !Array.isArray(raw)
      ? (raw as Record<string, unknown>)
      : {};
  const mode = o.mode === 'status' || o.mode === 'off' ? o.mode : 'unset';
  const out: TrackingSettings = { mode };
  if (typeof o.colId === 'string') out.colId = o.colId;
  if (typeof o.doneId === 'number') out.doneId = o.doneId;
  if (Array.isArray(o.hidden))
    out.hidden = o.hidden.filter((x): x is string => typeof x === 'string');
  return out;
}

const cache = new Map<string, TrackingSettings>();

const PREFIX = 'velora.completion.';
const boardOf = (key: string) => {
  const id = key.startsWith(PREFIX) ? key.slice(PREFIX.length) : '';
  return id && id !== 'none' ? id : null;
};

export function readTracking(key: string): TrackingSettings {
  const hit = cache.get(key);
  if (hit) return hit;
  const boardId = boardOf(key);
  if (boardId && docsSignedIn()) {
    if (!isBoardDocLoaded(boardId, 'tracking')) void loadBoardDoc(boardId, 'tracking');
    const doc = getBoardDoc(boardId, 'tracking');
    if (doc !== undefined) {
      const settings = normaliseTracking(doc);
      cache.set(key, settings);
      return settings;
    }
  }
  let settings: TrackingSettings = { mode: 'unset' };
  try {
    const text = localStorage.getItem(key);
    if (text !== null) settings = normaliseTracking(JSON.parse(text));
  } catch {
    settings = { mode: 'unset' };
  }
  cache.set(key, settings);
  return settings;
}

export const useTrackingStore = create<{
  version: number;
  write(key: string, settings: TrackingSettings): void;
}>()((set, get) => ({
  version: 0,
  write(key, settings) {
    cache.set(key, settings);
    const boardId = boardOf(key);
    if (boardId && docsSignedIn()) {
      updateBoardDoc(boardId, 'tracking', () => settings).catch((e: unknown) => {
        cache.delete(key);
        set({ version: get().version + 1 });
        console.warn('Project tracking not saved:', e instanceof Error ? e.message : e);
      });
    } else {
      try {
        localStorage.setItem(key, JSON.stringify(settings));
      } catch {
        // storage unavailable: kept for this page
      }
    }
    set({ version: get().version + 1 });
  },
}));

// A changed tracking document redraws the views that measure from it.
subscribeBoardDocs((boardId, kind) => {
  if (kind !== 'tracking') return;
  cache.delete(`${PREFIX}${boardId}`);
  useTrackingStore.setState((s) => ({ version: s.version + 1 }));
});

export function clearTrackingCache(): void {
  cache.clear();
}

export function trackingLabels(col: Column): { id: number; text: string }[] {
  const l = col.settings?.['labels'];
  if (!Array.isArray(l)) return [];
  return l.map((x, i) => {
    const o = (typeof x === 'object' && x !== null ? x : {}) as Record<string, unknown>;
    return {
      id: typeof o.id === 'number' ? o.id : i,
      text: typeof o.text === 'string' ? o.text : '',
    };
  });
}

export function finishingLabelId(col: Column): number | undefined {
  const labels = trackingLabels(col);
  if (labels.length === 0) return undefined;
  return (labels.find((l) => FINISHING.test(l.text.trim())) ?? labels[labels.length - 1]).id;
}

export function trackingSource(
  settings: TrackingSettings,
  columns: readonly Column[],
): TrackingSource | null {
  if (settings.mode === 'off') return null;
  if (settings.mode === 'unset') {
    for (const c of columns) {
      if (c.type !== 'status') continue;
      const done = trackingLabels(c).find((l) => FINISHING.test(l.text.trim()));
      if (done) return { kind: 'status', column: c, doneId: done.id };
    }
    return null;
  }
  const col = columns.find((c) => c.id === settings.colId);
  if (!col || (col.type !== 'status' && col.type !== 'priority')) return null;
  const doneId = typeof settings.doneId === 'number' ? settings.doneId : finishingLabelId(col);
  return doneId === undefined ? null : { kind: 'status', column: col, doneId };
}

export function isGroupUntracked(settings: TrackingSettings, groupId: Id): boolean {
  return (settings.hidden ?? []).includes(groupId);
}

export function toggleGroupTracking(settings: TrackingSettings, groupId: Id): TrackingSettings {
  const hidden = settings.hidden ?? [];
  return {
    ...settings,
    hidden: hidden.includes(groupId) ? hidden.filter((g) => g !== groupId) : [...hidden, groupId],
  };
}

function doneValue(v: unknown): number | null {
  if (v === null || v === undefined) return null;
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  if (typeof v === 'object' && !Array.isArray(v)) {
    const id = (v as Record<string, unknown>).id;
    if (typeof id === 'number') return id;
  }
  return null;
}

export function isFinished(value: unknown, source: TrackingSource | null): boolean {
  return source !== null && doneValue(value) === source.doneId;
}

export function percentComplete(
  itemIds: readonly Id[],
  cell: (itemId: Id, colId: Id) => unknown,
  source: TrackingSource | null,
): number | null {
  if (!source || itemIds.length === 0) return null;
  try {
    const done = itemIds.filter((id) => isFinished(cell(id, source.column.id), source)).length;
    return Math.round((done / itemIds.length) * 100);
  } catch {
    return null;
  }
}

export function completionTest(
  boardId: Id | null,
  columns: readonly Column[],
  cell: (itemId: Id, colId: Id) => unknown,
): { source: TrackingSource | null; test: (itemId: Id) => boolean } {
  const source = trackingSource(readTracking(trackingKey(boardId)), columns);
  return {
    source,
    test: (itemId) => (source ? isFinished(cell(itemId, source.column.id), source) : false),
  };
}

/** What the header's % chip and its explanation line read. */
export interface ChipText {
  percent: number | null;
  glyph: string;
  label: string;
  explain: string;
  detail: string;
}

export function chipText(
  settings: TrackingSettings,
  source: TrackingSource | null,
  columns: readonly Column[],
  percent: number | null,
): ChipText {
  const hasStatus = columns.some((c) => c.type === 'status' || c.type === 'priority');
  let explain: string;
  if (settings.mode === 'off')
    explain = 'Not tracking — % complete is switched off for this project.';
  else if (source) {
    const done = trackingLabels(source.column).find((l) => l.id === source.doneId)?.text ?? '?';
    explain = `Share of items set to "${done}" in "${source.column.title}".`;
  } else if (hasStatus) explain = 'Choose a Status column and which label means finished.';
  else explain = 'This project has no Status column yet.';
  if (percent !== null && source) {
    const done = trackingLabels(source.column).find((l) => l.id === source.doneId)?.text ?? '?';
    return {
      percent,
      glyph: '',
      label: `${percent}% complete`,
      explain,
      detail: `tracked by ${source.column.title} = ${done}`,
    };
  }
  if (settings.mode === 'off')
    return { percent: null, glyph: 'off', label: 'Not tracking', explain, detail: '' };
  return {
    percent: null,
    glyph: '!',
    label: hasStatus ? 'Set up % tracking' : 'Add a Status column',
    explain,
    detail: '',
  };
}
