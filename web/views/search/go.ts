// Where a chosen search result leads: a project, an item's panel, a note, a forum thread or a page.
import { useBoard } from '../../board/board';
import type { BoardBundle } from '../../board/types';
import { api } from '../../ipc/ipc';
import type { ResultRow } from './logic';

export const NOTE_OPEN_KEY = 'velora.note-open';
export const FORUM_OPEN_KEY = 'velora.forum-open';
export const OPEN_FAILED = 'That project could not be opened.';

// Pages that show no board: choosing a project or an item leaves them for its table.
const LEAVE_FOR_TABLE = new Set([
  'home',
  'notes',
  'mywork',
  'mycalendar',
  'tasks',
  'announcements',
  'forum',
  'portfolio',
]);

const st = () => useBoard.getState();

function setSession(key: string, value: string): void {
  try {
    sessionStorage.setItem(key, value);
  } catch {
    // the page opens without the pick
  }
}

// The board is read first and the page changes with its bundle, so no empty frame shows between.
async function openBoard(boardId: string): Promise<void> {
  const toTable = LEAVE_FOR_TABLE.has(st().view);
  if (st().boardId === boardId && st().bundle) {
    if (toTable) st().setView('table');
    return;
  }
  const read = (api.getBoard(boardId) as Promise<BoardBundle>).then((bundle) => {
    if (toTable) st().setView('table');
    return bundle;
  });
  await st().loadBoard(boardId, read);
}

export async function goToResult(row: ResultRow): Promise<void> {
  switch (row.kind) {
    case 'p':
    case 'i':
      if (!row.boardId) return;
      try {
        await openBoard(row.boardId);
        if (row.kind === 'i') st().setOpenItem(row.id);
      } catch {
        st().say(OPEN_FAILED);
      }
      return;
    case 'n':
      setSession(NOTE_OPEN_KEY, row.id);
      st().setView('notes');
      return;
    case 'c':
      st().setView('contacts');
      return;
    case 'f':
      setSession(FORUM_OPEN_KEY, row.id);
      st().setView('forum');
      window.dispatchEvent(new CustomEvent('velora:forum-open', { detail: row.id }));
      return;
    case 'a':
      st().setView('announcements');
      return;
    case 't':
      st().setView('tasks');
      return;
    case 'v':
      if (row.view === 'settings') {
        window.dispatchEvent(
          new CustomEvent('velora:open-settings', { detail: { tab: 'appearance' } }),
        );
      } else if (row.view) st().setView(row.view);
      return;
    case 'q':
      return;
  }
}
