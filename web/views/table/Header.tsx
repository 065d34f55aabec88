// The column heads: the name column, one head per column (sort, menu, drag, resize) and the
// spare head with the "+" button.
import { useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { useBoard } from '../../board/board';
import type { Column, Id } from '../../board/types';
import { columnTypes } from '../../registry/registry';
import { drag, useTable } from './ctx';
import { MIN_COL, NAME_COL_DEFAULT, SPARE_COL } from './logic';
import { Glyph, Icon } from '../../ui/Icon';

export interface ResizeApi {
  /** Live width while dragging an edge (null when done). */
  onLive(id: Id | '__name__', width: number | null): void;
  onNameWidth(width: number): void;
}

function startResize(
  e: ReactMouseEvent,
  startWidth: number,
  id: Id | '__name__',
  resize: ResizeApi,
  resizing: { current: boolean },
) {
  e.preventDefault();
  e.stopPropagation();
  resizing.current = true;
  const x0 = e.clientX;
  let w = startWidth;
  const move = (ev: MouseEvent) => {
    w = Math.max(MIN_COL, startWidth + ev.clientX - x0);
    resize.onLive(id, w);
  };
  const up = () => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
    resizing.current = false;
    const final = Math.max(MIN_COL, Math.round(w));
    if (id === '__name__') resize.onNameWidth(final);
    else if (final !== startWidth) void useBoard.getState().setColumnWidth(id, final);
    resize.onLive(id, null);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}

export function Header(props: { resize: ResizeApi; onAddColumn: (x: number, y: number) => void }) {
  const t = useTable();
  const sorts = useBoard((s) => s.config().sorts);
  const resizing = useRef(false);
  const [dropOn, setDropOn] = useState<Id | null>(null);

  const accepts = (targetId: Id | null) =>
    drag.kind === 'column' && drag.id !== null && drag.id !== targetId;
  const dropHandlers = (targetId: Id | null) => ({
    onDragOver: (e: DragEvent) => {
      if (!accepts(targetId)) return;
      e.preventDefault();
      setDropOn(targetId ?? '__spare__');
    },
    onDragLeave: () => setDropOn(null),
    onDrop: (e: DragEvent) => {
      setDropOn(null);
      if (!accepts(targetId)) return;
      e.preventDefault();
      const id = drag.id!;
      drag.kind = null;
      void useBoard.getState().moveColumn(id, targetId);
    },
  });

  const head = (col: Column, i: number) => {
    const sort = sorts?.find((s) => s.columnId === col.id);
    const width = t.widths[i];
    return (
      <div
        key={col.id}
        className={'vt-hcell' + (dropOn === col.id ? ' vt-drop' : '')}
        style={{ width }}
        data-col={col.id}
        onContextMenu={(e) => {
          e.preventDefault();
          t.openColumnMenu(col, e.clientX, e.clientY);
        }}
        {...dropHandlers(col.id)}
      >
        <span
          className="vt-grip"
          draggable
          title="Drag to move this column"
          onDragStart={(e) => {
            if (resizing.current) {
              e.preventDefault();
              return;
            }
            drag.kind = 'column';
            drag.id = col.id;
            e.dataTransfer.setData('text/plain', col.id);
            e.dataTransfer.effectAllowed = 'move';
          }}
          onDragEnd={() => (drag.kind = null)}
        >
          <Icon name="grip" />
        </span>
        <span aria-hidden="true">
          <Glyph of={columnTypes[col.type]?.icon} />
        </span>
        <button
          type="button"
          className="vt-htitle"
          title={`${col.title} — click to sort`}
          onClick={() => void useBoard.getState().cycleSort(col.id)}
        >
          {col.title}
          {sort ? (
            <>
              {' '}
              <Icon name={sort.dir === 'asc' ? 'arrowUp' : 'arrowDown'} size={12} />
            </>
          ) : null}
        </button>
        <button
          type="button"
          className="vt-caret"
          aria-label={`${col.title} menu`}
          onClick={(e) => t.openColumnMenu(col, e.clientX, e.clientY)}
        >
          <Icon name="more" />
        </button>
        <span
          className="vt-resize"
          role="separator"
          aria-label={`Resize ${col.title}`}
          onMouseDown={(e) => startResize(e, width, col.id, props.resize, resizing)}
          onDoubleClick={() => void useBoard.getState().setColumnWidth(col.id, width)}
        />
      </div>
    );
  };

  return (
    <div className="vt-head" role="row">
      <div className="vt-hcell vt-name" style={{ width: t.nameWidth }}>
        Item
        <span
          className="vt-resize"
          role="separator"
          aria-label="Resize Item"
          onMouseDown={(e) => startResize(e, t.nameWidth, '__name__', props.resize, resizing)}
          onDoubleClick={() => props.resize.onNameWidth(NAME_COL_DEFAULT)}
        />
      </div>
      {t.columns.map(head)}
      <div
        className={'vt-hcell' + (dropOn === '__spare__' ? ' vt-drop' : '')}
        style={{ width: SPARE_COL, borderRight: 'none' }}
        {...dropHandlers(null)}
      >
        <button
          type="button"
          className="vt-caret"
          title="Add column"
          aria-label="Add column"
          onClick={(e) => props.onAddColumn(e.clientX, e.clientY)}
        >
          +
        </button>
      </div>
    </div>
  );
}
