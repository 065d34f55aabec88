// The projects the user keeps online only: their answers serve the page but never reach the
// stored copy.

import { local_get } from '../localKeys';

const SKIP_KEY = 'velora.offline.skip';

let lastText: string | null = null;
let lastList: string[] = [];

export function skip_list(): string[] {
  const text = local_get(SKIP_KEY);
  if (text === lastText) return [...lastList];
  lastText = text;
  try {
    const v = JSON.parse(text ?? '[]');
    lastList = Array.isArray(v) ? v.map(String) : [];
  } catch {
    lastList = [];
  }
  return [...lastList];
}

// A refused write throws: the Offline tab says so rather than show a choice that was not kept.
export function save_skip_list(list: string[]): void {
  localStorage.setItem(SKIP_KEY, JSON.stringify(list));
}

/** Whether a cached answer belongs to the board (the board lists belong to none). */
export const names_board = (key: string, boardId: string) =>
  !key.startsWith('list_boards|') && key.includes(JSON.stringify(boardId));

/** Whether a cached answer belongs to a project kept online only. */
export function names_skipped_board(key: string): boolean {
  const list = skip_list();
  return list.length > 0 && list.some((id) => names_board(key, id));
}
