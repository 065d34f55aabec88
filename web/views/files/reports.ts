// The saved reports list, read from local storage for the files view; the report builder
// writes it. Deleting one here drops the record and tells open views.
import type { FileRef, Id, Ms } from '../../board/types';

export const REPORTS_KEY = 'velora.reports.v1';
export const REPORTS_CHANGED = 'velora:reports-changed';

export interface SavedReport {
  id: Id;
  boardId: Id;
  title: string;
  kind: string;
  createdAt: Ms;
  file: FileRef | null;
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;
const defaultStorage = (): Storage | null =>
  typeof localStorage === 'undefined' ? null : localStorage;

function readAll(storage: Storage | null): unknown[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(REPORTS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

const isReport = (v: unknown): v is SavedReport => {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Record<string, unknown>;
  return typeof r.id === 'string' && typeof r.boardId === 'string';
};

/** The board's reports, newest first; unreadable storage reads as none. */
export function boardReports(boardId: Id, storage = defaultStorage()): SavedReport[] {
  return readAll(storage)
    .filter(isReport)
    .filter((r) => r.boardId === boardId)
    .map((r) => ({
      ...r,
      title: typeof r.title === 'string' ? r.title : 'Report',
      kind: typeof r.kind === 'string' ? r.kind : '',
      createdAt: typeof r.createdAt === 'number' ? r.createdAt : 0,
      file: r.file && typeof r.file.rel === 'string' ? r.file : null,
    }))
    .sort((a, b) => b.createdAt - a.createdAt);
}

/** Removes one record and keeps every other entry exactly as stored. */
export function deleteReport(
  id: Id,
  storage = defaultStorage(),
  events: EventTarget | null = typeof window === 'undefined' ? null : window,
): void {
  const rest = readAll(storage).filter((r) => !(isReport(r) && r.id === id));
  try {
    storage?.setItem(REPORTS_KEY, JSON.stringify(rest));
  } catch {
    // a write that fails is dropped
  }
  events?.dispatchEvent(new Event(REPORTS_CHANGED));
}

/** Drops every report of a removed board; their files stay where they are. */
export function dropBoardReports(
  boardId: Id,
  storage = defaultStorage(),
  events: EventTarget | null = typeof window === 'undefined' ? null : window,
): void {
  const all = readAll(storage);
  const rest = all.filter((r) => !(isReport(r) && r.boardId === boardId));
  if (rest.length === all.length) return;
  try {
    storage?.setItem(REPORTS_KEY, JSON.stringify(rest));
  } catch {
    // a write that fails is dropped
  }
  events?.dispatchEvent(new Event(REPORTS_CHANGED));
}
