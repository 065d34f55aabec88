// The writer's documents live in local storage as one list; every write tells open views (and
// the mirror that copies them into the database).
import type { Id } from '../board/types';
import { DOCS_CHANGED, DOCS_KEY } from '../ui/navigation/mirroredData';
import type { WriterDocument } from './model';

export { DOCS_CHANGED, DOCS_KEY };

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

const defaultStorage = (): Storage | null =>
  typeof localStorage === 'undefined' ? null : localStorage;

function isDocument(v: unknown): v is WriterDocument {
  if (typeof v !== 'object' || v === null) return false;
  const d = v as Record<string, unknown>;
  return typeof d.id === 'string' && typeof d.boardId === 'string' && Array.isArray(d.sections);
}

/** Unreadable storage reads as no documents; records too broken to show are passed over. */
export function loadDocuments(storage: Storage | null = defaultStorage()): WriterDocument[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(DOCS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isDocument) : [];
  } catch {
    return [];
  }
}

/** A write that fails is dropped; the event still lets views re-read what is there. */
export function saveDocuments(
  list: WriterDocument[],
  storage: Storage | null = defaultStorage(),
  events: EventTarget | null = typeof window === 'undefined' ? null : window,
): void {
  try {
    storage?.setItem(DOCS_KEY, JSON.stringify(list));
  } catch {
    // Storage full or refused: nothing more to do here.
  }
  events?.dispatchEvent(new Event(DOCS_CHANGED));
}

/** The board's documents, newest edit first. */
export function boardDocuments(list: readonly WriterDocument[], boardId: Id): WriterDocument[] {
  return list.filter((d) => d.boardId === boardId).sort((a, b) => b.updatedAt - a.updatedAt);
}

export function withoutBoard(list: readonly WriterDocument[], boardId: Id): WriterDocument[] {
  return list.filter((d) => d.boardId !== boardId);
}

/** Replaces the stored copy of a document, or adds it at the end when it is new. */
export function upsertDocument(
  list: readonly WriterDocument[],
  doc: WriterDocument,
): WriterDocument[] {
  return list.some((d) => d.id === doc.id)
    ? list.map((d) => (d.id === doc.id ? doc : d))
    : [...list, doc];
}
