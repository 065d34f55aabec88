// The open board's cell values by item and then column. Rows of null-prototype records under
// each item id: a large board (200,000 cells) indexes several times faster than with one joined
// text key per cell, and an edit copies one row instead of the whole index.
import type { Cell, CellValue, Id } from './types';

type Row = Record<Id, CellValue>;

export class CellIndex {
  private constructor(private readonly rows: Map<Id, Row>) {}

  static of(cells: readonly Cell[] | undefined): CellIndex {
    const rows = new Map<Id, Row>();
    for (const c of cells ?? []) {
      let row = rows.get(c.item_id);
      if (row === undefined) rows.set(c.item_id, (row = Object.create(null) as Row));
      row[c.column_id] = c.value;
    }
    return new CellIndex(rows);
  }

  static readonly empty = new CellIndex(new Map());

  /** The stored value, or undefined when the item has none in that column. */
  get(itemId: Id, columnId: Id): CellValue | undefined {
    const row = this.rows.get(itemId);
    return row === undefined ? undefined : row[columnId];
  }

  /** A new index with the given values written; this one is left as it was. */
  with(itemIds: Iterable<Id>, columnId: Id, value: CellValue): CellIndex {
    const rows = new Map(this.rows);
    for (const id of itemIds) {
      const row = Object.assign(Object.create(null) as Row, rows.get(id));
      row[columnId] = value;
      rows.set(id, row);
    }
    return new CellIndex(rows);
  }
}
