// What every part of the board store shares: its set and get, the toast and failure reporting,
// the optimistic patches of the bundle, and the confirmation callback the views hand it.
import { errorText } from '../../ipc/ipc';
import { CellIndex } from '../cellIndex';
import type { BoardBundle, CellValue, Column, Group, Id, Item } from '../types';
import { NAME_LIMIT, NAME_TOO_LONG, type BoardState } from './state';

export type SetState = (partial: Partial<BoardState>) => void;
export type GetState = () => BoardState;

export interface ConfirmRequest {
  body: string;
  confirmText: string;
  danger: boolean;
}

/** Asks the user a yes/no question; the views give the store theirs (the dialog host). */
export type Confirmer = (title: string, request: ConfirmRequest) => Promise<boolean>;

// Without a view to ask through, nothing destructive goes ahead.
const refuse: Confirmer = async () => false;
let confirmer: Confirmer = refuse;

/** Names how the store asks for confirmations; null puts back the refusal. */
export function setConfirmer(fn: Confirmer | null): void {
  confirmer = fn ?? refuse;
}

export interface StoreKit {
  set: SetState;
  get: GetState;
  say(text: string): void;
  fail(e: unknown): void;
  failAndRefresh(e: unknown): Promise<void>;
  setBundle(bundle: BoardBundle): void;
  patchBundle(fn: (b: BoardBundle) => BoardBundle): void;
  patchItems(fn: (it: Item) => Item): void;
  patchGroup(groupId: Id, fields: Partial<Group>): void;
  patchColumn(columnId: Id, fields: Partial<Column>): void;
  patchCell(boardId: Id | null, itemId: Id, columnId: Id, value: CellValue): void;
  confirmDanger(title: string, body: string, confirmText: string): Promise<boolean>;
  /** True, with the reason as the toast, when a name is over the length limit. */
  tooLong(name: string): boolean;
  selectedIds(): Id[];
}

export function makeKit(set: SetState, get: GetState): StoreKit {
  const say = (text: string) => get().say(text);
  const fail = (e: unknown) => say(errorText(e));
  const patchBundle = (fn: (b: BoardBundle) => BoardBundle) => {
    const b = get().bundle;
    if (b) set({ bundle: fn(b) });
  };
  return {
    set,
    get,
    say,
    fail,
    async failAndRefresh(e) {
      fail(e);
      await get().refresh();
    },
    // Replaces the bundle and the cell index in one step.
    setBundle: (bundle) => set({ bundle, cellIndex: CellIndex.of(bundle.cells) }),
    patchBundle,
    patchItems: (fn) => patchBundle((b) => ({ ...b, items: b.items.map(fn) })),
    patchGroup: (groupId, fields) =>
      patchBundle((b) => ({
        ...b,
        groups: b.groups.map((g) => (g.id === groupId ? { ...g, ...fields } : g)),
      })),
    patchColumn: (columnId, fields) =>
      patchBundle((b) => ({
        ...b,
        columns: b.columns.map((c) => (c.id === columnId ? { ...c, ...fields } : c)),
      })),
    // Writes one cell value into the bundle and the index (only on the item's own board).
    patchCell(boardId, itemId, columnId, value) {
      const s = get();
      if (!s.bundle || boardId !== s.boardId) return;
      const cells = s.bundle.cells.slice();
      const i = cells.findIndex((c) => c.item_id === itemId && c.column_id === columnId);
      if (i >= 0) cells[i] = { ...cells[i], value };
      else cells.push({ item_id: itemId, column_id: columnId, value });
      set({
        bundle: { ...s.bundle, cells },
        cellIndex: s.cellIndex.with([itemId], columnId, value),
      });
    },
    confirmDanger: (title, body, confirmText) =>
      confirmer(title, { body, confirmText, danger: true }),
    selectedIds: () => Array.from(get().selected),
    tooLong(name) {
      if ([...name].length <= NAME_LIMIT) return false;
      say(NAME_TOO_LONG);
      return true;
    },
  };
}
