// What the cells and column menus need of the open board. The board view provides it from the
// board store; every member beyond the bundle is optional so a read-only view can render cells.

import { createContext, useContext } from 'react';
import type { Board, BoardBundle, CellValue, Id } from '../board/types';

export interface PromptOptions {
  label?: string;
  placeholder?: string;
  confirmText?: string;
}

export interface ConfirmOptions {
  body?: string;
  confirmText?: string;
  danger?: boolean;
}

/** The board's completion tracking, resolved: which status column and label mean finished. */
export interface CompletionSource {
  colId: Id;
  doneId: unknown;
}

export interface TrackingInfo {
  mode: 'unset' | 'status' | 'off';
  source: (CompletionSource & { colTitle: string; doneText: string }) | null;
  isGroupShown(groupId: Id): boolean;
  toggleGroup(groupId: Id): void;
}

export interface MatchSuggestion {
  localColId: string;
  localTitle: string;
  foreignColId: string;
  foreignTitle: string;
  rate: number;
  reason: string;
  ci: boolean;
  loose: boolean;
}

export interface MirrorLink {
  boardId: string;
  boardName: string;
  matchLocalColId: string;
  matchForeignColId: string;
  mirrorColId: string;
  ci: boolean;
  trim: true;
  loose: boolean;
}

export interface MatchRow {
  itemId: Id;
  itemName: string;
  key: string;
  target?: { id: Id; name: string };
  candidates?: { id: Id; name: string }[];
}

export interface MatchReport {
  matched: MatchRow[];
  ambiguous: MatchRow[];
  unmatched: MatchRow[];
  blank: MatchRow[];
  localCount: number;
  targetCount: number;
}

/** The mirror matching operations of the board module, handed in by the board view. */
export interface MirrorMatching {
  suggest(local: BoardBundle, foreign: BoardBundle): Promise<MatchSuggestion[]>;
  dryRun(link: MirrorLink): Promise<MatchReport>;
  apply(
    colId: Id,
    link: MirrorLink,
    report: MatchReport,
    opts: { keepManual: boolean; clearUnmatched: boolean; choices: Record<Id, Id>; skip: Id[] },
  ): Promise<{ written: number; cleared: number; skippedManual: number }>;
  refresh(colId: Id): Promise<number>;
  describe(report: MatchReport | null): string;
}

export interface RegistryBoard {
  bundle: BoardBundle | null;
  /** Live boards, for the mirror source picker and the auto-match page. */
  boards?: Pick<Board, 'id' | 'name' | 'icon' | 'archived'>[];
  /** A stored cell (never a backend formula result). */
  stored?(itemId: Id, colId: Id): CellValue;
  setCell?(itemId: Id, colId: Id, value: CellValue): unknown;
  setColumnSettings?(colId: Id, settings: Record<string, unknown>): unknown;
  renameColumn?(colId: Id, title: string): unknown;
  setColumnWidth?(colId: Id, width: number): unknown;
  removeColumn?(colId: Id): unknown;
  addColumn?(title: string, type: string, settings: Record<string, unknown>): unknown;
  renameGroup?(groupId: Id, title: string): unknown;
  toggleGroup?(groupId: Id): unknown;
  addItem?(groupId: Id, name: string): unknown;
  addGroup?(title: string): unknown;
  reorderGroup?(groupId: Id, beforeId: Id | null): unknown;
  recolorGroup?(groupId: Id, color: string): unknown;
  removeGroup?(groupId: Id): unknown;
  selected?: ReadonlySet<Id>;
  toggleSelect?(itemId: Id): unknown;
  setDep?(predId: Id, succId: Id, kind?: string, lag?: number): unknown;
  removeDep?(predId: Id, succId: Id): unknown;
  gotoKindView?(kind: string, name?: string): unknown;
  completion?: CompletionSource | null;
  tracking?: TrackingInfo;
  mirror?: MirrorMatching;
  say?(text: string): void;
  prompt?(title: string, initial: string, opts?: PromptOptions): Promise<string | null>;
  confirm?(title: string, opts?: ConfirmOptions): Promise<boolean>;
}

const RegistryBoardContext = createContext<RegistryBoard>({ bundle: null });

export const RegistryBoardProvider = RegistryBoardContext.Provider;

export function useRegistryBoard(): RegistryBoard {
  return useContext(RegistryBoardContext);
}

/** The prompt dialog, falling back to the browser's own when the view gave none. */
export function askText(
  board: RegistryBoard,
  title: string,
  initial: string,
  opts?: PromptOptions,
): Promise<string | null> {
  if (board.prompt) return board.prompt(title, initial, opts);
  return Promise.resolve(globalThis.prompt?.(opts?.label ?? title, initial) ?? null);
}
