// Where this window is: its page, project and saved view, kept in the window's session so that
// a reload comes back to them while a new window still starts on Home.
import type { Id } from '../types';

export interface Place {
  view: string;
  boardId: Id | null;
  activeViewId: Id | null;
}

const KEY = 'velora.place';
// Nothing is written until start-up has read the place back, or its own loading would
// overwrite it.
let restored = false;

const idOrNull = (v: unknown): Id | null => (typeof v === 'string' && v !== '' ? v : null);

export function readPlace(): Place | null {
  try {
    const v: unknown = JSON.parse(sessionStorage.getItem(KEY) ?? 'null');
    if (typeof v !== 'object' || v === null) return null;
    const p = v as Record<string, unknown>;
    if (typeof p.view !== 'string' || p.view === '') return null;
    return { view: p.view, boardId: idOrNull(p.boardId), activeViewId: idOrNull(p.activeViewId) };
  } catch {
    return null;
  }
}

export function placeRestored(): void {
  restored = true;
}

export function keepPlace(p: Place): void {
  if (!restored) return;
  try {
    sessionStorage.setItem(KEY, JSON.stringify(p));
  } catch {
    // no session storage: a reload starts on Home
  }
}

/** For tests: forget the place and wait for a restore again. */
export function resetPlace(): void {
  restored = false;
  try {
    sessionStorage.removeItem(KEY);
  } catch {
    // nothing kept
  }
}
