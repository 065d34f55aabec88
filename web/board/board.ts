// The board store: the open project and every change to it. Views read the bundle through it and
// change data only through its actions, which patch the bundle first and then call the backend.
// Each concern's actions live in their own module under ./store; this one puts them together.
import { create } from 'zustand';
import { boardActions, resetToastTimer } from './store/boardActions';
import { cellActions, resetRowsCache } from './store/cellActions';
import { itemActions } from './store/itemActions';
import { makeKit } from './store/kit';
import { resetMirrorTimers, scheduleActions } from './store/scheduleActions';
import type { BoardState } from './store/state';
import { structureActions } from './store/structureActions';
import { undoActions } from './store/undoActions';
import { keepPlace, resetPlace } from './store/place';
import { resetViewLoads, viewActions } from './store/viewActions';

export * from './cells';
export {
  DEFAULT_THEME,
  DEFAULT_VIEWS,
  MIRROR_POLL_MS,
  NAME_LIMIT,
  NAME_TOO_LONG,
  NEW_GROUP_COLOURS,
  TOAST_MS,
  UNDO_LIMIT,
  itemMap,
  parseViewConfig,
  placeBefore,
  type BoardState,
  type FormulaResults,
  type Schedule,
  type UndoEntry,
  type View,
  type ViewConfig,
} from './store/state';
export { setConfirmer, type Confirmer, type ConfirmRequest } from './store/kit';
export { setServerRequest, type ServerRequest } from './store/itemActions';
export { setMirrorModuleLoader, type MirrorModule } from './store/scheduleActions';

/** Stops the store's timers; for tests and page teardown. */
export function resetBoardTimers(): void {
  resetToastTimer();
  resetMirrorTimers();
  resetViewLoads();
  resetRowsCache();
  resetPlace();
}

export const useBoard = create<BoardState>()((set, get) => {
  const k = makeKit(set, get);
  return {
    ...boardActions(k),
    ...cellActions(k),
    ...undoActions(k),
    ...itemActions(k),
    ...structureActions(k),
    ...viewActions(k),
    ...scheduleActions(k),
  };
});

// Each change of page, project or saved view is kept for a reload.
useBoard.subscribe((s, prev) => {
  if (s.view === prev.view && s.boardId === prev.boardId && s.activeViewId === prev.activeViewId)
    return;
  keepPlace({ view: s.view, boardId: s.boardId, activeViewId: s.activeViewId });
});
