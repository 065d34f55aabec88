// The board's items on their due days in a month, week or day calendar, coloured by status, with
// extra fields on each label chosen per board. A label dragged to another day moves the item.
import { contrastText } from '../../registry/cellLogic';
import { useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { useBoard } from '../../board/board';
import { displayValue } from '../../board/cells';
import type { Column, Id, Item } from '../../board/types';
import { readKey, writeKey } from '../../board/store/state';
import { Glyph, IconLabel } from '../../ui/Icon';
import {
  dayKey,
  dueOf,
  fieldsKey,
  itemsByDay,
  monthGrid,
  moveTo,
  parseFields,
  step,
  title,
  toggleField,
  weekDays,
  weekdayHead,
  type CalMode,
} from './logic';
import { labelOfValue } from '../kanban/logic';
import './calendar.css';

const st = () => useBoard.getState();
const HEADS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
const DRAG_TYPE = 'application/x-velora-item';

interface Cols {
  date?: Column;
  timeline?: Column;
  status?: Column;
  shown: Column[];
}

function statusOf(cols: Cols, itemId: Id): { text: string; color?: string } | null {
  if (!cols.status) return null;
  const l = labelOfValue(cols.status, st().cell(itemId, cols.status.id));
  return l ? { text: String(l.text ?? ''), color: l.color } : null;
}

function Pill(props: { item: Item; cols: Cols; fields: Id[] }) {
  const { item, cols } = props;
  const people = st().bundle?.people;
  const extras: string[] = [];
  for (const id of props.fields) {
    const col = cols.shown.find((c) => c.id === id);
    if (!col) continue;
    const t = displayValue(st().cell(item.id, id), col, people).trim();
    if (t) extras.push(t);
  }
  const status = statusOf(cols, item.id);
  const bg = status?.color || 'var(--brand)';
  return (
    <button
      type="button"
      className="cal-pill"
      data-item-id={item.id}
      draggable
      title={[item.name, ...extras].join(' · ')}
      style={{
        background: bg,
        color: status?.color ? contrastText(status.color) : 'var(--on-brand)',
      }}
      onDragStart={(e) => {
        e.dataTransfer.setData(DRAG_TYPE, item.id);
        e.dataTransfer.effectAllowed = 'move';
      }}
      onClick={() => st().setOpenItem(item.id)}
    >
      <b className="cal-pill-name">{item.name}</b>
      {extras.map((t, i) => (
        <span key={i} className="cal-pill-extra">
          {t}
        </span>
      ))}
    </button>
  );
}

function LabelChooser(props: { cols: Cols; fields: Id[]; onChange(fields: Id[]): void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);
  const n = props.fields.length;
  return (
    <div className="cal-chooser" ref={box}>
      <button
        type="button"
        className="btn"
        title="Choose what shows on each calendar label"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <IconLabel text={`🏷 Label${n > 0 ? ` · ${n}` : ''}`} />
      </button>
      {open ? (
        <div className="cal-chooser-panel popup-surface" role="dialog" aria-label="Show on label">
          <div className="cal-chooser-head">Show on label</div>
          <div className="cal-chooser-row fixed">
            <span>
              <IconLabel text="✓ Item name " />
            </span>
            <span className="cal-muted">always shown</span>
          </div>
          {props.cols.shown.map((c) => (
            <label key={c.id} className="cal-chooser-row">
              <input
                type="checkbox"
                checked={props.fields.includes(c.id)}
                onChange={() => props.onChange(toggleField(props.fields, c.id))}
              />
              <span className="cal-chooser-title">{c.title}</span>
              <span className="cal-muted">{c.type}</span>
            </label>
          ))}
          {n > 0 ? (
            <button type="button" className="btn cal-clear" onClick={() => props.onChange([])}>
              Clear extras
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

export function CalendarView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = useBoard((s) => s.boardId);
  const cellIndex = useBoard((s) => s.cellIndex);
  const formulas = useBoard((s) => s.formulas);
  const query = useBoard((s) => s.query);
  const views = useBoard((s) => s.views);
  const activeViewId = useBoard((s) => s.activeViewId);
  const [mode, setMode] = useState<CalMode>('month');
  const [cursor, setCursor] = useState(() => new Date());
  const [over, setOver] = useState<string | null>(null);

  // The label fields of this board, read again when the board changes.
  const loaded = useMemo(
    () => (boardId ? parseFields(readKey(fieldsKey(boardId))) : []),
    [boardId],
  );
  const [saved, setSaved] = useState<{ board: Id | null; fields: Id[] }>({
    board: null,
    fields: [],
  });
  const fields = saved.board === boardId ? saved.fields : loaded;
  const saveFields = (next: Id[]) => {
    setSaved({ board: boardId, fields: next });
    if (boardId) writeKey(fieldsKey(boardId), JSON.stringify(next));
  };

  const cols = useMemo<Cols>(() => {
    void views;
    void activeViewId;
    const shown = bundle ? st().visibleColumns() : [];
    const first = (t: string) => shown.find((c) => c.type === t);
    return { date: first('date'), timeline: first('timeline'), status: first('status'), shown };
  }, [bundle, views, activeViewId]);

  const byDay = useMemo(() => {
    void cellIndex;
    void formulas;
    void query;
    if (!bundle) return new Map<string, Item[]>();
    const s = st();
    return itemsByDay(s.filteredItems(), (it) =>
      dueOf(
        cols.date ? s.cell(it.id, cols.date.id) : null,
        cols.timeline ? s.cell(it.id, cols.timeline.id) : null,
      ),
    );
  }, [bundle, cols, cellIndex, formulas, query]);

  if (!bundle) return null;
  if (!cols.date && !cols.timeline) {
    return (
      <div className="empty-state cal-empty">
        <div className="empty-state-icon">
          <Glyph of="📅" size={40} />
        </div>
        <h2>Add a Date or Timeline column to use the Calendar.</h2>
      </div>
    );
  }

  const todayKey = dayKey(new Date());
  const itemsOn = (d: Date) => byDay.get(dayKey(d)) ?? [];

  const drop = (e: DragEvent, day: Date) => {
    e.preventDefault();
    setOver(null);
    const id = e.dataTransfer.getData(DRAG_TYPE);
    if (!id) return;
    const s = st();
    const next = moveTo(
      cols.date ? s.cell(id, cols.date.id) : null,
      cols.timeline ? s.cell(id, cols.timeline.id) : null,
      day,
    );
    const col = next?.kind === 'date' ? cols.date : cols.timeline;
    if (next && col) void s.setCell(id, col.id, next.value);
  };
  const dropTarget = (day: Date) => ({
    onDragOver: (e: DragEvent) => {
      if (!e.dataTransfer.types.includes(DRAG_TYPE)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'move';
      const k = dayKey(day);
      if (over !== k) setOver(k);
    },
    onDragLeave: () => setOver(null),
    onDrop: (e: DragEvent) => drop(e, day),
  });

  let body: React.ReactNode;
  if (mode === 'month') {
    const grid = monthGrid(cursor);
    body = (
      <div className="cal-month">
        {HEADS.map((h) => (
          <div key={h} className="cal-head">
            {h}
          </div>
        ))}
        {grid.map((d) => {
          const k = dayKey(d);
          const list = itemsOn(d);
          const cls = [
            'cal-cell',
            d.getMonth() !== cursor.getMonth() ? 'out' : '',
            k === todayKey ? 'today' : '',
            over === k ? 'drop' : '',
          ]
            .filter(Boolean)
            .join(' ');
          return (
            <div key={k} className={cls} data-day={k} {...dropTarget(d)}>
              <div className="cal-daynum">{d.getDate()}</div>
              {list.slice(0, 3).map((it) => (
                <Pill key={it.id} item={it} cols={cols} fields={fields} />
              ))}
              {list.length > 3 ? (
                <div className="cal-more">{`+${list.length - 3} more`}</div>
              ) : null}
            </div>
          );
        })}
      </div>
    );
  } else if (mode === 'week') {
    body = (
      <div className="cal-week">
        {weekDays(cursor).map((d) => {
          const k = dayKey(d);
          const list = itemsOn(d);
          return (
            <div
              key={k}
              className={`cal-wcol${k === todayKey ? ' today' : ''}${over === k ? ' drop' : ''}`}
              data-day={k}
              {...dropTarget(d)}
            >
              <div className="cal-whead">{weekdayHead(d)}</div>
              {list.length === 0 ? <div className="cal-none">—</div> : null}
              {list.map((it) => (
                <Pill key={it.id} item={it} cols={cols} fields={fields} />
              ))}
            </div>
          );
        })}
      </div>
    );
  } else {
    const list = itemsOn(cursor);
    body = (
      <div className="cal-day">
        {list.length === 0 ? (
          <div className="cal-nothing">Nothing scheduled on this day.</div>
        ) : null}
        {list.map((it) => {
          const status = statusOf(cols, it.id);
          return (
            <button
              key={it.id}
              type="button"
              className="ui-card cal-dayrow"
              data-item-id={it.id}
              onClick={() => st().setOpenItem(it.id)}
            >
              <span className="cal-bar" style={{ background: status?.color || 'var(--brand)' }} />
              <span className="cal-dayname">{it.name}</span>
              {status?.text ? (
                <span
                  className="cal-chip"
                  style={{ background: status.color, color: contrastText(status.color) }}
                >
                  {status.text}
                </span>
              ) : null}
            </button>
          );
        })}
      </div>
    );
  }

  return (
    <section className="cal-view" data-view-module="CalendarView">
      <div className="ui-toolbar cal-toolbar">
        <button
          type="button"
          className="btn cal-nav"
          aria-label="Back"
          onClick={() => setCursor((c) => step(c, mode, -1))}
        >
          <Glyph of="←" />
        </button>
        <button
          type="button"
          className="btn cal-nav"
          aria-label="Forward"
          onClick={() => setCursor((c) => step(c, mode, 1))}
        >
          <Glyph of="→" />
        </button>
        <h2 className="cal-title">{title(cursor, mode)}</h2>
        <button type="button" className="btn" onClick={() => setCursor(new Date())}>
          Today
        </button>
        <span className="cal-spacer" />
        <div className="ui-seg" role="group" aria-label="Calendar mode">
          {(['day', 'week', 'month'] as CalMode[]).map((m) => (
            <button
              key={m}
              type="button"
              className={m === mode ? 'ui-seg-btn on' : 'ui-seg-btn'}
              aria-pressed={m === mode}
              onClick={() => setMode(m)}
            >
              {m.charAt(0).toUpperCase() + m.slice(1)}
            </button>
          ))}
        </div>
        <LabelChooser cols={cols} fields={fields} onChange={saveFields} />
      </div>
      {body}
    </section>
  );
}
