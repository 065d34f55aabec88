// The local undo and redo stacks.
import type { StoreKit } from './kit';
import { UNDO_LIMIT, type BoardState, type UndoEntry } from './state';

// The undo stack with one more entry, keeping only the newest UNDO_LIMIT.
function withUndo(stack: readonly UndoEntry[], entry: UndoEntry): UndoEntry[] {
  return [...stack, entry].slice(-UNDO_LIMIT);
}

type Fields = 'undoStack' | 'redoStack';
type Actions = 'pushUndo' | 'undo' | 'redo';

export function undoActions(k: StoreKit): Pick<BoardState, Fields | Actions> {
  const { set, get, say } = k;
  return {
    undoStack: [],
    redoStack: [],

    pushUndo(entry) {
      set({ undoStack: withUndo(get().undoStack, entry), redoStack: [] });
    },

    async undo() {
      const stack = get().undoStack;
      const entry = stack[stack.length - 1];
      if (!entry) return say('Nothing to undo');
      set({ undoStack: stack.slice(0, -1) });
      try {
        await entry.undo();
      } catch (e) {
        return k.failAndRefresh(e);
      }
      set({ redoStack: [...get().redoStack, entry] });
      say(`Undid ${entry.label}`);
    },

    async redo() {
      const stack = get().redoStack;
      const entry = stack[stack.length - 1];
      if (!entry) return say('Nothing to redo');
      set({ redoStack: stack.slice(0, -1) });
      try {
        await entry.redo();
      } catch (e) {
        return k.failAndRefresh(e);
      }
      set({ undoStack: withUndo(get().undoStack, entry) });
      say(`Redid ${entry.label}`);
    },
  };
}
