// The column menu with its settings pages, the "Add column" menu and the section menu.

import { type ReactNode, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Column, Id } from '../board/types';
import { settingsOf } from './cellLogic';
import { type RegistryBoard, askText, useRegistryBoard } from './context';
import { FUNCTION_CATALOGUE } from './formula/catalogue';
import { DONE_COLOUR, FAINT, STUCK_COLOUR, sameBox } from './parts';
import { columnTypeOrder, columnTypes, defaultSettingsFor } from './columnTypes';
import {
  GROUP_COLOURS,
  LABEL_COLOURS,
  addLabel,
  addOption,
  formulaState,
  insertAt,
  linkDoneLabel,
  linkStatusColumn,
  nextAgg,
  optionsOf,
  recolourLabel,
  removeLabel,
  removeOption,
  renameLabel,
  renameOption,
  setMember,
  storedLabels,
  toggleDefaultLabel,
} from './settingsLogic';
import { MirrorPage } from './mirrorPage';
import { Glyph } from '../styles/Icon';

// ---- menu frame

/** Where a menu of that size goes for a point, kept 10 px inside the window. */
export function placeMenu(
  point: { x: number; y: number },
  size: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number; maxHeight: number } {
  const left = Math.max(10, Math.min(point.x, view.width - 10 - size.width));
  let top = point.y;
  if (top + size.height > view.height - 10) {
    top =
      point.y > view.height - point.y ? point.y - 24 - size.height : view.height - 10 - size.height;
  }
  top = Math.max(10, top);
  return { left, top, maxHeight: view.height - top - 10 };
}

export function MenuFrame(props: {
  x: number;
  y: number;
  width?: number;
  onClose: () => void;
  children: ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const width = props.width ?? 240;
  const [place, setPlace] = useState<ReturnType<typeof placeMenu> | null>(null);
  const { x, y, onClose } = props;

  useLayoutEffect(() => {
    const update = () => {
      const p = panel.current;
      if (!p) return;
      const next = placeMenu(
        { x, y },
        { width, height: p.scrollHeight },
        { width: window.innerWidth, height: window.innerHeight },
      );
      setPlace((old) => (old && sameBox(old, next) ? old : next));
    };
    update();
    // Pages of the column menu differ in height, so place again when the size changes.
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    if (panel.current) sizes?.observe(panel.current);
    return () => sizes?.disconnect();
  }, [x, y, width]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (panel.current?.contains(e.target as Node)) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    // Presses are only watched once the click that opened the menu has passed.
    const timer = setTimeout(() => document.addEventListener('mousedown', onDown), 0);
    document.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  return (
    <div
      ref={panel}
      className="vx-menu popup-surface"
      role="menu"
      style={{
        position: 'fixed',
        zIndex: 1000,
        left: place?.left ?? x,
        top: place?.top ?? y,
        width,
        maxHeight: place ? place.maxHeight : '78vh',
        overflowY: 'auto',
      }}
    >
      {props.children}
    </div>
  );
}

function Entry(props: {
  icon?: string;
  children: ReactNode;
  onClick?: () => void;
  danger?: boolean;
  disabled?: boolean;
  bold?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      className={props.danger ? 'vx-menu-entry vx-danger' : 'vx-menu-entry'}
      disabled={props.disabled}
      onClick={props.onClick}
      style={{
        display: 'flex',
        gap: 8,
        width: '100%',
        textAlign: 'left',
        fontWeight: props.bold ? 700 : undefined,
        color: props.danger ? STUCK_COLOUR : undefined,
      }}
    >
      {props.icon && (
        <span className="vx-menu-icon">
          <Glyph of={props.icon} />
        </span>
      )}
      <span>{props.children}</span>
    </button>
  );
}

function Caption({ children }: { children: ReactNode }) {
  return (
    <div
      style={{
        fontSize: 10,
        textTransform: 'uppercase',
        letterSpacing: 0.5,
        ...FAINT,
        marginTop: 8,
      }}
    >
      {children}
    </div>
  );
}

function Segments<T>(props: {
  options: { value: T; label: string }[];
  current: T;
  onPick: (v: T) => void;
}) {
  return (
    <div role="group" style={{ display: 'flex', gap: 2, flexWrap: 'wrap' }}>
      {props.options.map((o) => (
        <button
          key={o.label}
          type="button"
          aria-pressed={o.value === props.current}
          onClick={() => props.onPick(o.value)}
          style={{ fontWeight: o.value === props.current ? 700 : undefined }}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

// ---- column menu

type Page = 'main' | 'labels' | 'options' | 'format' | 'status' | 'formula' | 'mirror';

export function ColumnMenu(props: { column: Column; x: number; y: number; onClose: () => void }) {
  const board = useRegistryBoard();
  const [page, setPage] = useState<Page>('main');
  const col = board.bundle?.columns.find((c) => c.id === props.column.id) ?? props.column;
  const settings = settingsOf(col);
  const save = (next: Record<string, unknown>) => board.setColumnSettings?.(col.id, next);
  const width = page === 'main' ? 244 : page === 'mirror' ? 372 : 288;
  const back = (
    <Entry bold onClick={() => setPage('main')}>
      ‹ Back
    </Entry>
  );
  return (
    <MenuFrame x={props.x} y={props.y} width={width} onClose={props.onClose}>
      {page === 'main' && (
        <MainPage col={col} board={board} onPage={setPage} onClose={props.onClose} />
      )}
      {page === 'labels' && (
        <>
          {back}
          <LabelsPage settings={settings} save={save} />
        </>
      )}
      {page === 'options' && (
        <>
          {back}
          <OptionsPage settings={settings} save={save} />
        </>
      )}
      {page === 'format' && (
        <>
          {back}
          <FormatPage settings={settings} save={save} />
        </>
      )}
      {page === 'status' && (
        <>
          {back}
          <StatusLinkPage settings={settings} save={save} columns={board.bundle?.columns ?? []} />
        </>
      )}
      {page === 'formula' && (
        <>
          {back}
          <FormulaPage col={col} save={save} columns={board.bundle?.columns ?? []} />
        </>
      )}
      {page === 'mirror' && (
        <>
          {back}
          <MirrorPage col={col} />
        </>
      )}
    </MenuFrame>
  );
}

function MainPage(props: {
  col: Column;
  board: RegistryBoard;
  onPage: (p: Page) => void;
  onClose: () => void;
}) {
  const { col, board } = props;
  const [title, setTitle] = useState(col.title);
  const settings = settingsOf(col);
  const rename = () => {
    const t = title.trim();
    if (t !== '' && t !== col.title) board.renameColumn?.(col.id, t);
  };
  const type = col.type;
  const pages: [Page, string, string][] = [];
  if (type === 'status' || type === 'priority')
    pages.push(['labels', '🎨', 'Edit labels & colours']);
  if (type === 'dropdown') pages.push(['options', '📋', 'Edit options']);
  if (type === 'formula') pages.push(['formula', '🧮', 'Edit formula']);
  if (type === 'number' || type === 'formula') pages.push(['format', '🔢', 'Unit & format']);
  if (type === 'date') pages.push(['status', '🚦', 'Link to status']);
  if (type === 'mirror') pages.push(['mirror', '🔗', 'Auto-match to a project']);
  return (
    <>
      <div style={{ fontWeight: 700, padding: 4 }}>{columnTypes[type]?.label ?? type}</div>
      <input
        aria-label="Column title"
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onBlur={rename}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          if (title.trim() !== '') rename();
          props.onClose();
        }}
        style={{ width: '100%' }}
      />
      {pages.map(([p, icon, text]) => (
        <Entry key={p} icon={icon} onClick={() => props.onPage(p)}>
          {text}
        </Entry>
      ))}
      <Entry
        icon="↔"
        onClick={() => {
          board.setColumnWidth?.(col.id, 160);
          props.onClose();
        }}
      >
        Reset width
      </Entry>
      <Entry icon="📊" onClick={() => board.setColumnSettings?.(col.id, nextAgg(settings))}>
        Summary: {typeof settings.agg === 'string' ? settings.agg : 'auto'}
      </Entry>
      <Entry
        icon="🗑"
        danger
        onClick={() => {
          props.onClose();
          board.removeColumn?.(col.id);
        }}
      >
        Delete column
      </Entry>
    </>
  );
}

type Save = (next: Record<string, unknown>) => unknown;

function LabelsPage({ settings, save }: { settings: Record<string, unknown>; save: Save }) {
  const labels = storedLabels(settings);
  const [swatchFor, setSwatchFor] = useState<number | null>(null);
  const [focusIndex, setFocusIndex] = useState<number | null>(null);
  return (
    <>
      <div style={{ fontWeight: 700, padding: 4 }}>Labels & colours</div>
      {labels.map((l, i) => (
        <div key={`${String(l.id)}-${i}`} style={{ display: 'flex', gap: 4, alignItems: 'center' }}>
          <button
            type="button"
            title="Pick a colour"
            aria-label="Pick a colour"
            onClick={() => setSwatchFor(swatchFor === i ? null : i)}
            style={{
              width: 14,
              height: 14,
              borderRadius: '50%',
              background: l.color,
              border: 'none',
            }}
          />
          <input
            aria-label="Label text"
            defaultValue={l.text}
            ref={(el) => {
              if (el && focusIndex === i) {
                el.focus();
                el.select();
                setFocusIndex(null);
              }
            }}
            onBlur={(e) => {
              const next = renameLabel(settings, i, e.target.value);
              if (next !== settings) save(next);
            }}
            onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
            style={{ flex: 1 }}
          />
          {settings.defaultLabelId === l.id ? (
            <button
              type="button"
              title="Default for new items"
              onClick={() => save(toggleDefaultLabel(settings, l.id))}
            >
              ★
            </button>
          ) : (
            <button
              type="button"
              title="Set as default for new items"
              onClick={() => save(toggleDefaultLabel(settings, l.id))}
            >
              ☆
            </button>
          )}
          <button type="button" title="Remove" onClick={() => save(removeLabel(settings, i))}>
            ✕
          </button>
        </div>
      ))}
      {swatchFor !== null && labels[swatchFor] && (
        <div
          role="group"
          aria-label="Colours"
          style={{ display: 'flex', flexWrap: 'wrap', gap: 3, padding: 4 }}
        >
          {LABEL_COLOURS.map((c) => (
            <button
              key={c}
              type="button"
              aria-label={c}
              onClick={() => {
                save(recolourLabel(settings, swatchFor, c));
                setSwatchFor(null);
              }}
              style={{ width: 16, height: 16, background: c, border: 'none', borderRadius: 3 }}
            />
          ))}
        </div>
      )}
      <Entry
        icon="＋"
        onClick={() => {
          setFocusIndex(labels.length);
          save(addLabel(settings));
        }}
      >
        Add label
      </Entry>
      <div style={{ ...FAINT, fontSize: 11, padding: 4 }}>
        Click a dot to choose its colour. ☆ marks the label applied to new items.
      </div>
    </>
  );
}

function OptionsPage({ settings, save }: { settings: Record<string, unknown>; save: Save }) {
  const options = optionsOf(settings);
  const [focusIndex, setFocusIndex] = useState<number | null>(null);
  return (
    <>
      <div style={{ fontWeight: 700, padding: 4 }}>Dropdown options</div>
      {options.map((o, i) => (
        <div key={`${o}-${i}`} style={{ display: 'flex', gap: 4 }}>
          <input
            aria-label="Option"
            defaultValue={o}
            ref={(el) => {
              if (el && focusIndex === i) {
                el.focus();
                setFocusIndex(null);
              }
            }}
            onBlur={(e) => {
              const next = renameOption(settings, i, e.target.value);
              if (next !== settings) save(next);
            }}
            style={{ flex: 1 }}
          />
          <button type="button" title="Remove" onClick={() => save(removeOption(settings, i))}>
            ✕
          </button>
        </div>
      ))}
      <Entry
        icon="＋"
        onClick={() => {
          setFocusIndex(options.length);
          save(addOption(settings));
        }}
      >
        Add option
      </Entry>
      <label style={{ display: 'flex', gap: 6, padding: 4 }}>
        <input
          type="checkbox"
          checked={settings.multi === true}
          onChange={(e) => save({ ...settings, multi: e.target.checked })}
        />
        Allow multiple
      </label>
    </>
  );
}

const UNITS = ['£', '$', '€', 'hrs', 'days', 'm²', 'kg', '%'];

function FormatPage({ settings, save }: { settings: Record<string, unknown>; save: Save }) {
  const unit = typeof settings.unit === 'string' ? settings.unit : '';
  const [custom, setCustom] = useState('');
  const saveCustom = () => {
    if (custom.trim() !== '') save({ ...settings, unit: custom.trim() });
  };
  return (
    <>
      <div style={{ fontWeight: 700, padding: 4 }}>Unit & format</div>
      <Caption>Unit</Caption>
      <Segments
        options={[...UNITS.map((u) => ({ value: u, label: u })), { value: '', label: 'none' }]}
        current={unit}
        onPick={(u) => save({ ...settings, unit: u })}
      />
      <input
        placeholder="Custom unit…"
        value={custom}
        onChange={(e) => setCustom(e.target.value)}
        onBlur={saveCustom}
        onKeyDown={(e) => e.key === 'Enter' && saveCustom()}
      />
      <Caption>Position</Caption>
      <Segments
        options={[
          { value: 'prefix', label: 'Before — £85' },
          { value: 'suffix', label: 'After — 85 hrs' },
        ]}
        current={settings.unitPos === 'suffix' ? 'suffix' : 'prefix'}
        onPick={(p) => save({ ...settings, unitPos: p })}
      />
      <Caption>Decimals</Caption>
      <Segments<number | undefined>
        options={[
          { value: undefined, label: 'Auto' },
          { value: 0, label: '85' },
          { value: 1, label: '85.0' },
          { value: 2, label: '85.00' },
        ]}
        current={typeof settings.decimals === 'number' ? settings.decimals : undefined}
        onPick={(d) => save(setMember(settings, 'decimals', d))}
      />
      <Caption>Summary</Caption>
      <Segments
        options={['auto', 'sum', 'avg', 'min', 'max', 'count', 'none'].map((a) => ({
          value: a,
          label: a[0].toUpperCase() + a.slice(1),
        }))}
        current={typeof settings.agg === 'string' ? settings.agg : 'auto'}
        onPick={(a) => save({ ...settings, agg: a })}
      />
      <Caption>Thousands</Caption>
      <Segments
        options={[
          { value: true, label: '1,250' },
          { value: false, label: '1250' },
        ]}
        current={settings.thousands !== false}
        onPick={(t) => save({ ...settings, thousands: t })}
      />
      <div style={{ ...FAINT, fontSize: 11, padding: 4 }}>
        Applies to this column everywhere — table, footer totals, exports and dashboard widgets.
      </div>
    </>
  );
}

function StatusLinkPage(props: {
  settings: Record<string, unknown>;
  save: Save;
  columns: readonly Column[];
}) {
  const { settings, save } = props;
  const statusCols = props.columns.filter((c) => c.type === 'status' || c.type === 'priority');
  const chosen = typeof settings.statusColumn === 'string' ? settings.statusColumn : null;
  const chosenCol = statusCols.find((c) => c.id === chosen);
  const labels = chosenCol ? storedLabels(settingsOf(chosenCol)) : [];
  return (
    <>
      <div style={{ fontWeight: 700, padding: 4 }}>Link to status</div>
      <Caption>Status column</Caption>
      <Segments
        options={[
          { value: null as string | null, label: 'Off' },
          ...statusCols.map((c) => ({ value: c.id as string | null, label: c.title })),
        ]}
        current={chosen}
        onPick={(id) => save(linkStatusColumn(settings, id))}
      />
      {chosen !== null && (
        <>
          <Caption>
            Label that means <span>“complete”</span>
          </Caption>
          {labels.length === 0 ? (
            <div style={FAINT}>That column has no labels yet.</div>
          ) : (
            <Segments
              options={[
                { value: null as string | null, label: 'None' },
                ...labels.map((l) => ({
                  value: String(l.id) as string | null,
                  label: l.text || String(l.id),
                })),
              ]}
              current={typeof settings.doneLabel === 'string' ? settings.doneLabel : null}
              onPick={(id) => save(linkDoneLabel(settings, id))}
            />
          )}
        </>
      )}
      <div style={{ ...FAINT, fontSize: 11, padding: 4 }}>
        Complete → <span style={{ color: DONE_COLOUR }}>green</span>. Past & not complete →{' '}
        <span style={{ color: STUCK_COLOUR }}>red</span>.
      </div>
    </>
  );
}

function FormulaPage(props: { col: Column; save: Save; columns: readonly Column[] }) {
  const settings = settingsOf(props.col);
  const [src, setSrc] = useState(typeof settings.src === 'string' ? settings.src : '');
  // What was last sent, and the text and save as of this render, for the save on closing.
  const [saved, setSaved] = useState(src);
  const latest = useRef({ src, saved, save: props.save, settings });
  useLayoutEffect(() => {
    latest.current = { src, saved, save: props.save, settings };
  });
  const [tab, setTab] = useState<'columns' | 'functions'>('columns');
  const [search, setSearch] = useState('');
  const box = useRef<HTMLTextAreaElement>(null);
  const state = formulaState(src, props.columns, props.col.id);
  const colour =
    state.kind === 'valid' ? DONE_COLOUR : state.kind === 'blank' ? undefined : STUCK_COLOUR;
  const status =
    state.kind === 'blank'
      ? 'Reference columns by name, e.g. {Budget} * {Hours}. Click a column below to insert it.'
      : state.kind === 'valid'
        ? src === saved
          ? 'Formula is valid — saved.'
          : 'Formula is valid — press Enter or leave the box to save.'
        : state.kind === 'unknown'
          ? `Unknown column: ${state.names.join(', ')}`
          : state.error;

  // Only the text in the box when the user confirms or leaves it is saved: saving while typing
  // sent several texts at once, and an older one could land last.
  const commit = useCallback(() => {
    const l = latest.current;
    if (l.src === l.saved) return;
    setSaved(l.src);
    latest.current = { ...l, saved: l.src };
    l.save({ ...l.settings, src: l.src });
  }, []);
  useEffect(() => commit, [commit]);
  const insert = (text: string) => {
    const el = box.current;
    const start = el?.selectionStart ?? src.length;
    const end = el?.selectionEnd ?? src.length;
    const next = insertAt(src, start, end, text);
    setSrc(next.text);
    requestAnimationFrame(() => {
      el?.focus();
      el?.setSelectionRange(next.cursor, next.cursor);
    });
  };
  const q = search.trim().toLowerCase();
  const others = props.columns.filter(
    (c) => c.id !== props.col.id && c.title.toLowerCase().includes(q),
  );
  const fns = FUNCTION_CATALOGUE.filter(
    (f) => f.name.toLowerCase().includes(q) || f.help.toLowerCase().includes(q),
  ).slice(0, 60);
  return (
    <>
      <div style={{ fontWeight: 700, padding: 4 }}>Formula</div>
      <textarea
        ref={box}
        aria-label="Formula"
        rows={3}
        spellCheck={false}
        value={src}
        onChange={(e) => setSrc(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey) {
            e.preventDefault();
            commit();
          }
        }}
        onBlur={commit}
        style={{ width: '100%', fontFamily: 'var(--mono, monospace)', borderColor: colour }}
      />
      <div role="status" style={{ color: colour, fontSize: 11 }}>
        {status}
      </div>
      <div role="tablist" style={{ display: 'flex', gap: 4 }}>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'columns'}
          onClick={() => setTab('columns')}
        >
          Columns
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'functions'}
          onClick={() => setTab('functions')}
        >
          Functions ({FUNCTION_CATALOGUE.length})
        </button>
      </div>
      <input
        placeholder={tab === 'columns' ? 'Search columns…' : 'Search functions…'}
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        style={{ width: '100%' }}
      />
      <div style={{ maxHeight: 190, overflowY: 'auto' }}>
        {tab === 'columns' &&
          (others.length === 0 ? (
            <div style={FAINT}>No columns match.</div>
          ) : (
            others.map((c) => (
              <Entry key={c.id} onClick={() => insert(`{${c.title}}`)}>
                {c.title} <span style={FAINT}>{c.type}</span>
              </Entry>
            ))
          ))}
        {tab === 'functions' &&
          fns.map((f) => (
            <button
              key={f.name}
              type="button"
              title={f.sig}
              onClick={() => insert(f.sig.includes('(') ? `${f.name}(` : f.name)}
              style={{ display: 'block', width: '100%', textAlign: 'left' }}
            >
              <code>{f.sig}</code>
              <div style={{ ...FAINT, fontSize: 11 }}>
                {f.group} · {f.help}
              </div>
            </button>
          ))}
      </div>
    </>
  );
}

// ---- add column

export function AddColumnMenu(props: { x: number; y: number; onClose: () => void }) {
  const board = useRegistryBoard();
  const [search, setSearch] = useState('');
  const q = search.trim().toLowerCase();
  const types = columnTypeOrder.filter((k) => columnTypes[k].label.toLowerCase().includes(q));
  return (
    <MenuFrame x={props.x} y={props.y} width={296} onClose={props.onClose}>
      <div style={{ fontWeight: 700, padding: 4 }}>Add column</div>
      <input
        autoFocus
        placeholder="Search column types…"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        style={{ width: '100%' }}
      />
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 4 }}>
        {types.map((k) => (
          <button
            key={k}
            type="button"
            onClick={() => {
              board.addColumn?.(columnTypes[k].label, k, defaultSettingsFor(k));
              props.onClose();
            }}
          >
            {columnTypes[k].icon} {columnTypes[k].label}
          </button>
        ))}
      </div>
      {types.length === 0 && <div style={FAINT}>No match</div>}
    </MenuFrame>
  );
}

// ---- section menu

export function SectionMenu(props: {
  groupId: Id;
  x: number;
  y: number;
  itemIds: readonly Id[];
  allSelected: boolean;
  onClose: () => void;
}) {
  const board = useRegistryBoard();
  const groups = [...(board.bundle?.groups ?? [])].sort((a, b) => a.pos - b.pos);
  const index = groups.findIndex((g) => g.id === props.groupId);
  const group = groups[index];
  if (!group) return null;
  const selected = board.selected ?? new Set<Id>();
  const anySelected = props.itemIds.some((id) => selected.has(id));
  const tracking = board.tracking;
  const close = props.onClose;

  const rename = async () => {
    close();
    const name = await askText(board, 'Rename section', group.title, { confirmText: 'Rename' });
    const t = name?.trim() ?? '';
    if (t !== '') board.renameGroup?.(group.id, t);
  };
  const addBelow = async () => {
    close();
    const before = groups[index + 1]?.id ?? null;
    const known = new Set(groups.map((g) => g.id));
    const created = await board.addGroup?.('New section');
    // The new section lands at the end; move it to just after this one.
    const newId =
      typeof created === 'string'
        ? created
        : board.bundle?.groups.find((g) => !known.has(g.id))?.id;
    if (before && newId) board.reorderGroup?.(newId, before);
  };
  const remove = async () => {
    close();
    const n = props.itemIds.length;
    const title =
      n === 0
        ? `Delete “${group.title}”?`
        : `Delete “${group.title}” and its ${n} ${n === 1 ? 'item' : 'items'}?`;
    const ok = board.confirm
      ? await board.confirm(title, {
          body: 'Its items go to the project recycle bin.',
          confirmText: 'Delete section',
          danger: true,
        })
      : (globalThis.confirm?.(title) ?? false);
    if (ok) board.removeGroup?.(group.id);
  };
  const setSelection = (on: boolean) => {
    for (const id of props.itemIds) if (selected.has(id) !== on) board.toggleSelect?.(id);
    close();
  };

  return (
    <MenuFrame x={props.x} y={props.y} width={248} onClose={close}>
      <Entry icon="✎" onClick={() => void rename()}>
        Rename section
      </Entry>
      <Entry icon={group.collapsed ? '▸' : '▾'} onClick={() => board.toggleGroup?.(group.id)}>
        {group.collapsed ? 'Expand section' : 'Collapse section'}
      </Entry>
      <Entry icon="＋" onClick={() => board.addItem?.(group.id, 'New item')}>
        Add item
      </Entry>
      <Entry icon="⤓" onClick={() => void addBelow()}>
        Add section below
      </Entry>
      <Caption>Selection</Caption>
      <Entry
        icon="☑"
        disabled={props.itemIds.length === 0 || props.allSelected}
        onClick={() => setSelection(true)}
      >
        Select all ({props.itemIds.length})
      </Entry>
      <Entry icon="☐" disabled={!anySelected} onClick={() => setSelection(false)}>
        Clear selection
      </Entry>
      <Caption>Progress meter</Caption>
      <Entry
        icon={tracking?.isGroupShown(group.id) === false ? '☐' : '☑'}
        onClick={() => tracking?.toggleGroup(group.id)}
      >
        Show meter for this section
      </Entry>
      <div style={{ ...FAINT, fontSize: 11, padding: 4 }}>
        {tracking?.mode === 'off'
          ? 'Project tracking is off — turn it on beside the project name.'
          : tracking?.source
            ? `Measured by ${tracking.source.colTitle} = ${tracking.source.doneText}, chosen beside the project name.`
            : 'No Status column chosen yet — pick one beside the project name.'}
      </div>
      <Caption>Section colour</Caption>
      <div
        role="group"
        aria-label="Section colour"
        style={{ display: 'flex', flexWrap: 'wrap', gap: 3, padding: 4 }}
      >
        {GROUP_COLOURS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={c}
            aria-pressed={group.color === c}
            onClick={() => board.recolorGroup?.(group.id, c)}
            style={{
              width: 18,
              height: 18,
              background: c,
              border: group.color === c ? '2px solid currentColor' : 'none',
              borderRadius: 3,
            }}
          />
        ))}
      </div>
      <Entry icon="🗑" danger onClick={() => void remove()}>
        Delete section
      </Entry>
    </MenuFrame>
  );
}
