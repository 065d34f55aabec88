// Opening a project from anywhere: the sidebar, a view's flow, an imported file. An application
// page gives way to the table so that the project shows.
import { useBoard } from '../../board/board';
import type { Id } from '../../board/types';

const st = () => useBoard.getState();

const APP_PAGES = new Set([
  'home',
  'automations',
  'audit',
  'notes',
  'portfolio',
  'announcements',
  'tasks',
  'mywork',
  'mycalendar',
]);

export async function openProject(boardId: Id): Promise<void> {
  if (APP_PAGES.has(st().view)) st().setView('table');
  await st().loadBoard(boardId);
}

// A menu action on another project opens that project first.
export async function withOpen(boardId: Id, action: () => Promise<void> | void): Promise<void> {
  if (st().boardId !== boardId || !st().bundle) {
    await openProject(boardId);
    if (st().boardId !== boardId || !st().bundle) return;
  }
  await action();
}

// The same for actions on the board on screen: an application page gives way to the table.
export async function withShownBoard(boardId: Id, action: () => Promise<void> | void) {
  if (APP_PAGES.has(st().view)) st().setView('table');
  await withOpen(boardId, action);
}
