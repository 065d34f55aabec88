// Reading and writing cells, the search, and the rows a view shows after search, filters and
// sorts.
import { api } from '../../ipc/ipc';
import type { CellIndex } from '../cellIndex';
import { applyFilters, applySorts, shownColumns } from '../cells';
import type { AutomationRunResult, CellValue, Id, Item } from '../types';
import type { StoreKit } from './kit';
import { itemMap, plural, type BoardState, type FormulaResults, type ViewConfig } from './state';

const EMPTY_ITEMS: Item[] = [];

// Rows of every group for one bundle, search text and view config, built once.
interface RowsCache {
  items: readonly Item[];
  cellIndex: CellIndex;
  formulas: FormulaResults;
  query: string;
  config: ViewConfig;
  byGroup: Map<Id, Item[]>;
  all: Item[];
}
let rowsCache: RowsCache | null = null;

export function resetRowsCache(): void {
  rowsCache = null;
}

function cellText(v: CellValue): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return JSON.stringify(v) ?? '';
}

/** Steps 2 to 5 of a cell write, for the undo entries as well; throws on a failed command. */
export function makeWriteCell(k: StoreKit) {
  const { get, say } = k;
  return async (boardId: Id | null, itemId: Id, columnId: Id, value: CellValue) => {
    k.patchCell(boardId, itemId, columnId, value);
    const res = (await api.setCell(itemId, columnId, value, boardId)) as AutomationRunResult | null;
    if (res?.notifications?.length) say(String(res.notifications[0]));
    if (res?.fired?.length) await get().refresh();
    const s = get();
    const col = s.bundle?.columns.find((c) => c.id === columnId);
    if (col?.type === 'timeline' && s.boardId === boardId) {
      if (s.bundle?.deps.some((d) => d.pred_id === itemId)) await get().cascadeDates(itemId);
      else await get().recalc();
    }
    await get().loadFormulas();
    get().scheduleMirrorRefresh(250);
  };
}

type Actions =
  | 'cell'
  | 'visibleColumns'
  | 'matchesQuery'
  | 'setCell'
  | 'filteredItems'
  | 'rowsFor'
  | 'selectAllVisible'
  | 'bulkSetCell';

export function cellActions(k: StoreKit): Pick<BoardState, Actions> {
  const { set, get, say } = k;
  const writeCell = makeWriteCell(k);

  const rows = (): RowsCache => {
    const s = get();
    const items = s.bundle?.items ?? [];
    const config = s.config();
    const c = rowsCache;
    if (
      c &&
      c.items === items &&
      c.cellIndex === s.cellIndex &&
      c.formulas === s.formulas &&
      c.query === s.query &&
      c.config === config
    ) {
      return c;
    }
    const columns = s.bundle?.columns ?? [];
    const people = s.bundle?.people;
    const reader = (itemId: Id, colId: Id) => get().cell(itemId, colId);
    // Without a search every present item matches; asking for each would read the query
    // again per item.
    const searching = s.query.trim() !== '';
    const live = items.filter((it) => !it.deleted_at && (!searching || s.matchesQuery(it.id)));
    const filtered = applyFilters(live, config.filters, columns, reader, people);
    const all = applySorts(filtered, config.sorts, columns, reader, people);
    const byGroup = new Map<Id, Item[]>();
    for (const it of all) {
      if (it.parent_id || !it.group_id) continue;
      let list = byGroup.get(it.group_id);
      if (!list) byGroup.set(it.group_id, (list = []));
      list.push(it);
    }
    rowsCache = {
      items,
      cellIndex: s.cellIndex,
      formulas: s.formulas,
      query: s.query,
      config,
      byGroup,
      all,
    };
    return rowsCache;
  };

  return {
    cell(itemId, columnId) {
      const s = get();
      const row = s.formulas[itemId];
      if (row && Object.hasOwn(row, columnId)) return row[columnId];
      const v = s.cellIndex.get(itemId, columnId);
      return v === undefined ? null : v;
    },

    visibleColumns() {
      const hidden = new Set(get().config().hidden ?? []);
      return shownColumns(get().bundle?.columns ?? []).filter((c) => !hidden.has(c.id));
    },

    matchesQuery(itemId) {
      const s = get();
      const q = s.query.trim().toLowerCase();
      if (q === '') return true;
      const bundle = s.bundle;
      if (!bundle) return false;
      const item = itemMap(bundle.items).get(itemId);
      if (item?.name.toLowerCase().includes(q)) return true;
      for (const col of bundle.columns) {
        const v = s.cellIndex.get(itemId, col.id);
        if (v !== undefined && v !== null && cellText(v).toLowerCase().includes(q)) return true;
      }
      return false;
    },

    async setCell(itemId, columnId, value, noUndo) {
      const s = get();
      const next = value === undefined ? null : value;
      const prev = s.cellIndex.get(itemId, columnId);
      const old = prev === undefined ? null : prev;
      // Undo and redo act on the item's own board, whichever board is open when they run.
      const item = s.bundle ? itemMap(s.bundle.items).get(itemId) : undefined;
      const boardId = item?.board_id ?? s.boardId;
      if (!noUndo && JSON.stringify(old) !== JSON.stringify(next)) {
        const col = s.bundle?.columns.find((c) => c.id === columnId);
        get().pushUndo({
          label: `edit ${col ? col.title : 'cell'}`,
          undo: () => writeCell(boardId, itemId, columnId, old),
          redo: () => writeCell(boardId, itemId, columnId, next),
        });
      }
      try {
        await writeCell(boardId, itemId, columnId, next);
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },

    filteredItems() {
      return rows().all;
    },

    rowsFor(groupId) {
      return rows().byGroup.get(groupId) ?? EMPTY_ITEMS;
    },

    selectAllVisible() {
      const groups = get().bundle?.groups ?? [];
      const selected = new Set<Id>();
      for (const g of groups) for (const it of get().rowsFor(g.id)) selected.add(it.id);
      set({ selected });
    },

    async bulkSetCell(columnId, value) {
      const s = get();
      const ids = k.selectedIds();
      if (ids.length === 0 || !s.boardId || !s.bundle) return;
      const boardId = s.boardId;
      const cells = s.bundle.cells.slice();
      const cellIndex = s.cellIndex.with(ids, columnId, value);
      const chosen = new Set(ids);
      const seen = new Set<Id>();
      cells.forEach((c, i) => {
        if (c.column_id === columnId && chosen.has(c.item_id)) {
          cells[i] = { ...c, value };
          seen.add(c.item_id);
        }
      });
      for (const id of ids) {
        if (!seen.has(id)) cells.push({ item_id: id, column_id: columnId, value });
      }
      set({ bundle: { ...s.bundle, cells }, cellIndex });
      try {
        await api.bulkSetCell(boardId, ids, columnId, value);
        say(`Updated ${plural(ids.length, 'item')}`);
        await get().refresh();
        if (s.bundle.columns.find((c) => c.id === columnId)?.type === 'timeline') {
          await get().recalc();
        }
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },
  };
}
