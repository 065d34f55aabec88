// Fields read from the open board: the items table and the dashboard cards. Worked out from a
// board bundle each time a document is shown or saved, and stored so the last figures stay.
import { displayValue } from '../board/cells';
import { isFinished, type TrackingSource } from '../board/completion';
import {
  DAY_MS,
  parseIsoDay,
  type BoardBundle,
  type Column,
  type Item,
  type Ms,
} from '../board/types';
import {
  CARD_LABELS,
  type Card,
  type CardKey,
  type DocField,
  type ItemsSelection,
  type ItemsTable,
  type WriterDocument,
} from './model';
import { SHORT_MONTH_NAMES as SHORT_MONTHS } from '../board/months';

const FINISHED_TEXT = /^(done|complete|completed|closed|finished|signed off)$/i;
const LIVE_COLUMN_TYPES = new Set(['status', 'people', 'timeline', 'date']);

export interface LiveContext {
  bundle: BoardBundle;
  /** The board's completion tracking; null when it is off or has no status column. */
  tracking: TrackingSource | null;
  now: Ms;
}

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

function toMs(v: unknown): Ms | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return parseIsoDay(v);
  return null;
}

function shortDay(t: Ms, now: Ms): string {
  const d = new Date(t);
  const base = `${d.getDate()} ${SHORT_MONTHS[d.getMonth()]}`;
  return d.getFullYear() === new Date(now).getFullYear() ? base : `${base} ${d.getFullYear()}`;
}

function cellText(col: Column, value: unknown, ctx: LiveContext): string {
  if (col.type === 'timeline' && isObj(value)) {
    const from = toMs(value['from'] ?? value['start']);
    const to = toMs(value['to'] ?? value['end']);
    if (from === null && to === null) return '';
    const parts = [from, to].filter((t): t is Ms => t !== null).map((t) => shortDay(t, ctx.now));
    return parts.join(' → ');
  }
  if (col.type === 'date') {
    const t = toMs(isObj(value) ? value['date'] : value);
    return t === null ? '' : shortDay(t, ctx.now);
  }
  return displayValue(value, col, ctx.bundle.people);
}

function cellReader(bundle: BoardBundle): (itemId: string, colId: string) => unknown {
  const map = new Map<string, unknown>();
  for (const c of bundle.cells) map.set(`${c.item_id}\u0000${c.column_id}`, c.value);
  return (itemId, colId) => map.get(`${itemId}\u0000${colId}`);
}

const liveItems = (bundle: BoardBundle): Item[] =>
  bundle.items.filter((i) => i.deleted_at === null);

/** What "Items from the Table" starts with: up to four of the board's dated, status and people columns. */
export function defaultItemsSelection(bundle: BoardBundle): ItemsSelection {
  const cols = [...bundle.columns]
    .sort((a, b) => a.pos - b.pos)
    .filter((c) => LIVE_COLUMN_TYPES.has(c.type))
    .slice(0, 4);
  return {
    colIds: cols.map((c) => c.id),
    colTitles: cols.map((c) => c.title),
    itemIds: [],
    mode: 'all',
  };
}

function chosenColumns(sel: ItemsSelection, columns: readonly Column[]): Column[] {
  const byId = sel.colIds
    .map((id) => columns.find((c) => c.id === id))
    .filter((c): c is Column => c !== undefined);
  if (byId.length > 0 || !sel.colTitles) return byId;
  // The columns were deleted and made again: their titles still find them.
  const key = (t: string) => t.trim().toLowerCase();
  return sel.colTitles
    .map((t) => columns.find((c) => key(c.title) === key(t)))
    .filter((c): c is Column => c !== undefined);
}

export function liveItemsTable(sel: ItemsSelection, ctx: LiveContext): ItemsTable {
  const { bundle } = ctx;
  const cell = cellReader(bundle);
  const groupPos = new Map(bundle.groups.map((g) => [g.id, g]));
  let items = liveItems(bundle);
  if (sel.mode === 'pick') {
    const picked = new Set(sel.itemIds);
    items = items.filter((i) => picked.has(i.id));
  } else {
    if (sel.groupTitles && sel.groupTitles.length > 0) {
      const wanted = new Set(sel.groupTitles.map((t) => t.trim().toLowerCase()));
      items = items.filter((i) => {
        const g = i.group_id === null ? undefined : groupPos.get(i.group_id);
        return g !== undefined && wanted.has(g.title.trim().toLowerCase());
      });
    }
    if (sel.openOnly) {
      const statusCols = bundle.columns.filter((c) => c.type === 'status');
      items = items.filter(
        (i) =>
          !statusCols.some((c) =>
            FINISHED_TEXT.test(displayValue(cell(i.id, c.id), c, bundle.people).trim()),
          ),
      );
    }
  }
  const gpos = (i: Item) =>
    i.group_id === null ? Infinity : (groupPos.get(i.group_id)?.pos ?? Infinity);
  items = [...items].sort((a, b) => gpos(a) - gpos(b) || a.pos - b.pos);
  const cols = chosenColumns(sel, bundle.columns);
  return {
    headers: ['Item', ...cols.map((c) => c.title)],
    rows: items.map((i) => [i.name, ...cols.map((c) => cellText(c, cell(i.id, c.id), ctx))]),
  };
}

function endOf(value: unknown): Ms | null {
  if (!isObj(value)) return toMs(value);
  for (const k of ['to', 'end', 'date', 'value']) {
    const t = toMs(value[k]);
    if (t !== null) return t;
  }
  return null;
}

function localMidnight(t: Ms): Ms {
  const d = new Date(t);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function liveCards(keys: readonly CardKey[], ctx: LiveContext): Card[] {
  const { bundle, tracking } = ctx;
  const cell = cellReader(bundle);
  const items = liveItems(bundle);
  const dated = bundle.columns.filter((c) => c.type === 'timeline' || c.type === 'date');
  const today = localMidnight(ctx.now);
  const ends: { end: Ms | null; milestone: boolean }[] = [];
  for (const i of items)
    for (const c of dated) {
      const v = cell(i.id, c.id);
      if (v === undefined || v === null) continue;
      const end = endOf(v);
      ends.push({
        end: end === null ? null : localMidnight(end),
        milestone: isObj(v) && Boolean(v['milestone']),
      });
    }
  const pct = tracking
    ? Math.round(
        (items.filter((i) => isFinished(cell(i.id, tracking.column.id), tracking)).length /
          Math.max(items.length, 1)) *
          100,
      )
    : null;
  const card = (key: CardKey, value: string, sub = ''): Card => ({
    key,
    label: CARD_LABELS[key],
    value,
    sub,
  });
  return keys.map((key) => {
    switch (key) {
      case 'total':
        return card(key, String(items.length), 'items on the board');
      case 'done':
      case 'open': {
        if (pct === null) return card(key, '—', 'no status column chosen');
        const done = Math.round((pct / 100) * items.length);
        return card(key, String(key === 'done' ? done : items.length - done));
      }
      case 'pct':
        return pct === null
          ? card(key, 'Not tracking', 'pick a status column')
          : card(key, `${pct}%`);
      case 'groups':
        return card(key, String(bundle.groups.length));
      case 'people': {
        const ids = new Set<unknown>();
        for (const c of bundle.columns.filter((col) => col.type === 'people'))
          for (const i of items) {
            const v = cell(i.id, c.id);
            const list = isObj(v) ? v['ids'] : undefined;
            if (Array.isArray(list)) list.forEach((id) => ids.add(id));
          }
        return card(key, String(ids.size));
      }
      case 'overdue':
        return card(key, String(ends.filter((e) => e.end !== null && e.end < today).length));
      case 'duesoon':
        return card(
          key,
          String(
            ends.filter((e) => e.end !== null && e.end >= today && e.end <= today + 7 * DAY_MS)
              .length,
          ),
        );
      case 'milestones':
        return card(key, String(ends.filter((e) => e.milestone).length));
    }
  });
}

/** Recomputes the live fields when the document belongs to the board in hand; otherwise the stored figures stay. */
export function refreshLiveFields(doc: WriterDocument, ctx: LiveContext | null): WriterDocument {
  if (!ctx || ctx.bundle.board.id !== doc.boardId) return doc;
  const refresh = (f: DocField): DocField => {
    if (f.kind === 'items' && f.sel) return { ...f, table: liveItemsTable(f.sel, ctx) };
    if (f.kind === 'cards' && f.cardSel) return { ...f, cards: liveCards(f.cardSel, ctx) };
    return f;
  };
  return { ...doc, sections: doc.sections.map((s) => ({ ...s, fields: s.fields.map(refresh) })) };
}
