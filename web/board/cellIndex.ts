// The open board's cell values by item and then column. Each item has one array row, and each
// column one slot number shared by all rows. The bundle lists an item's cells together and in
// the same column order for every item, so building follows the runs: one map lookup per item,
// and a column's slot is found by comparing with the one expected next, without hashing. An
// edit copies one row instead of the whole index.
import type { Cell, CellValue, Id } from './types';

type Row = CellValue[];

/** Column ids and their slots; never changed once made, so indexes can share it. */
interface Slots {
  readonly of: ReadonlyMap<Id, number>;
  readonly ids: readonly Id[];
}

export class CellIndex {
  // The last column read and its slot: readers mostly take one column down many items.
  private lastColumn: Id | null = null;
  private lastSlot: number | undefined = undefined;

  private constructor(
    private readonly rows: Map<Id, Row>,
    private readonly slots: Slots,
  ) {}

  static of(cells: readonly Cell[] | undefined): CellIndex {
    const of = new Map<Id, number>();
    const ids: Id[] = [];
    const rows = new Map<Id, Row>();
    const list = cells ?? [];
    let lastItem: Id | null = null;
    let row: Row = [];
    let next = 0;
    for (let i = 0; i < list.length; i++) {
      const c = list[i];
      if (c.item_id !== lastItem) {
        lastItem = c.item_id;
        const found = rows.get(lastItem);
        if (found === undefined) rows.set(lastItem, (row = []));
        else row = found;
        next = 0;
      }
      const col = c.column_id;
      let slot = next < ids.length && ids[next] === col ? next : of.get(col);
      if (slot === undefined) {
        slot = ids.length;
        ids.push(col);
        of.set(col, slot);
      }
      row[slot] = c.value;
      next = slot + 1;
    }
    return new CellIndex(rows, { of, ids });
  }

  static readonly empty = new CellIndex(new Map(), { of: new Map(), ids: [] });

  /** The stored value, or undefined when the item has none in that column. */
  get(itemId: Id, columnId: Id): CellValue | undefined {
    const row = this.rows.get(itemId);
    if (row === undefined) return undefined;
    let slot = this.lastSlot;
    if (columnId !== this.lastColumn) {
      slot = this.slots.of.get(columnId);
      this.lastColumn = columnId;
      this.lastSlot = slot;
    }
    return slot === undefined ? undefined : row[slot];
  }

  /** A new index with the given values written; this one is left as it was. */
  with(itemIds: Iterable<Id>, columnId: Id, value: CellValue): CellIndex {
    let slots = this.slots;
    let slot = slots.of.get(columnId);
    if (slot === undefined) {
      slot = slots.ids.length;
      slots = {
        of: new Map(slots.of).set(columnId, slot),
        ids: [...slots.ids, columnId],
      };
    }
    const rows = new Map(this.rows);
    for (const id of itemIds) {
      const row = rows.get(id)?.slice() ?? [];
      row[slot] = value;
      rows.set(id, row);
    }
    return new CellIndex(rows, slots);
  }
}
