// A board's cells of the columns a reader needs, by item position. No UI.
import type { BoardBundle, Column, Id, Item } from '../../board/types';
import { IdIndex } from './idIndex';

// The values of the columns read, one stretch of item positions per column, kept in one array
// from board to board (emptied after each): the statistics run while the freshly parsed answers
// fill the young generation, and what they allocate there is what brings the collector in. The
// item ids and both indexes are kept the same way.
const cellValues: unknown[] = [];
const itemIds: Id[] = [];
const columnIndex = new IdIndex([], 2);
const itemIndex = new IdIndex([], 3);

export interface Cells {
  values: unknown[];
  /** Where a column's stretch starts; a column not read gets an empty stretch. */
  at(c: Column): number;
  /** Drops the board's values, so that the array holds none of them between boards. */
  release(): void;
}

// Emptied by a loop: filling a range of a large array allocates in this engine.
function clear(values: unknown[], size: number): void {
  for (let i = 0; i < size; i++) values[i] = undefined;
}

// The cells of the given columns only. A board's other columns (text, tags, links…) are never
// read. Plain index loops: the first boards of a page's start run before the engine has
// optimised anything. One board at a time: the next call reuses what this one returned.
export function columnCells(
  bundle: BoardBundle,
  items: readonly Item[],
  columns: readonly Column[],
): Cells {
  const n = items.length;
  const ids: Id[] = [];
  for (let c = 0; c < columns.length; c++) ids.push(columns[c].id);
  const index = columnIndex.fill(ids);
  // One more stretch, left empty, for columns not read.
  const size = (ids.length + 1) * n;
  // Grown by pushes: an array made at a large length up front is kept as a dictionary. Emptied
  // first as well, in case the last board's figures stopped half-way.
  const values = cellValues;
  while (values.length < size) values.push(undefined);
  clear(values, size);
  while (itemIds.length < n) itemIds.push('');
  for (let i = 0; i < n; i++) itemIds[i] = items[i].id;
  const slots = itemIndex.fill(itemIds, n);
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
      clear(values, size);
      for (let k = 0; k < n; k++) itemIds[k] = '';
    },
  };
}
