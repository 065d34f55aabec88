// A board's cells of the columns a reader needs, by item position. No UI.
import type { BoardBundle, Column, Id, Item } from '../../board/types';
import { IdIndex } from './idIndex';

// The values of the columns read, one stretch of item positions per column, kept in one array
// from board to board (emptied after each): the statistics run while the freshly parsed answers
// fill the young generation, and what they allocate there is what brings the collector in.
const cellValues: unknown[] = [];
const itemIds: Id[] = [];

export interface Cells {
  values: unknown[];
  /** Where a column's stretch starts; a column not read gets an empty stretch. */
  at(c: Column): number;
  /** Drops the board's values, so that the array holds none of them between boards. */
  release(): void;
}

// The cells of the given columns only. A board's other columns (text, tags, links…) are never
// read. Plain index loops: the first boards of a page's start run before the engine has
// optimised anything.
export function columnCells(
  bundle: BoardBundle,
  items: readonly Item[],
  columns: Iterable<Column>,
): Cells {
  const n = items.length;
  const ids = [...columns].map((c) => c.id);
  const index = new IdIndex(ids, 2);
  // One more stretch, left empty, for columns not read.
  const size = (ids.length + 1) * n;
  // Grown by pushes: an array made at a large length up front is kept as a dictionary. Emptied
  // first as well, in case the last board's figures stopped half-way.
  const values = cellValues;
  while (values.length < size) values.push(undefined);
  values.fill(undefined, 0, size);
  itemIds.length = n;
  for (let i = 0; i < n; i++) itemIds[i] = items[i].id;
  const slots = new IdIndex(itemIds, 3);
  // Cells come grouped by item: one look-up per run of the same item.
  const cells = bundle.cells;
  let lastItem: Id | null = null;
  let i = -1;
  for (let j = 0; j < cells.length; j++) {
    const c = cells[j];
    const k = index.find(c.column_id);
    if (k < 0) continue;
    const item = c.item_id;
    if (item !== lastItem) {
      lastItem = item;
      i = slots.find(item);
    }
    if (i >= 0) values[k * n + i] = c.value;
  }
  const none = ids.length * n;
  return {
    values,
    at: (c) => {
      const k = index.find(c.id);
      return k < 0 ? none : k * n;
    },
    release: () => {
      values.fill(undefined, 0, size);
      itemIds.length = 0;
    },
  };
}
