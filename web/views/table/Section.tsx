// One group of the table: its head, the windowed rows with their sub-rows, the add row, the
// status strip and the footer.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { useBoard } from '../../board/board';
import { isGroupUntracked, percentComplete } from '../../board/completion';
import type { Group, Id, Item } from '../../board/types';
import { columnTypes, formulaValue } from '../../registry/registry';
import { drag, useTable } from './ctx';
import {
  OVERSCAN,
  rowCountText,
  sectionRows,
  statusStrip,
  visibleWindow,
  type RowWindow,
} from './logic';
import { AddField } from '../common/AddField';
import { NameInput } from './NameInput';
import { Row } from './Row';
import { Icon } from '../../ui/Icon';
import { useBoardReadOnly } from '../common/readOnly';

interface FlatRow {
  item: Item;
  sub: boolean;
  subCount: number;
}

// A short section works out its totals at once and, once painted, draws every column of the
// rows it draws: both are cheap at this size, and every cell of a small board stays in the page.
const SHORT_SECTION = 60;

// About how tall a section's head, and its add row, strip and footer, are.
const PLACE_HEAD = 54;
const PLACE_END = 80;

function sameWindow(a: RowWindow, b: RowWindow) {
  return a.first === b.first && a.end === b.end && a.top === b.top && a.bottom === b.bottom;
}

export const Section = memo(function Section({
  group,
  index,
  estimatedTop,
}: {
  group: Group;
  index: number;
  /** Where the body is expected to begin in the table, until it has been measured. */
  estimatedTop: number;
}) {
  const t = useTable();
  const rows = useBoard((s) => s.rowsFor(group.id));
  const selected = useBoard((s) => s.selected);
  const cellIndex = useBoard((s) => s.cellIndex);
  const formulas = useBoard((s) => s.formulas);
  // Drawn from the board's first rows: the section keeps the height of all its items, and its
  // count, meter, strip and footer wait for the rest.
  const partial = useBoard((s) => s.bundle?.rest === true);
  const counted = useBoard((s) => s.bundle?.counts?.[group.id]);
  const [renaming, setRenaming] = useState(false);
  const [dropHead, setDropHead] = useState(false);
  const [dropAdd, setDropAdd] = useState(false);
  const readOnly = useBoardReadOnly();
  const body = useRef<HTMLDivElement>(null);

  const flat = useMemo(() => {
    const out: FlatRow[] = [];
    for (const r of rows) {
      const kids = t.children.get(r.id) ?? [];
      out.push({ item: r, sub: false, subCount: kids.length });
      if (!t.collapsedSubs.has(r.id))
        for (const k of kids) out.push({ item: k, sub: true, subCount: 0 });
    }
    return out;
  }, [rows, t.children, t.collapsedSubs]);

  const total = flat.length;
  const subRows = useMemo(() => {
    let n = 0;
    for (const r of rows) n += t.children.get(r.id)?.length ?? 0;
    return n;
  }, [rows, t.children]);
  const countText = partial ? '' : rowCountText(rows.length, subRows);
  const placed = sectionRows(total, partial ? counted : undefined);
  const rowHeight = t.rowHeight;
  // The first draw uses the expected place, so sections far down the page start empty, and
  // draws no rows beyond the view: the measured window below adds them once it is painted.
  const [win, setWin] = useState<RowWindow>(() =>
    visibleWindow(
      total,
      rowHeight,
      (t.bus.scroller?.scrollTop ?? 0) - estimatedTop,
      t.bus.scroller?.clientHeight || window.innerHeight,
      0,
    ),
  );

  // A section whose body is expected below the view keeps only its place in the first frame
  // and is drawn right after it is painted.
  const [drawn, setDrawn] = useState(
    () =>
      estimatedTop - (t.bus.scroller?.scrollTop ?? 0) <
      (t.bus.scroller?.clientHeight || window.innerHeight),
  );
  useEffect(() => {
    if (drawn) return;
    let later: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      later = setTimeout(() => setDrawn(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(later);
    };
  }, [drawn]);

  // Until its first frame is painted a short section draws, like a long one, only the columns
  // in view.
  const [painted, setPainted] = useState(false);

  // The footer reads every column of every row; a long section works it out once its end
  // first comes near the view.
  const [nearEnd, setNearEnd] = useState(() => total <= SHORT_SECTION && !partial);

  // Measures where the body sits against the scrolling area and redraws only on a new window.
  useLayoutEffect(() => {
    const measure = () => {
      const sc = t.bus.scroller;
      const el = body.current;
      if (!sc || !el) return;
      const distance = sc.getBoundingClientRect().top - el.getBoundingClientRect().top;
      const viewport = sc.clientHeight || window.innerHeight;
      const next = visibleWindow(total, rowHeight, distance, sc.clientHeight);
      setWin((prev) => (sameWindow(prev, next) ? prev : next));
      if (!partial && distance + viewport >= (total - OVERSCAN) * rowHeight) setNearEnd(true);
    };
    measure();
    // Measured again after the next paint: the first draw only guessed where it sits.
    let later: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      later = setTimeout(() => {
        measure();
        setPainted(true);
      }, 0);
    });
    const off = t.bus.subscribe(measure);
    return () => {
      off();
      cancelAnimationFrame(frame);
      clearTimeout(later);
    };
  }, [t.bus, total, rowHeight, group.collapsed, drawn, partial]);

  const ids = useMemo(() => rows.map((r) => r.id), [rows]);
  const nSelected = useMemo(() => ids.filter((id) => selected.has(id)).length, [ids, selected]);

  const storedOf = (itemId: Id, colId: Id) => cellIndex.get(itemId, colId) ?? null;
  const cellOf = (itemId: Id, colId: Id) => {
    const f = formulas[itemId];
    if (f && Object.hasOwn(f, colId)) return f[colId];
    const v = cellIndex.get(itemId, colId);
    return v === undefined ? null : v;
  };

  // A section kept only as its place in the first frame (below the view) works out none of its
  // totals until it is drawn: short sections would otherwise total every row of the board.
  const shownMeter = drawn && !partial && t.source && !isGroupUntracked(t.tracking, group.id);
  const percent = shownMeter
    ? percentComplete(ids, (i, c) => cellIndex.get(i, c) ?? null, t.source)
    : null;

  const stripCol = t.columns.find((c) => {
    const l = c.settings?.['labels'];
    return c.type === 'status' && Array.isArray(l) && l.length > 0;
  });
  const strip = useMemo(
    () =>
      stripCol && drawn && !partial
        ? statusStrip(
            stripCol,
            flat.map((r) => cellIndex.get(r.item.id, stripCol.id) ?? null),
          )
        : [],
    [stripCol, flat, cellIndex, drawn, partial],
  );
  const stripTotal = strip.reduce((a, s) => a + s.count, 0);

  const showEnd = drawn && !partial && (nearEnd || total <= SHORT_SECTION);
  const footer = useMemo(
    () =>
      t.columns.map((col) => {
        const agg = columnTypes[col.type]?.aggregate;
        if (!agg || !showEnd) return '';
        try {
          // A formula's total reads what its cells show.
          const bundle = useBoard.getState().bundle;
          const values = flat.map((r) =>
            col.type === 'formula'
              ? formulaValue(bundle, col, r.item.id, storedOf, cellOf(r.item.id, col.id))
              : cellOf(r.item.id, col.id),
          );
          return agg(values, col);
        } catch {
          return '';
        }
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [t.columns, flat, cellIndex, formulas, showEnd],
  );

  const onHeadDrop = (e: DragEvent) => {
    setDropHead(false);
    if (drag.kind !== 'group' || drag.id === group.id) return;
    e.preventDefault();
    const dragged = drag.id!;
    drag.kind = null;
    const order = [...t.groups].sort((a, b) => (a.pos ?? 0) - (b.pos ?? 0)).map((g) => g.id);
    const from = order.indexOf(dragged);
    const to = order.indexOf(group.id);
    let before: Id | null = group.id;
    if (from >= 0 && from < to) {
      const rest = order.filter((g) => g !== dragged);
      before = rest[rest.indexOf(group.id) + 1] ?? null;
    }
    void useBoard.getState().reorderGroup(dragged, before);
  };

  if (!drawn) {
    const height = PLACE_HEAD + (group.collapsed ? 0 : placed * rowHeight + PLACE_END);
    return <section className="vt-section" data-group={group.id} style={{ height }} />;
  }

  const visible = flat.slice(win.first, win.end);
  return (
    <section className="vt-section" data-group={group.id}>
      <div
        className={'vt-shead' + (dropHead ? ' vt-drop' : '')}
        style={{ color: group.color }}
        onDragOver={(e) => {
          if (drag.kind !== 'group' || drag.id === group.id) return;
          e.preventDefault();
          setDropHead(true);
        }}
        onDragLeave={() => setDropHead(false)}
        onDrop={onHeadDrop}
      >
        <span
          className="vt-grip"
          draggable
          title="Drag to reorder this section"
          onDragStart={(e) => {
            drag.kind = 'group';
            drag.id = group.id;
            e.dataTransfer.setData('velora/group', group.id);
            e.dataTransfer.effectAllowed = 'move';
          }}
          onDragEnd={() => (drag.kind = null)}
        >
          <Icon name="grip" />
        </span>
        <span className="vt-snum">{String(index + 1).padStart(2, '0')}</span>
        <button
          type="button"
          className="vt-caret"
          aria-label={group.collapsed ? 'Expand group' : 'Collapse group'}
          aria-expanded={!group.collapsed}
          onClick={() => void useBoard.getState().toggleGroup(group.id)}
        >
          <Icon name={group.collapsed ? 'caretRight' : 'caretDown'} />
        </button>
        {renaming ? (
          <NameInput
            label="Group name"
            initial={group.title}
            clean={(text) => text.trim()}
            onSave={(title) => void useBoard.getState().renameGroup(group.id, title)}
            onDone={() => setRenaming(false)}
          />
        ) : (
          <span className="vt-stitle" title={group.title} onClick={() => setRenaming(true)}>
            {group.title}
          </span>
        )}
        {percent !== null && t.source && (
          <span
            className="vt-meter"
            title={`${percent}% complete by ${t.source.column.title}`}
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
          >
            <span className="vt-meter-bar">
              <span style={{ width: `${percent}%` }} />
            </span>
            {percent}%
          </span>
        )}
        <span className="vt-scount">{countText}</span>
        {nSelected > 0 && <span className="vt-ssel">{nSelected} selected</span>}
        <button
          type="button"
          className="vt-caret"
          aria-label="Section menu"
          onClick={(e) =>
            t.openSectionMenu(
              group,
              ids,
              ids.length > 0 && nSelected === ids.length,
              e.clientX,
              e.clientY,
            )
          }
        >
          <Icon name="more" />
        </button>
      </div>
      {!group.collapsed && (
        <>
          <div ref={body} className="vt-body" style={{ borderLeft: `3px solid ${group.color}` }}>
            {/* Each row sits at its own fixed place: rows that scroll in or out move no other
                row, so the rows already drawn are neither laid out nor painted again. */}
            <div className="vt-rows" style={{ height: placed * rowHeight }}>
              {visible.map((r, i) => (
                <Row
                  key={r.item.id}
                  item={r.item}
                  sub={r.sub}
                  groupId={group.id}
                  subCount={r.subCount}
                  top={(win.first + i) * rowHeight}
                  windowed={total > SHORT_SECTION || !painted || partial}
                />
              ))}
            </div>
            <div
              className={'vt-addrow' + (dropAdd ? ' vt-drop' : '')}
              onDragOver={(e) => {
                if (drag.kind !== 'item') return;
                e.preventDefault();
                setDropAdd(true);
              }}
              onDragLeave={() => setDropAdd(false)}
              onDrop={(e) => {
                setDropAdd(false);
                if (drag.kind !== 'item') return;
                e.preventDefault();
                const id = drag.id!;
                drag.kind = null;
                void useBoard.getState().reorderItem(id, group.id, null);
              }}
            >
              <div className="vt-name" style={{ width: t.nameWidth }}>
                {readOnly ? null : (
                  <AddField
                    icon={<Icon name="plus" />}
                    label=" Add item"
                    fieldLabel="New item name"
                    onAdd={(name) => useBoard.getState().addItem(group.id, name)}
                  />
                )}
              </div>
            </div>
          </div>
          {strip.length > 0 && (
            <div className="vt-strip" style={{ width: t.nameWidth }} aria-label="Status summary">
              {strip.map((s) => (
                <span
                  key={String(s.id)}
                  title={`${s.text}: ${s.count}`}
                  style={{ flex: s.count / stripTotal, background: s.color }}
                />
              ))}
            </div>
          )}
          <div className="vt-foot">
            <div className="vt-cell vt-name" style={{ width: t.nameWidth }}>
              {countText}
            </div>
            {t.columns.map((col, i) => (
              <div
                key={col.id}
                className="vt-cell"
                data-col={col.id}
                style={{ width: t.widths[i] }}
              >
                {footer[i]}
              </div>
            ))}
          </div>
        </>
      )}
    </section>
  );
});
