// Cell components of the column types that hold one plain value: text, numbers, labels, dates,
// people, check boxes, progress, ratings, links, contacts and tracked time.

import { type KeyboardEvent, type MouseEvent, type PointerEvent, useRef, useState } from 'react';
import type { CellValue, Column, Id, Person } from '../board/types';
import {
  avatarInitials,
  clockText,
  contrastText,
  elapsedSeconds,
  formatNumber,
  isOpenable,
  labelOf,
  linkTarget,
  normaliseLabels,
  obj,
  settingsOf,
} from './cellLogic';
import './cells.css';
import { useRegistryBoard } from './context';
import { openExternal } from './host';
import { readLink } from './inputParse';
import { CellPopup, DatePicker, FAINT, InlineEditor, useSecondTicker } from './parts';
import { Icon } from '../ui/Icon';
import { person_color } from '../team-server/routing/colors';

export interface CellProps {
  value: CellValue;
  col: Column;
  itemId?: Id;
  people: readonly Person[];
  onChange: (value: CellValue) => void;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

export function TextCell({ value, onChange }: CellProps) {
  return (
    <InlineEditor text={str(value)} onCommit={(v) => onChange(v === null ? null : String(v))} />
  );
}

export function NumberCell({ value, col, onChange }: CellProps) {
  const text = value === null || value === undefined ? '' : String(value);
  return (
    <InlineEditor
      numeric
      text={text}
      shown={formatNumber(value, settingsOf(col))}
      onCommit={(v) => onChange(v)}
    />
  );
}

export function Chip(props: { text: string; color: string; title?: string; onClick?: () => void }) {
  return (
    <span
      className={props.onClick ? 'vx-chip vx-click' : 'vx-chip'}
      title={props.title}
      onClick={props.onClick}
      style={{ background: props.color, color: contrastText(props.color) }}
    >
      {props.text}
    </span>
  );
}

export function LabelCell({ value, col, onChange }: CellProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const labels = normaliseLabels(settingsOf(col));
  // A cell naming no label is shown empty: the first label would read as a real choice.
  const shown = labelOf(labels, value);
  // The list sits beside the cell, not in it: a click on a choice would otherwise reach the
  // cell's own handler and open the list again.
  return (
    <>
      <div
        ref={anchor}
        className="vx-label-cell"
        title="Click to change"
        onClick={() => setOpen(true)}
      >
        {shown ? (
          <Chip text={shown.text} color={shown.color} />
        ) : (
          <span className="vx-chip vx-chip-empty" aria-label="Empty" />
        )}
      </div>
      {open && (
        <CellPopup anchor={anchor} width={190} onClose={() => setOpen(false)}>
          {labels.map((l, i) => (
            <div key={i} style={{ padding: 3 }}>
              <Chip
                text={l.text}
                color={l.color}
                onClick={() => {
                  setOpen(false);
                  onChange({ id: l.id, text: l.text });
                }}
              />
            </div>
          ))}
        </CellPopup>
      )}
    </>
  );
}

function todayMidnight(now = Date.now()) {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** How a date cell is coloured: by the linked status cell, else by being in the past. */
export function dateState(
  ms: number | null,
  link: { done: boolean } | null,
  now = Date.now(),
): { tone: 'done' | 'stuck' | null; title?: string } {
  if (link?.done) return { tone: 'done', title: 'Complete' };
  if (ms !== null && ms < todayMidnight(now)) {
    return { tone: 'stuck', title: link ? 'Overdue — status not complete' : 'Past date' };
  }
  return { tone: null };
}

export function DateCell({ value, col, itemId, onChange }: CellProps) {
  const board = useRegistryBoard();
  const ms = typeof obj(value)?.date === 'number' ? (obj(value)!.date as number) : null;
  const s = settingsOf(col);
  const statusCol =
    typeof s.statusColumn === 'string' && s.statusColumn !== ''
      ? s.statusColumn
      : (board.completion?.colId ?? null);
  const doneLabel =
    typeof s.statusColumn === 'string' && s.statusColumn !== ''
      ? s.doneLabel
      : board.completion?.doneId;
  let link: { done: boolean } | null = null;
  if (statusCol && doneLabel !== undefined && doneLabel !== null && doneLabel !== '') {
    const column = board.bundle?.columns.find((c) => c.id === statusCol);
    const cell = itemId && board.stored ? board.stored(itemId, statusCol) : null;
    const id = obj(cell)?.id;
    const text = column ? labelOf(normaliseLabels(settingsOf(column)), cell)?.text : undefined;
    const want = String(doneLabel);
    link = { done: (id !== undefined && String(id) === want) || text === want };
  }
  const state = dateState(ms, link);
  return (
    <span
      className={state.tone ? `vx-date-cell vx-${state.tone}` : 'vx-date-cell'}
      title={state.title}
    >
      <DatePicker
        ms={ms}
        title={state.title}
        lazy
        onPick={(picked) => onChange(picked === null ? null : { date: picked })}
      />
    </span>
  );
}

export function Avatar({ person, size = 22 }: { person: Person; size?: number }) {
  return (
    <span
      className="vx-avatar"
      title={person.name}
      style={{
        background: person_color(person),
        color: contrastText(person_color(person)),
        width: size,
        height: size,
        fontSize: size * 0.45,
      }}
    >
      {avatarInitials(person)}
    </span>
  );
}

export function PeopleCell({ value, people, onChange }: CellProps) {
  const board = useRegistryBoard();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const ids: unknown[] = Array.isArray(obj(value)?.ids) ? (obj(value)!.ids as unknown[]) : [];
  const assigned = people.filter((p) => ids.includes(p.id));
  const toggle = (id: Id) => {
    setOpen(false);
    onChange({ ids: ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id] });
  };
  return (
    <div
      ref={anchor}
      className="vx-people-cell"
      title="Click to assign"
      onClick={() => setOpen(true)}
    >
      {assigned.length ? (
        assigned.map((p) => <Avatar key={p.id} person={p} />)
      ) : (
        <span className="vx-faint">+ Assign</span>
      )}
      {open && (
        <CellPopup anchor={anchor} width={210} onClose={() => setOpen(false)}>
          {people.length === 0 ? (
            <div style={{ padding: 8 }}>
              <div>No people yet</div>
              <div style={FAINT}>Add your team in Workload, then assign them here.</div>
              <button
                type="button"
                onClick={(e) => {
                  e.stopPropagation();
                  setOpen(false);
                  board.gotoKindView?.('workload', 'Workload');
                }}
              >
                Go to Workload →
              </button>
            </div>
          ) : (
            people.map((p) => (
              <div
                key={p.id}
                className="vx-popup-row"
                onClick={(e) => {
                  e.stopPropagation();
                  toggle(p.id);
                }}
                style={{
                  display: 'flex',
                  gap: 6,
                  alignItems: 'center',
                  padding: 4,
                  cursor: 'pointer',
                }}
              >
                <Avatar person={p} />
                <span style={{ flex: 1 }}>{p.name}</span>
                {ids.includes(p.id) && <Icon name="check" />}
              </div>
            ))
          )}
        </CellPopup>
      )}
    </div>
  );
}

export function CheckboxCell({ value, onChange }: CellProps) {
  const checked = obj(value)?.checked === true;
  return (
    <div className="vx-check">
      <input type="checkbox" checked={checked} onChange={() => onChange({ checked: !checked })} />
    </div>
  );
}

const clampPct = (n: number) => Math.max(0, Math.min(100, Math.round(n)));

export function ProgressCell({ value, onChange }: CellProps) {
  const raw = obj(value)?.percent;
  const stored = typeof raw === 'number' && Number.isFinite(raw) ? clampPct(raw) : 0;
  const [drag, setDrag] = useState<number | null>(null);
  const track = useRef<HTMLDivElement>(null);
  const p = drag ?? stored;
  const at = (e: PointerEvent) => {
    const r = track.current?.getBoundingClientRect();
    if (!r || r.width <= 0) return stored;
    return clampPct((100 * (e.clientX - r.left)) / r.width);
  };
  const onKey = (e: KeyboardEvent) => {
    const step = e.shiftKey ? 10 : 1;
    const next =
      e.key === 'ArrowRight' || e.key === 'ArrowUp'
        ? stored + step
        : e.key === 'ArrowLeft' || e.key === 'ArrowDown'
          ? stored - step
          : e.key === 'Home'
            ? 0
            : e.key === 'End'
              ? 100
              : null;
    if (next === null) return;
    e.preventDefault();
    const v = clampPct(next);
    if (v !== stored) onChange({ percent: v });
  };
  return (
    <div className="vx-progress" title={`${p}% - click or drag to set`}>
      <div
        ref={track}
        role="slider"
        tabIndex={0}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={p}
        onKeyDown={onKey}
        onPointerDown={(e) => {
          e.currentTarget.setPointerCapture?.(e.pointerId);
          setDrag(at(e));
        }}
        onPointerMove={(e) => {
          if (drag !== null) setDrag(at(e));
        }}
        onPointerUp={(e) => {
          const v = at(e);
          setDrag(null);
          if (v !== stored) onChange({ percent: v });
        }}
        className="vx-progress-track"
      >
        <div className="vx-progress-fill" style={{ width: `${p}%` }} />
        <div className="vx-progress-thumb" style={{ left: `calc(${p}% - 6px)` }} />
      </div>
      <div className="vx-progress-label">{p}%</div>
    </div>
  );
}

export function RatingCell({ value, col, onChange }: CellProps) {
  const s = settingsOf(col);
  const max = typeof s.max === 'number' && s.max > 0 ? Math.min(20, Math.floor(s.max)) : 5;
  const raw = obj(value)?.value;
  const current = typeof raw === 'number' ? raw : 0;
  return (
    <div className="vx-rating">
      {Array.from({ length: max }, (_, i) => i + 1).map((k) => (
        <span
          key={k}
          role="button"
          aria-label={`${k} star${k === 1 ? '' : 's'}`}
          onClick={() => onChange({ value: k === current ? 0 : k })}
          className={k <= current ? undefined : 'vx-off'}
        >
          <Icon name="star" filled />
        </span>
      ))}
    </div>
  );
}

function LinkOut(props: {
  href: string;
  text: string;
  onContextMenu?: (e: MouseEvent) => void;
  onDoubleClick?: () => void;
}) {
  if (!isOpenable(props.href)) {
    // Only web, mail and phone addresses open; anything else stays plain text.
    return (
      <span
        className="vx-link-text"
        onContextMenu={props.onContextMenu}
        onDoubleClick={props.onDoubleClick}
      >
        {props.text}
      </span>
    );
  }
  return (
    <a
      href={props.href}
      target="_blank"
      rel="noopener noreferrer"
      onClick={(e) => {
        e.preventDefault();
        void openExternal(props.href);
      }}
      onContextMenu={props.onContextMenu}
      onDoubleClick={props.onDoubleClick}
      className="vx-link"
    >
      {props.text}
    </a>
  );
}

export function LinkCell({ value, onChange }: CellProps) {
  const o = obj(value);
  const url = str(o?.url);
  if (url === '') {
    return (
      <InlineEditor
        text=""
        read={readLink}
        onCommit={(v) => onChange(v === null ? null : { url: String(v), label: String(v) })}
      />
    );
  }
  return (
    <LinkOut
      href={linkTarget(url)}
      text={str(o?.label) || url}
      onContextMenu={(e) => {
        e.preventDefault();
        onChange(null);
      }}
    />
  );
}

function ContactCell({ value, onChange, field }: CellProps & { field: 'email' | 'phone' }) {
  const [editing, setEditing] = useState(false);
  const text = str(obj(value)?.[field]);
  if (text === '' || editing) {
    return (
      <InlineEditor
        text={text}
        editing={editing || undefined}
        onEditingChange={setEditing}
        onCommit={(v) => onChange({ [field]: v === null ? '' : String(v) })}
      />
    );
  }
  const href = field === 'email' ? `mailto:${text}` : `tel:${text.replace(/\s+/g, '')}`;
  return <LinkOut href={href} text={text} onDoubleClick={() => setEditing(true)} />;
}

export const EmailCell = (p: CellProps) => <ContactCell {...p} field="email" />;
export const PhoneCell = (p: CellProps) => <ContactCell {...p} field="phone" />;

export function TimeTrackingCell({ value, onChange }: CellProps) {
  const o = obj(value);
  const running = o?.running === true;
  const now = useSecondTicker(running);
  const elapsed = elapsedSeconds(value, now);
  const seconds = typeof o?.seconds === 'number' ? o.seconds : 0;
  return (
    <div
      className="vx-timer"
      onContextMenu={(e) => {
        e.preventDefault();
        onChange({ seconds: 0, running: false, since: null });
      }}
    >
      <button
        type="button"
        title={
          running
            ? 'Running - click to pause (time is saved)'
            : 'Click to start - resumes from the saved total. Right-click to reset.'
        }
        onClick={() =>
          onChange(
            running
              ? { seconds: Math.round(elapsedSeconds(value)), running: false, since: null }
              : { seconds: Math.round(seconds), running: true, since: Date.now() },
          )
        }
      >
        <Icon name={running ? 'pause' : 'play'} />
      </button>
      <span className="vx-timer-clock">{clockText(elapsed)}</span>
      {running && (
        <span className="vx-timer-dot">
          <Icon name="dot" filled size={10} />
        </span>
      )}
    </div>
  );
}
