// The user's own work across every project: the items whose people cells name the signed-in
// user, with their status and due date, and the two edits the My work page makes to them.
import { useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import { trackingLabels } from '../../board/completion';
import type { BoardBundle, Column, Id, Item } from '../../board/types';
import { api } from '../../ipc/ipc';
import { stored_user } from '../../team-server/serverUser';
import { personIdsOf } from '../chart/cards';
import { loadHome, useHomeData } from './loader';
import { DONE_WORDS, timeOf } from './project';

export const MYWORK_CHANGED = 'velora.mywork-changed';
export const MYWORK_REFRESH_MS = 60_000;

/** Who the signed-in user is, as people cells may name them. */
export interface Me {
  personId?: string;
  userId?: string;
  email?: string;
}

/** The stored team-server user as a `Me`, or null. */
export function storedMe(): Me | null {
  const u = stored_user();
  return u ? { userId: u.id, email: u.email } : null;
}

export interface MyWorkItem {
  boardId: Id;
  boardName: string;
  item: Item;
  statusColumn: Column | null;
  status: { id: number; text: string; color: string } | null;
  dueColumn: Column | null;
  due: number | null;
  done: boolean;
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

// A status column's labels, read once per board rather than once per item.
interface Labels {
  list: unknown[];
  labels: { id: number; text: string }[];
}

function labelsOf(col: Column): Labels {
  const raw = col.settings?.['labels'];
  return { list: Array.isArray(raw) ? raw : [], labels: trackingLabels(col) };
}

function statusOf({ list, labels }: Labels, v: unknown): MyWorkItem['status'] {
  const id = isObj(v) ? v.id : v;
  if (typeof id !== 'number') return null;
  const at = labels.findIndex((l) => l.id === id);
  if (at < 0)
    return isObj(v) && typeof v.text === 'string' ? { id, text: v.text, color: '' } : null;
  const colour = isObj(list[at]) ? (list[at] as Obj).color : '';
  return { id, text: labels[at].text, color: typeof colour === 'string' ? colour : '' };
}

// Each bundle's items for one user, kept while the bundle object stays the same: loads publish
// the bundles again as more arrive, and pages redraw far more often than a board changes.
const itemsCache = new WeakMap<BoardBundle, { who: string; items: MyWorkItem[] }>();

/** The live items of the non-archived boards whose people cells name `me`. */
export function myWorkItems(bundles: readonly BoardBundle[], me: Me | null): MyWorkItem[] {
  if (!me || !(me.personId || me.userId || me.email)) return [];
  const who = [me.personId ?? '', me.userId ?? '', me.email ?? ''].join('\n');
  const out: MyWorkItem[] = [];
  for (const b of bundles) {
    const hit = itemsCache.get(b);
    if (hit && hit.who === who) {
      out.push(...hit.items);
      continue;
    }
    const items = bundleItems(b, me);
    itemsCache.set(b, { who, items });
    out.push(...items);
  }
  return out;
}

function bundleItems(b: BoardBundle, me: Me): MyWorkItem[] {
  if (b.board.archived) return [];
  const email = me.email?.trim().toLowerCase() ?? '';
  const out: MyWorkItem[] = [];
  const mine = new Set(
    b.people
      .filter(
        (p) =>
          p.id === me.personId ||
          p.id === me.userId ||
          (email !== '' && p.email.trim().toLowerCase() === email),
      )
      .map((p) => p.id),
  );
  if (me.personId) mine.add(me.personId);
  if (me.userId) mine.add(me.userId);
  const cols = [...b.columns].sort((x, y) => x.pos - y.pos);
  const peopleCols = cols.filter((c) => c.type === 'people');
  if (peopleCols.length === 0) return out;
  const statusCol = cols.find((c) => c.type === 'status') ?? null;
  const dueCol = cols.find((c) => c.type === 'date' || c.type === 'timeline') ?? null;
  // Only the cells of these columns are kept: a board holds many more than My work reads.
  const byColumn = new Map<Id, Map<Id, unknown>>();
  for (const c of [...peopleCols, statusCol, dueCol]) if (c) byColumn.set(c.id, new Map());
  for (const c of b.cells) byColumn.get(c.column_id)?.set(c.item_id, c.value);
  const cell = (i: Id, c: Column) => byColumn.get(c.id)?.get(i);
  const labels = statusCol ? labelsOf(statusCol) : null;
  // The user's items from the people cells there are, rather than every item's cells asked for.
  const mineItems = new Set<Id>();
  for (const c of peopleCols) {
    for (const [item, v] of byColumn.get(c.id) ?? []) {
      if (personIdsOf(v).some((id) => mine.has(id))) mineItems.add(item);
    }
  }
  if (mineItems.size === 0) return out;
  for (const it of b.items) {
    if (it.deleted_at || !mineItems.has(it.id)) continue;
    const status = statusCol && labels ? statusOf(labels, cell(it.id, statusCol)) : null;
    out.push({
      boardId: b.board.id,
      boardName: b.board.name,
      item: it,
      statusColumn: statusCol,
      status,
      dueColumn: dueCol,
      due: dueCol ? timeOf(cell(it.id, dueCol)) : null,
      done: status !== null && DONE_WORDS.test(status.text),
    });
  }
  return out;
}

/** The value a due-date change writes: a date cell's `date`; a timeline's `to`, its `from`
 * moved back when it would fall after the new end. */
export function dueValue(column: Column, old: unknown, due: number): unknown {
  if (column.type === 'timeline') {
    const prev = isObj(old) ? old : {};
    const from = typeof prev.from === 'number' && prev.from <= due ? prev.from : due;
    return { ...prev, from, to: due };
  }
  return { ...(isObj(old) ? old : {}), date: due };
}

async function write(boardId: Id, itemId: Id, column: Column, value: unknown): Promise<void> {
  const store = useBoard.getState();
  if (store.boardId === boardId && store.bundle) await store.setCell(itemId, column.id, value);
  else await api.setCell(itemId, column.id, value, boardId);
  window.dispatchEvent(new CustomEvent(MYWORK_CHANGED));
}

export async function setMyWorkDue(entry: MyWorkItem, due: number): Promise<void> {
  const col = entry.dueColumn;
  if (!col) return;
  const store = useBoard.getState();
  const old =
    store.boardId === entry.boardId
      ? store.cell(entry.item.id, col.id)
      : (useHomeData
          .getState()
          .data?.bundles.find((b) => b.board.id === entry.boardId)
          ?.cells.find((c) => c.item_id === entry.item.id && c.column_id === col.id)?.value ??
        null);
  await write(entry.boardId, entry.item.id, col, dueValue(col, old, due));
}

export async function setMyWorkStatus(
  entry: MyWorkItem,
  label: { id: number; text: string },
): Promise<void> {
  if (!entry.statusColumn) return;
  await write(entry.boardId, entry.item.id, entry.statusColumn, {
    id: label.id,
    text: label.text,
  });
}

/** The user's items, kept fresh every minute and whenever they change. */
export function useMyWork(me: Me | null): MyWorkItem[] {
  const data = useHomeData((s) => s.data);
  const [, setTick] = useState(0);
  useEffect(() => {
    const refresh = () => {
      void loadHome(true).then(() => setTick((t) => t + 1));
    };
    void loadHome();
    const timer = setInterval(refresh, MYWORK_REFRESH_MS);
    window.addEventListener(MYWORK_CHANGED, refresh);
    return () => {
      clearInterval(timer);
      window.removeEventListener(MYWORK_CHANGED, refresh);
    };
  }, []);
  return useMemo(() => myWorkItems(data?.bundles ?? [], me), [data, me]);
}
