// The list of reports made, newest first, kept in local storage. Each write tells the window.
import { api } from '../../ipc/ipc';
import type { FileRef, Id, Ms } from '../../board/types';
import { REPORTS_EVENT, REPORTS_KEY } from '../../ui/navigation/mirroredData';

export { REPORTS_EVENT, REPORTS_KEY };

export interface SavedReport {
  id: string;
  boardId: Id;
  title: string;
  kind: 'Project report';
  createdAt: Ms;
  file: FileRef | null;
}

function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export function newReportId(now: Ms = Date.now()): string {
  return `rep_${now.toString(36)}_${randomBase36(6)}`;
}

const isReport = (v: unknown): v is SavedReport =>
  typeof v === 'object' &&
  v !== null &&
  typeof (v as SavedReport).id === 'string' &&
  typeof (v as SavedReport).boardId === 'string';

export function readReports(): SavedReport[] {
  try {
    const raw: unknown = JSON.parse(globalThis.localStorage?.getItem(REPORTS_KEY) ?? '[]');
    return Array.isArray(raw) ? raw.filter(isReport) : [];
  } catch {
    return [];
  }
}

function writeReports(list: SavedReport[]): void {
  try {
    globalThis.localStorage?.setItem(REPORTS_KEY, JSON.stringify(list));
  } catch {
    // the list stays as it was
  }
  globalThis.dispatchEvent?.(new Event(REPORTS_EVENT));
}

export function addReport(r: SavedReport): void {
  writeReports([r, ...readReports().filter((x) => x.id !== r.id)]);
}

/** A board's reports, newest first. */
export function reportsOf(boardId: Id): SavedReport[] {
  return readReports()
    .filter((r) => r.boardId === boardId)
    .sort((a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0));
}

/** Removes the stored copy first (a failure is passed over), then the entry. */
export async function deleteReport(id: string): Promise<void> {
  const r = readReports().find((x) => x.id === id);
  if (r?.file?.rel) {
    try {
      await api.removeAttachment(r.file.rel);
    } catch {
      // the entry goes even when its file cannot
    }
  }
  writeReports(readReports().filter((x) => x.id !== id));
}

/** Forgets every report of a deleted board; their files stay. */
export function dropBoardReports(boardId: Id): void {
  const list = readReports();
  const kept = list.filter((r) => r.boardId !== boardId);
  if (kept.length !== list.length) writeReports(kept);
}
