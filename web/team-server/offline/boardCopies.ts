// Walking the cached board answers: which boards hold an item, and a column's title.

import { cache } from './offlineState';

export type Obj = Record<string, unknown>;
export const is_obj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);

export const BOARD_PREFIX = 'get_board|';

/** Every cached `get_board` answer, with its cache key. */
export function* cached_boards(): Generator<[string, Obj]> {
  for (const [k, v] of cache) if (k.startsWith(BOARD_PREFIX) && is_obj(v)) yield [k, v];
}

export const board_id_of = (bundle: Obj) =>
  String((is_obj(bundle.board) ? bundle.board.id : undefined) ?? '');

export const items_of = (bundle: Obj): Obj[] =>
  Array.isArray(bundle.items) ? (bundle.items.filter(is_obj) as Obj[]) : [];

export const cells_of = (bundle: Obj): Obj[] =>
  Array.isArray(bundle.cells) ? (bundle.cells.filter(is_obj) as Obj[]) : [];

/** The first record of a list answer that passes the test, without copying the list. */
export function find_record(list: unknown, test: (r: Obj) => boolean): Obj | undefined {
  if (!Array.isArray(list)) return undefined;
  for (const r of list) if (is_obj(r) && test(r)) return r;
  return undefined;
}

export function find_item(itemId: unknown): { bundle: Obj; item: Obj } | null {
  for (const [, bundle] of cached_boards()) {
    const item = find_record(bundle.items, (i) => i.id === itemId);
    if (item) return { bundle, item };
  }
  return null;
}

export function column_title(columnId: unknown): string | null {
  for (const [, bundle] of cached_boards()) {
    const cols = Array.isArray(bundle.columns) ? bundle.columns.filter(is_obj) : [];
    const col = (cols as Obj[]).find((c) => c.id === columnId);
    if (col) return String(col.title ?? col.name ?? '');
  }
  return null;
}

export const arg_board = (args: Obj): string | null => {
  const b = args.boardId ?? args.board_id;
  return typeof b === 'string' && b !== '' ? b : null;
};
