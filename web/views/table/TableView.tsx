// The main grid of a project: one section per group, sub-items under their parents, one column
// per visible board column, with drag and drop, resizing, footers and the display settings.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  isGroupUntracked,
  readTracking,
  toggleGroupTracking,
  trackingKey,
  trackingLabels,
  trackingSource,
  useTrackingStore,
} from '../../board/completion';
import { mirrorMatching } from '../../board/mirrorResolve';
import type { Column, Group, Id, Item } from '../../board/types';
import {
  AddColumnMenu,
  ColumnMenu,
  RegistryBoardProvider,
  SectionMenu,
  columnTypes,
  type RegistryBoard,
} from '../../registry/registry';
import { Dialog } from '../../ui/Dialog';
import { BulkBar } from './BulkBar';
import { ScrollBus, TableContext, drag, type TableCtx } from './ctx';
import { DisplayPanel } from './DisplayPanel';
import { rowHeightPx, useTableDisplay } from './display';
import { Header, type ResizeApi } from './Header';
import {
  MIN_COL,
  NAME_COL_DEFAULT,
  columnWindow,
  drawnWidth,
  edgeScrollStep,
  fitWidth,
  sectionRows,
  tableWidth,
} from './logic';
import { RowMenu } from './RowMenu';
import { Section } from './Section';
import './table.css';
import { Icon } from '../../ui/Icon';

const NAME_KEY = 'velora-name-col-width';
const SUBS_KEY = 'velora-collapsed-subs';

function readNameWidth(): number {
  try {
    const n = Number(localStorage.getItem(NAME_KEY));
    return Number.isFinite(n) && n >= MIN_COL ? n : NAME_COL_DEFAULT;
  } catch {
    return NAME_COL_DEFAULT;
  }
}

function readCollapsedSubs(): Set<Id> {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(SUBS_KEY) ?? '[]');
    return new Set(Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
  } catch {
    return new Set();
  }
}

function store(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage unavailable: kept for this page
  }
}

type Menu =
  | { kind: 'row'; item: Item; x: number; y: number }
  | { kind: 'column'; col: Column; x: number; y: number }
  | { kind: 'add'; x: number; y: number }
  | { kind: 'section'; groupId: Id; itemIds: Id[]; all: boolean; x: number; y: number }
  | null;

/** What the registry's cells and menus need, bound to the board store. */
function useRegistryValue(): RegistryBoard {
  const bundle = useBoard((s) => s.bundle);
  const boards = useBoard((s) => s.boards);
  const selected = useBoard((s) => s.selected);
  const boardId = useBoard((s) => s.boardId);
  const version = useTrackingStore((s) => s.version);
  return useMemo(() => {
    const s = useBoard.getState();
    const key = trackingKey(boardId);
    const settings = readTracking(key);
    const source = trackingSource(settings, bundle?.columns ?? []);
    const done = source
      ? trackingLabels(source.column).find((l) => l.id === source.doneId)
      : undefined;
    return {
      bundle,
      boards,
      selected,
      stored: (itemId, colId) => useBoard.getState().cellIndex.get(itemId, colId) ?? null,
      setCell: s.setCell,
      setColumnSettings: s.setColumnSettings,
      renameColumn: s.renameColumn,
      setColumnWidth: s.setColumnWidth,
      removeColumn: s.removeColumn,
      addColumn: s.addColumn,
      renameGroup: s.renameGroup,
      toggleGroup: s.toggleGroup,
      addItem: s.addItem,
      addGroup: s.addGroup,
      reorderGroup: s.reorderGroup,
      recolorGroup: s.recolorGroup,
      // The section menu asks before it calls this.
      removeGroup: (groupId: Id) => s.removeGroup(groupId, true),
      toggleSelect: s.toggleSelect,
      setDep: s.setDep,
      removeDep: s.removeDep,
      gotoKindView: s.gotoKindView,
      completion: source ? { colId: source.column.id, doneId: source.doneId } : null,
      tracking: {
        mode: settings.mode,
        source: source
          ? {
              colId: source.column.id,
              doneId: source.doneId,
              colTitle: source.column.title,
              doneText: done?.text ?? '?',
            }
          : null,
        isGroupShown: (groupId: Id) => !isGroupUntracked(readTracking(key), groupId),
        toggleGroup: (groupId: Id) =>
          useTrackingStore.getState().write(key, toggleGroupTracking(readTracking(key), groupId)),
      },
      mirror: mirrorMatching,
      say: s.say,
      prompt: (title, initial, opts) =>
        Dialog.prompt(title, initial, {
          label: opts?.label,
          placeholder: opts?.placeholder,
          confirmText: opts?.confirmText,
        }),
      confirm: (title, opts) => Dialog.confirm(title, opts),
    };
    // version: a tracking write redraws
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bundle, boards, selected, boardId, version]);
}

export function TableView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = useBoard((s) => s.boardId);
  const config = useBoard((s) => s.config());
  const trackingVersion = useTrackingStore((s) => s.version);
  const { settings: display } = useTableDisplay();
  const registry = useRegistryValue();

  const [nameWidth, setNameWidth] = useState(readNameWidth);
  const [live, setLive] = useState<Record<string, number>>({});
  const [collapsedSubs, setCollapsedSubs] = useState(readCollapsedSubs);
  const [editingId, setEditingId] = useState<Id | null>(null);
  const [menu, setMenu] = useState<Menu>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const [bus] = useState(() => new ScrollBus());

  const columnsAll = bundle?.columns;
  const columns = useMemo(
    () => useBoard.getState().visibleColumns(),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [columnsAll, config],
  );
  // Fitted widths look at the first 400 items once per bundle and column list.
  const items = bundle?.items;
  const fits = useMemo(() => {
    const list = items ?? [];
    const cell = useBoard.getState().cell;
    return columns.map((c) =>
      c.width > 0 ? 0 : fitWidth(c, list, cell, useBoard.getState().bundle?.people),
    );
  }, [columns, items]);
  // The longest footer any group shows, so a fixed-width column never cuts its total.
  const cellIndex = useBoard((s) => s.cellIndex);
  const partial = bundle?.rest === true;
  const footers = useMemo(() => {
    const summed = columns.map((c) => {
      const agg = columnTypes[c.type]?.aggregate;
      return agg && c.width <= 0 && c.type !== 'formula' && !partial ? agg : null;
    });
    // Only columns drawn at their fitted width need their totals measured: with none, the
    // items are not grouped at all (a walk over every item before the first frame).
    if (summed.every((agg) => agg === null)) return summed.map(() => '');
    const present = (items ?? []).filter((it) => !it.deleted_at);
    const groupOf = new Map<Id, Id | null>(present.map((it) => [it.id, it.group_id]));
    const byGroup = new Map<Id | null, Item[]>();
    for (const it of present) {
      // A sub-item is summed in its parent's group.
      const g = it.parent_id ? (groupOf.get(it.parent_id) ?? null) : it.group_id;
      let list = byGroup.get(g);
      if (!list) byGroup.set(g, (list = []));
      list.push(it);
    }
    return columns.map((c, i) => {
      const agg = summed[i];
      if (!agg) return '';
      let longest = '';
      for (const list of byGroup.values()) {
        let text: string;
        try {
          text = agg(
            list.map((it) => cellIndex.get(it.id, c.id) ?? null),
            c,
          );
        } catch {
          text = '';
        }
        if ([...text].length > [...longest].length) longest = text;
      }
      return longest;
    });
  }, [columns, items, cellIndex, partial]);
  const widths = columns.map((c, i) => live[c.id] ?? drawnWidth(c, fits[i], footers[i]));
  const shownName = live['__name__'] ?? nameWidth;

  const children = useMemo(() => {
    const m = new Map<Id, Item[]>();
    for (const it of items ?? []) {
      if (!it.parent_id || it.deleted_at) continue;
      let list = m.get(it.parent_id);
      if (!list) m.set(it.parent_id, (list = []));
      list.push(it);
    }
    for (const list of m.values()) list.sort((a, b) => a.pos - b.pos);
    return m;
  }, [items]);

  const groups = useMemo(
    () => [...(bundle?.groups ?? [])].sort((a, b) => (a.pos ?? 0) - (b.pos ?? 0)),
    [bundle?.groups],
  );

  const tracking = useMemo(
    () => readTracking(trackingKey(boardId)),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [boardId, trackingVersion],
  );
  const source = useMemo(() => trackingSource(tracking, columnsAll ?? []), [tracking, columnsAll]);

  // Expected body tops of the sections (head, rows, add row, strip and footer of those above).
  const rowHeight = rowHeightPx(display.rowHeight);
  const counts = bundle?.counts;
  const tops = useMemo(() => {
    const out: number[] = [];
    let y = 40;
    for (const g of groups) {
      y += 18 + 36;
      out.push(y);
      if (g.collapsed) continue;
      let n = 0;
      for (const r of useBoard.getState().rowsFor(g.id)) {
        n += 1 + (collapsedSubs.has(r.id) ? 0 : (children.get(r.id)?.length ?? 0));
      }
      y += sectionRows(n, counts?.[g.id]) * rowHeight + 40 + 10 + 30;
    }
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [groups, children, collapsedSubs, rowHeight, items, config, counts]);

  const toggleSubs = useCallback((itemId: Id) => {
    setCollapsedSubs((prev) => {
      const next = new Set(prev);
      if (next.has(itemId)) next.delete(itemId);
      else next.add(itemId);
      store(SUBS_KEY, JSON.stringify([...next]));
      return next;
    });
  }, []);

  const byId = useMemo(() => new Map((columnsAll ?? []).map((c) => [c.id, c])), [columnsAll]);

  const widthsKey = widths.join(',');
  const ctx: TableCtx = useMemo(
    () => ({
      boardId,
      columns,
      widths,
      nameWidth: shownName,
      rowHeight,
      wrap: display.wrap,
      rules: display.rules,
      columnById: (id) => byId.get(id),
      people: bundle?.people ?? [],
      groups,
      children,
      collapsedSubs,
      toggleSubs,
      tracking,
      source,
      bus,
      editingId,
      setEditingId,
      openRowMenu: (item, x, y) => setMenu({ kind: 'row', item, x, y }),
      openSectionMenu: (g: Group, itemIds, all, x, y) =>
        setMenu({ kind: 'section', groupId: g.id, itemIds, all, x, y }),
      openColumnMenu: (col, x, y) => setMenu({ kind: 'column', col, x, y }),
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      boardId,
      columns,
      widthsKey,
      shownName,
      display,
      byId,
      bundle?.people,
      groups,
      children,
      collapsedSubs,
      toggleSubs,
      tracking,
      source,
      bus,
      editingId,
    ],
  );

  // The columns in view, for the rows of long sections. Until the table scrolls or resizes,
  // rows assume the window's width at the left edge (see Row): asking the scroller here would
  // lay out the whole table before its rows are drawn again with other columns.
  const colsInput = useRef({ widths, nameWidth: shownName });
  const updateCols = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const { widths: w, nameWidth: n } = colsInput.current;
    bus.setCols(columnWindow(w, n, el.scrollLeft, el.clientWidth || window.innerWidth));
  }, [bus]);
  const colsShown = useRef(false);
  useLayoutEffect(() => {
    colsInput.current = { widths, nameWidth: shownName };
    if (colsShown.current) updateCols();
    else colsShown.current = true;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [updateCols, widthsKey, shownName]);

  // Scroll and resize: one recomputation per animation frame.
  useLayoutEffect(() => {
    bus.attach(scroller.current);
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        updateCols();
        bus.emit();
      });
    };
    const el = scroller.current;
    el?.addEventListener('scroll', schedule, { passive: true });
    window.addEventListener('resize', schedule);
    return () => {
      el?.removeEventListener('scroll', schedule);
      window.removeEventListener('resize', schedule);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [bus, updateCols]);

  // Another board starts at the left edge. A new scroller already does, and asking it would
  // lay out the whole table before its first paint.
  const shownBoard = useRef(boardId);
  useEffect(() => {
    if (shownBoard.current === boardId) return;
    shownBoard.current = boardId;
    scroller.current?.scrollTo?.({ left: 0 });
  }, [boardId]);

  // Edge scrolling while a column is dragged.
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    let frame = 0;
    let point: { x: number; y: number } | null = null;
    const step = () => {
      frame = 0;
      if (!point || drag.kind !== 'column') return;
      const r = el.getBoundingClientRect();
      const dx = edgeScrollStep(r.right - point.x) - edgeScrollStep(point.x - r.left);
      const dy = edgeScrollStep(r.bottom - point.y) - edgeScrollStep(point.y - r.top);
      if (dx !== 0 || dy !== 0) {
        el.scrollLeft += dx;
        el.scrollTop += dy;
        frame = requestAnimationFrame(step);
      }
    };
    const over = (e: DragEvent) => {
      if (drag.kind !== 'column') return;
      point = { x: e.clientX, y: e.clientY };
      if (!frame) frame = requestAnimationFrame(step);
    };
    const stop = () => {
      point = null;
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
    };
    el.addEventListener('dragover', over);
    window.addEventListener('dragend', stop);
    window.addEventListener('drop', stop);
    return () => {
      stop();
      el.removeEventListener('dragover', over);
      window.removeEventListener('dragend', stop);
      window.removeEventListener('drop', stop);
    };
  }, []);

  const resize: ResizeApi = useMemo(
    () => ({
      onLive: (id, width) =>
        setLive((prev) => {
          const next = { ...prev };
          if (width === null) delete next[id];
          else next[id] = width;
          return next;
        }),
      onNameWidth: (width) => {
        const w = Math.max(MIN_COL, Math.round(width));
        setNameWidth(w);
        store(NAME_KEY, String(w));
      },
    }),
    [],
  );

  const closeMenu = useCallback(() => setMenu(null), []);

  const addGroup = async () => {
    const name = await Dialog.prompt('New group', 'New Group', {
      label: 'Group name',
      confirmText: 'Add group',
    });
    const t = name?.trim() ?? '';
    if (t !== '') await useBoard.getState().addGroup(t);
  };

  if (!bundle) return null;

  return (
    <RegistryBoardProvider value={registry}>
      <TableContext.Provider value={ctx}>
        <div className="vt-root" data-view-module="TableView">
          <div className="grid-scroll" ref={scroller}>
            <div className="vt-table" style={{ width: tableWidth(shownName, widths) }}>
              <Header resize={resize} onAddColumn={(x, y) => setMenu({ kind: 'add', x, y })} />
              {groups.map((g, i) => (
                <Section key={g.id} group={g} index={i} estimatedTop={tops[i]} />
              ))}
              <div style={{ position: 'sticky', left: 0, width: 'max-content' }}>
                <button type="button" className="vt-addgroup" onClick={() => void addGroup()}>
                  <Icon name="plus" /> Add group
                </button>
              </div>
            </div>
          </div>
          <BulkBar />
          <DisplayPanel />
          {menu?.kind === 'row' && (
            <RowMenu item={menu.item} x={menu.x} y={menu.y} onClose={closeMenu} />
          )}
          {menu?.kind === 'column' && (
            <ColumnMenu column={menu.col} x={menu.x} y={menu.y} onClose={closeMenu} />
          )}
          {menu?.kind === 'add' && <AddColumnMenu x={menu.x} y={menu.y} onClose={closeMenu} />}
          {menu?.kind === 'section' && (
            <SectionMenu
              groupId={menu.groupId}
              itemIds={menu.itemIds}
              allSelected={menu.all}
              x={menu.x}
              y={menu.y}
              onClose={closeMenu}
            />
          )}
        </div>
      </TableContext.Provider>
    </RegistryBoardProvider>
  );
}
