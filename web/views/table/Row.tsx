// One row of a section: the name cell with its controls, then one registry cell per column.
import {
  memo,
  useCallback,
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type DragEvent,
} from 'react';
import { isEmptyValue, useBoard } from '../../board/board';
import { isFinished } from '../../board/completion';
import type { CellValue, Column, Id, Item, Person } from '../../board/types';
import { columnTypes } from '../../registry/registry';
import { drag, useTable } from './ctx';
import {
  cleanName,
  columnWindow,
  deadlineTint,
  evaluateColourRules,
  plural,
  readableTextColour,
  tintColour,
  type RuleHit,
} from './logic';
import { NameInput } from './NameInput';
import { READ_ONLY_TITLE, useBoardReadOnly } from '../common/readOnly';
import { Icon } from '../../ui/Icon';

const NO_CLEAR = new Set(['formula', 'created_at', 'dependency', 'worldclock', 'mirror']);

const CellBox = memo(function CellBox(props: {
  itemId: Id;
  col: Column;
  width: number;
  value: CellValue;
  people: Person[];
  hit: RuleHit | undefined;
  tint: string | null;
}) {
  const { itemId, col, value, hit } = props;
  // The clear button shows only under the pointer; drawing it for every cell of every row
  // would double the nodes each scrolled-in row costs.
  const [hover, setHover] = useState(false);
  const onChange = useCallback(
    (v: CellValue) => void useBoard.getState().setCell(itemId, col.id, v === undefined ? null : v),
    [itemId, col.id],
  );
  const Cell = columnTypes[col.type]?.Cell;
  const readOnly = useBoardReadOnly();
  const style = hit
    ? {
        width: props.width,
        background: hit.colour,
        color: readableTextColour(hit.colour),
        fontWeight: 700,
      }
    : { width: props.width };
  return (
    <div
      className={'vt-cell' + (props.tint ? ` vt-tint-${props.tint}` : '')}
      style={style}
      data-col={col.id}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
    >
      {!Cell ? (
        '—'
      ) : readOnly ? (
        // Shown as it is, with none of its pickers.
        <div className="vt-cell-ro" inert title={READ_ONLY_TITLE}>
          <Cell value={value} col={col} people={props.people} itemId={itemId} onChange={onChange} />
        </div>
      ) : (
        <Cell value={value} col={col} people={props.people} itemId={itemId} onChange={onChange} />
      )}
      {hover && !readOnly && !NO_CLEAR.has(col.type) && !isEmptyValue(value) && (
        <button
          type="button"
          className="vt-clear"
          title={`Clear ${col.title}`}
          aria-label={`Clear ${col.title}`}
          onClick={() => onChange(null)}
        >
          <Icon name="close" size={12} />
        </button>
      )}
    </div>
  );
});

export const Row = memo(function Row(props: {
  item: Item;
  sub: boolean;
  groupId: Id;
  subCount: number;
  /** The row's place in its section's rows. */
  top: number;
  /** A row of a long section draws only the columns in view. */
  windowed: boolean;
}) {
  const { item, sub, groupId, subCount, top, windowed } = props;
  const t = useTable();
  const cols =
    useSyncExternalStore(t.bus.subscribeCols, () => t.bus.cols) ??
    columnWindow(t.widths, t.nameWidth, 0, window.innerWidth);
  const n = t.columns.length;
  const first = windowed ? Math.min(cols.first, n) : 0;
  const end = windowed ? Math.min(cols.end, n) : n;
  let before = 0;
  let after = 0;
  for (let i = 0; i < first; i++) before += t.widths[i];
  for (let i = end; i < n; i++) after += t.widths[i];
  const selected = useBoard((s) => s.selected.has(item.id));
  const isOpen = useBoard((s) => s.openItem === item.id);
  const cellIndex = useBoard((s) => s.cellIndex);
  const formulas = useBoard((s) => s.formulas);
  const updates = useBoard((s) => s.updateCounts[item.id] ?? 0);
  const [dropping, setDropping] = useState(false);
  // The row's action buttons exist only while the pointer is over the row (they show on hover).
  const [hover, setHover] = useState(false);
  const clickTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(clickTimer.current), []);

  const cellOf = (colId: Id): CellValue => {
    const f = formulas[item.id];
    if (f && Object.hasOwn(f, colId)) return f[colId];
    const v = cellIndex.get(item.id, colId);
    return v === undefined ? null : v;
  };
  const stored = (colId: Id) => cellIndex.get(item.id, colId) ?? null;
  const { row: rowHit, cells: cellHits } =
    t.rules.length > 0
      ? evaluateColourRules(t.rules, stored, t.columnById)
      : { row: null, cells: {} as Record<Id, RuleHit> };
  const complete = t.source ? isFinished(stored(t.source.column.id), t.source) : false;
  const milestone = useBoard((s) => s.isMilestone(item.id));
  const editing = t.editingId === item.id;
  const collapsed = t.collapsedSubs.has(item.id);

  const onDragStart = (e: DragEvent) => {
    drag.kind = 'item';
    drag.id = item.id;
    e.dataTransfer.setData('velora/item', item.id);
    e.dataTransfer.effectAllowed = 'move';
  };
  const accepts = () => drag.kind === 'item' && drag.id !== item.id;

  const rowStyle = {
    height: t.rowHeight,
    top,
    ...(rowHit
      ? { background: tintColour(rowHit.colour, 0.18), boxShadow: `inset 4px 0 0 ${rowHit.colour}` }
      : {}),
  };
  const cls = [
    'vt-row',
    selected ? 'vt-selected' : '',
    isOpen ? 'vt-open' : '',
    dropping ? 'vt-drop' : '',
    t.wrap ? '' : 'vt-nowrap',
    sub ? 'vt-subrow' : '',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <div
      className={cls}
      style={rowStyle}
      data-item={item.id}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onDragOver={(e) => {
        if (!accepts()) return;
        e.preventDefault();
        setDropping(true);
      }}
      onDragLeave={() => setDropping(false)}
      onDrop={(e) => {
        setDropping(false);
        if (!accepts()) return;
        e.preventDefault();
        const id = drag.id!;
        drag.kind = null;
        void useBoard.getState().reorderItem(id, groupId, item.id);
      }}
    >
      {dropping && <div className="vt-dropline" aria-hidden="true" />}
      <div
        className="vt-cell vt-name vt-namecell"
        style={{
          width: t.nameWidth,
          ...(rowHit ? { background: tintColour(rowHit.colour, 0.18) } : {}),
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          t.openRowMenu(item, e.clientX, e.clientY);
        }}
      >
        {sub ? (
          <span className="vt-rail" aria-hidden="true" />
        ) : subCount > 0 ? (
          <button
            type="button"
            className="vt-caret"
            title={`${collapsed ? 'Expand' : 'Collapse'} ${plural(subCount, 'subitem')}`}
            aria-label={`${collapsed ? 'Expand' : 'Collapse'} ${plural(subCount, 'subitem')}`}
            onClick={() => t.toggleSubs(item.id)}
          >
            <Icon name={collapsed ? 'caretRight' : 'caretDown'} />
          </button>
        ) : (
          <span className="vt-nocaret" />
        )}
        <span
          className="vt-grip"
          draggable
          title="Drag to reorder, or drop on another group to move"
          onDragStart={onDragStart}
          onDragEnd={() => (drag.kind = null)}
        >
          <Icon name="grip" />
        </span>
        <input
          type="checkbox"
          aria-label={`Select ${item.name}`}
          checked={selected}
          onChange={() => useBoard.getState().toggleSelect(item.id)}
        />
        {editing ? (
          <NameInput
            className="vt-nameinput"
            label="Item name"
            initial={item.name}
            clean={cleanName}
            onSave={(name) => void useBoard.getState().renameItem(item.id, name)}
            onDone={() => t.setEditingId(null)}
            style={{ flex: '1 1 auto', minWidth: 0 }}
          />
        ) : (
          <span
            className="vt-itemname"
            title={item.name}
            onClick={() => {
              clearTimeout(clickTimer.current);
              clickTimer.current = setTimeout(() => useBoard.getState().setOpenItem(item.id), 200);
            }}
            onDoubleClick={() => {
              clearTimeout(clickTimer.current);
              t.setEditingId(item.id);
            }}
          >
            {item.name}
          </span>
        )}
        {milestone && (
          <span
            className="vt-mile"
            title="Key milestone - right-click to unmark"
            onClick={() => void useBoard.getState().toggleMilestone(item.id)}
          >
            <Icon name="diamond" size={12} />
          </span>
        )}
        {!sub && subCount > 0 && (
          <span className="vt-subcount" onClick={() => t.toggleSubs(item.id)}>
            {subCount}
          </span>
        )}
        {hover && (
          <span className="vt-acts">
            {!sub && (
              <button
                type="button"
                className="vt-act"
                title="Add subitem"
                aria-label="Add subitem"
                onClick={() => void useBoard.getState().addItem(groupId, 'New subitem', item.id)}
              >
                <Icon name="subitem" />
              </button>
            )}
            <button
              type="button"
              className="vt-act"
              title="Duplicate item"
              aria-label="Duplicate item"
              onClick={() => void useBoard.getState().duplicateItem(item.id)}
            >
              <Icon name="duplicate" />
            </button>
            <button
              type="button"
              className="vt-act vt-updates"
              title={updates > 0 ? plural(updates, 'update') : 'Open updates'}
              aria-label={updates > 0 ? plural(updates, 'update') : 'Open updates'}
              onClick={() => useBoard.getState().setOpenItem(item.id)}
            >
              <Icon name="comment" />
              {updates > 0 ? (updates > 99 ? '99+' : String(updates)) : ''}
            </button>
            <button
              type="button"
              className="vt-act"
              title="Delete item"
              aria-label="Delete item"
              onClick={() => void useBoard.getState().removeItem(item.id)}
            >
              <Icon name="trash" />
            </button>
          </span>
        )}
        {/* An item with updates shows its count while the other actions are hidden. */}
        {!hover && updates > 0 && (
          <span className="vt-acts vt-acts-count">
            <button
              type="button"
              className="vt-act vt-updates"
              title={plural(updates, 'update')}
              aria-label={plural(updates, 'update')}
              onClick={() => useBoard.getState().setOpenItem(item.id)}
            >
              <Icon name="comment" />
              {updates > 99 ? '99+' : String(updates)}
            </button>
          </span>
        )}
      </div>
      {before > 0 && <div style={{ width: before, flex: 'none' }} />}
      {t.columns.slice(first, end).map((col, j) => {
        const i = first + j;
        const value = cellOf(col.id);
        const tint = col.type === 'timeline' && t.source ? deadlineTint(value, complete) : null;
        return (
          <CellBox
            key={col.id}
            itemId={item.id}
            col={col}
            width={t.widths[i]}
            value={value}
            people={t.people}
            hit={cellHits[col.id]}
            tint={tint}
          />
        );
      })}
      {after > 0 && <div style={{ width: after, flex: 'none' }} />}
      <div className="vt-cell" style={{ width: 46, borderRight: 'none' }} />
    </div>
  );
});
