// A board's cells of the columns a reader needs, by item position. No UI.
import type { BoardBundle, Column, Id, Item } from '../../board/types';
import { IdIndex } from './idIndex';

// Emptied by a loop: filling a range of a large array allocates in this engine.
function clear(values: unknown[], size: number): void {
  for (let i = 0; i < size; i++) values[i] = undefined;
}

/**
 * The values of the columns read, one stretch of item positions per column, in one array kept
 * from board to board (emptied after each), as are the item ids and both indexes (see
 * scratch.ts). The table itself is kept too: an object made and dropped per board can take its
 * shape with it at the next collection, and the optimised code that reads it then starts over.
 */
export class Cells {
  readonly values: unknown[] = [];
  readonly itemIds: Id[] = [];
  readonly columnIds: Id[] = [];
  readonly columnIndex = new IdIndex([], 2);
  readonly itemIndex = new IdIndex([], 3);
  items = 0;
  size = 0;

  /** Where a column's stretch starts; a column not read gets an empty stretch. */
  at(c: Column): number {
    const k = this.columnIndex.find(c.id);
    return k < 0 ? this.columnIds.length * this.items : k * this.items;
  }

  /** Drops the board's values, so that the array holds none of them between boards. */
  release(): void {
    clear(this.values, this.size);
    for (let k = 0; k < this.items; k++) this.itemIds[k] = '';
  }
}

const table = new Cells();

// The cells of the given columns only. A board's other columns (text, tags, links…) are never
// read. Plain index loops: the first boards of a page's start run before the engine has
// optimised anything. One board at a time: the next call reuses what this one returned.
export function columnCells(
  bundle: BoardBundle,
  items: readonly Item[],
  columns: readonly Column[],
): Cells {
  const n = items.length;
  // Emptied first, in case the last board's figures stopped half-way.
  table.release();
  const ids = table.columnIds;
  ids.length = 0;
  for (let c = 0; c < columns.length; c++) ids.push(columns[c].id);
  const index = table.columnIndex.fill(ids);
  // One more stretch, left empty, for columns not read.
  const size = (ids.length + 1) * n;
  table.items = n;
  table.size = size;
  // Grown by pushes: an array made at a large length up front is kept as a dictionary.
  const values = table.values;
  while (values.length < size) values.push(undefined);
  const itemIds = table.itemIds;
  while (itemIds.length < n) itemIds.push('');
  for (let i = 0; i < n; i++) itemIds[i] = items[i].id;
  const slots = table.itemIndex.fill(itemIds, n);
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
  return table;
}
