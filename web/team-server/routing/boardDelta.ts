// Laying what changed on a board since a known point over the last full copy the server sent.
// The raw copy is never changed: the answer is a new board sharing the untouched records.

import { is_obj, type Obj } from './args';

type Row = Obj & { id?: unknown };

const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v.filter(is_obj) as Row[]) : []);
const key = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const pos = (r: Obj): number => {
  const n = Number(r.pos);
  return Number.isFinite(n) ? n : 0;
};
const by_pos = (a: Obj, b: Obj) => pos(a) - pos(b);

/** The ids a delta lists, as a list or as the keys of an object. */
export function id_set(v: unknown): Set<string> {
  if (Array.isArray(v)) return new Set(v.map(key));
  if (is_obj(v)) return new Set(Object.keys(v).filter((k) => v[k]));
  return new Set();
}

/** Records of the delta replace the fields of the record with their id, or are added. */
function merge_rows(old: Row[], changed: Row[], dropped: Set<string>): Row[] {
  const out = dropped.size ? old.filter((r) => !dropped.has(key(r.id))) : old.slice();
  if (changed.length === 0) return out.sort(by_pos);
  const at = new Map<string, number>();
  out.forEach((r, i) => at.set(key(r.id), i));
  for (const r of changed) {
    const id = key(r.id);
    if (dropped.has(id)) continue;
    const i = at.get(id);
    if (i === undefined) {
      at.set(id, out.length);
      out.push(r);
    } else {
      out[i] = { ...out[i], ...r };
    }
  }
  return out.sort(by_pos);
}

/** The deleted items: those listed, those of deleted groups and, to any depth, their
 *  sub-items. */
function deleted_items(items: Row[], listed: Set<string>, groups: Set<string>): Set<string> {
  const gone = new Set(listed);
  if (groups.size) for (const it of items) if (groups.has(key(it.group_id))) gone.add(key(it.id));
  if (gone.size === 0) return gone;
  let grew = true;
  while (grew) {
    grew = false;
    for (const it of items) {
      const id = key(it.id);
      if (!gone.has(id) && it.parent_id != null && gone.has(key(it.parent_id))) {
        gone.add(id);
        grew = true;
      }
    }
  }
  return gone;
}

function merge_cells(old: Row[], changed: Row[], items: Set<string>, cols: Set<string>): Row[] {
  const fresh = new Map<string, Map<string, Row>>();
  for (const c of changed) {
    const item = key(c.item_id);
    let byCol = fresh.get(item);
    if (!byCol) fresh.set(item, (byCol = new Map()));
    byCol.set(key(c.column_id), c);
  }
  const out: Row[] = [];
  for (const c of old) {
    const item = key(c.item_id);
    const col = key(c.column_id);
    if (items.has(item) || cols.has(col)) continue;
    const byCol = fresh.get(item);
    const over = byCol?.get(col);
    if (over) {
      out.push(over);
      byCol!.delete(col);
    } else {
      out.push(c);
    }
  }
  for (const byCol of fresh.values()) for (const c of byCol.values()) out.push(c);
  return out;
}

const BOARD_FIELDS = ['seq', 'version', 'visibility', 'your_role'] as const;

/** Whether merging the delta would give the raw copy back: nothing changed, not even the
 *  board's numbers or the reader's access. */
export function leaves_as_is(raw: Obj, delta: Obj): boolean {
  if (!delta.unchanged || delta.board !== undefined) return false;
  const board = is_obj(raw.board) ? raw.board : {};
  return BOARD_FIELDS.every(
    (k) =>
      delta[k] === undefined || delta[k] === null || (board[k] === delta[k] && raw[k] === delta[k]),
  );
}

export function merge_board_delta(raw: Obj, delta: Obj): Obj {
  const board: Obj = { ...(is_obj(raw.board) ? raw.board : {}) };
  if (is_obj(delta.board)) Object.assign(board, delta.board);
  const out: Obj = { ...raw, board };
  for (const k of BOARD_FIELDS) {
    if (delta[k] !== undefined && delta[k] !== null) {
      board[k] = delta[k];
      out[k] = delta[k];
    }
  }
  if (delta.unchanged) return out;

  // Who can be picked on the board comes whole with any change of the board's own record.
  if (Array.isArray(delta.people)) out.people = delta.people;
  const goneGroups = id_set(delta.deleted_groups);
  const goneCols = id_set(delta.deleted_columns);
  out.groups = merge_rows(rows(raw.groups), rows(delta.groups), goneGroups);
  out.columns = merge_rows(rows(raw.columns), rows(delta.columns), goneCols);

  const oldItems = rows(raw.items);
  const newItems = rows(delta.items);
  const goneItems = deleted_items(
    newItems.length ? [...oldItems, ...newItems] : oldItems,
    id_set(delta.deleted_items),
    goneGroups,
  );
  out.items = merge_rows(oldItems, newItems, goneItems);
  out.cells = merge_cells(rows(raw.cells), rows(delta.cells), goneItems, goneCols);
  out.deps = Array.isArray(delta.deps)
    ? rows(delta.deps)
    : goneItems.size
      ? rows(raw.deps).filter(
          (d) => !goneItems.has(key(d.pred_id)) && !goneItems.has(key(d.succ_id)),
        )
      : rows(raw.deps);
  return out;
}
