// What the parts of the table share: the drawn columns, widths, display settings, tracking and
// the callbacks that open menus or start renaming.
import { createContext, useContext } from 'react';
import type { TrackingSettings, TrackingSource } from '../../board/completion';
import type { Column, Group, Id, Item, Person } from '../../board/types';
import type { ColourRule, ColumnWindow } from './logic';

/** Scroll and resize news for the sections, one call per animation frame. */
export class ScrollBus {
  private listeners = new Set<() => void>();
  scroller: HTMLElement | null = null;
  attach(el: HTMLElement | null): void {
    this.scroller = el;
  }
  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }
  emit(): void {
    for (const fn of this.listeners) fn();
  }

  /** The columns that the rows of long sections draw; null until the table first scrolls or
   *  resizes (rows then take the window's width at the left edge). */
  cols: ColumnWindow | null = null;
  private colListeners = new Set<() => void>();
  subscribeCols = (fn: () => void): (() => void) => {
    this.colListeners.add(fn);
    return () => this.colListeners.delete(fn);
  };
  setCols(next: ColumnWindow): void {
    if (this.cols && this.cols.first === next.first && this.cols.end === next.end) return;
    this.cols = next;
    for (const fn of this.colListeners) fn();
  }
}

export interface TableCtx {
  boardId: Id | null;
  columns: Column[];
  widths: number[];
  nameWidth: number;
  rowHeight: number;
  wrap: boolean;
  rules: ColourRule[];
  columnById: (id: Id) => Column | undefined;
  people: Person[];
  groups: Group[];
  children: Map<Id, Item[]>;
  collapsedSubs: ReadonlySet<Id>;
  toggleSubs: (itemId: Id) => void;
  tracking: TrackingSettings;
  source: TrackingSource | null;
  bus: ScrollBus;
  editingId: Id | null;
  setEditingId: (id: Id | null) => void;
  openRowMenu: (item: Item, x: number, y: number) => void;
  openSectionMenu: (
    group: Group,
    itemIds: Id[],
    allSelected: boolean,
    x: number,
    y: number,
  ) => void;
  openColumnMenu: (col: Column, x: number, y: number) => void;
}

export const TableContext = createContext<TableCtx | null>(null);

export function useTable(): TableCtx {
  const ctx = useContext(TableContext);
  if (!ctx) throw new Error('table parts need the table view around them');
  return ctx;
}

// The kind of drag in progress; data types are hidden from dragover in some engines.
export const drag: { kind: 'item' | 'group' | 'column' | null; id: Id | null } = {
  kind: null,
  id: null,
};
