// Cell components of the column types whose values carry structure of their own: timelines,
// tags, dropdown choices, places, attached files and world clocks.

import { type CSSProperties, useRef, useState } from 'react';
import type { FileRef } from '../board/types';
import {
  TAG_COLOURS,
  WORLD_ZONES,
  dayCount,
  mapProvider,
  MAP_PROVIDERS,
  obj,
  settingsOf,
  timelinePill,
  zoneCity,
  zoneTime,
} from './cellLogic';
import { askText, useRegistryBoard } from './context';
import { errorSentence, invoke, missingCommand, openExternal, pickFiles } from './host';
import { CellPopup, DatePicker, FAINT, useSecondTicker } from './parts';
import { formatDate } from './prefs';
import type { CellProps } from './valueCells';
import { Icon } from '../ui/Icon';

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const strList = (v: unknown): string[] =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

// ---- timeline

export function TimelineCell({ value, onChange }: CellProps) {
  const o = obj(value) ?? {};
  const from = typeof o.from === 'number' ? o.from : null;
  const to = typeof o.to === 'number' ? o.to : null;
  const [editing, setEditing] = useState(false);
  const [draftFrom, setDraftFrom] = useState<number | null>(null);
  const endInput = useRef<HTMLInputElement>(null);
  const startInput = useRef<HTMLInputElement>(null);
  const start = draftFrom ?? from;

  // An empty cell shows empty, as other empty cells do; a click or Enter opens its two dates.
  if (!editing && from === null) {
    const begin = () => {
      setEditing(true);
      setTimeout(() => startInput.current?.focus(), 0);
    };
    return (
      <div
        className="vx-timeline-empty"
        role="button"
        tabIndex={0}
        aria-label="Set dates"
        title="Click to set the start and end dates"
        onClick={begin}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            begin();
          }
        }}
      />
    );
  }

  if (editing || from === null) {
    // The end field takes over, to be typed or picked as the start was. Its picker is not
    // opened for it: keys typed while a picker is open go to the picker, not the field.
    const pickStart = (ms: number | null) => {
      if (ms === null) return;
      setEditing(true);
      setDraftFrom(ms);
      const keepEnd = to !== null && to >= ms;
      onChange({ ...o, from: ms, to: keepEnd ? to : null });
      setTimeout(() => endInput.current?.focus(), 0);
    };
    const pickEnd = (ms: number | null) => {
      if (ms === null) {
        setEditing(true);
        onChange({ ...o, from: start, to: null });
        return;
      }
      if (start !== null && ms < start) return;
      setDraftFrom(null);
      setEditing(false);
      onChange({ ...o, from: start ?? ms, to: ms });
    };
    return (
      <span
        className="vx-timeline-edit"
        onKeyDown={(e) => {
          // Left with nothing picked, the cell is empty again.
          if (e.key === 'Escape' && start === null) setEditing(false);
        }}
      >
        <DatePicker
          ms={start}
          input={startInput}
          onPick={pickStart}
          title="Start date — picking this jumps straight to the end date"
        />
        <Icon name="arrowRight" />
        <DatePicker
          ms={to}
          onPick={pickEnd}
          min={start}
          input={endInput}
          title="End date (cannot be before the start date)"
        />
        {start !== null && to !== null && (
          <button
            type="button"
            title="Done"
            onClick={() => {
              setDraftFrom(null);
              setEditing(false);
            }}
          >
            <Icon name="check" />
          </button>
        )}
      </span>
    );
  }

  const critical = o.critical === true;
  const pill = timelinePill(from, to);
  const title = `${formatDate(from)} → ${formatDate(to)} · ${to === null ? 0 : dayCount(from, to)} days — click to edit dates, right-click to ${critical ? 'remove from' : 'mark as'} critical path`;
  return (
    <div
      className="vx-timeline-pill"
      title={title}
      onClick={() => setEditing(true)}
      onContextMenu={(e) => {
        e.preventDefault();
        onChange({ ...o, critical: !critical });
      }}
      style={{ '--vx-fill': `${pill.fill}%` } as CSSProperties}
    >
      {critical ? (
        <>
          <Icon name="star" size={12} />{' '}
        </>
      ) : null}
      {pill.text}
    </div>
  );
}

// ---- tags

export function TagsCell({ value, col, itemId, onChange }: CellProps) {
  const board = useRegistryBoard();
  const [open, setOpen] = useState(false);
  const [armed, setArmed] = useState<string | null>(null);
  const anchor = useRef<HTMLDivElement>(null);
  const settings = settingsOf(col);
  const options = strList(settings.options);
  const tags = strList(obj(value)?.tags);
  const all = [...options, ...tags.filter((t) => !options.includes(t))];
  const colour = (t: string) => TAG_COLOURS[Math.max(0, all.indexOf(t)) % TAG_COLOURS.length];

  const toggle = (t: string) =>
    onChange({ tags: tags.includes(t) ? tags.filter((x) => x !== t) : [...tags, t] });
  const removeEverywhere = (t: string) => {
    setArmed(null);
    board.setColumnSettings?.(col.id, { ...settings, options: options.filter((o) => o !== t) });
    for (const cell of board.bundle?.cells ?? []) {
      if (cell.column_id !== col.id || cell.item_id === itemId) continue;
      const list = strList(obj(cell.value)?.tags);
      if (list.includes(t))
        board.setCell?.(cell.item_id, col.id, { tags: list.filter((x) => x !== t) });
    }
    if (tags.includes(t)) onChange({ tags: tags.filter((x) => x !== t) });
  };
  const addNew = async () => {
    const answer = await askText(board, 'New tag', '', {
      label: 'Tag name',
      confirmText: 'Add tag',
    });
    const t = answer?.trim() ?? '';
    if (t === '') return;
    if (!options.includes(t))
      board.setColumnSettings?.(col.id, { ...settings, options: [...options, t] });
    if (!tags.includes(t)) onChange({ tags: [...tags, t] });
  };

  return (
    <div ref={anchor} className="vx-tags-cell" onClick={() => setOpen(true)}>
      {tags.length ? (
        tags.map((t) => (
          <span
            key={t}
            className="vx-tag"
            style={{ background: colour(t) + '22', color: colour(t) }}
          >
            {t}
          </span>
        ))
      ) : (
        <span className="vx-faint">+ Tag</span>
      )}
      {open && (
        <CellPopup anchor={anchor} width={220} onClose={() => setOpen(false)}>
          <div style={{ fontWeight: 700, padding: 4 }}>Tags</div>
          {all.length === 0 && (
            <div style={{ ...FAINT, padding: 4 }}>No tags yet - add one below.</div>
          )}
          {all.map((t) => (
            <div
              key={t}
              className="vx-popup-row"
              style={{ display: 'flex', alignItems: 'center', gap: 4, padding: 2 }}
            >
              <span style={{ flex: 1, cursor: 'pointer' }} onClick={(e) => (stop(e), toggle(t))}>
                {tags.includes(t) ? <Icon name="check" /> : null}
                {t}
              </span>
              <button
                type="button"
                title={armed === t ? 'Click again to delete everywhere' : 'Delete this tag'}
                onClick={(e) => {
                  stop(e);
                  if (armed === t) removeEverywhere(t);
                  else setArmed(t);
                }}
              >
                {armed === t ? '!' : <Icon name="close" size={12} />}
              </button>
            </div>
          ))}
          <div
            className="vx-popup-row"
            style={{ padding: 4, cursor: 'pointer' }}
            onClick={(e) => (stop(e), void addNew())}
          >
            + New tag…
          </div>
        </CellPopup>
      )}
    </div>
  );
}

// ---- dropdown

export function DropdownCell({ value, col, onChange }: CellProps) {
  const board = useRegistryBoard();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const settings = settingsOf(col);
  const options = strList(settings.options);
  const selected = str(obj(value)?.selected);
  const choose = (v: string) => {
    setOpen(false);
    onChange({ selected: v });
  };
  const addOption = async () => {
    const answer = await askText(board, 'Add option', '', {
      label: 'New option',
      confirmText: 'Add',
    });
    const t = answer?.trim() ?? '';
    if (t === '') return;
    if (!options.includes(t))
      board.setColumnSettings?.(col.id, { ...settings, options: [...options, t] });
    choose(t);
  };
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className="vx-dropdown vx-cell-btn"
        onClick={() => setOpen(true)}
      >
        {selected || '—'} <Icon name="caretDown" size={12} />
      </button>
      {open && (
        <CellPopup anchor={anchor} width={210} onClose={() => setOpen(false)}>
          <div style={{ fontWeight: 700, padding: 4 }}>Select</div>
          <div
            className="vx-popup-row"
            style={{ padding: 4, cursor: 'pointer' }}
            onClick={() => choose('')}
          >
            — None
          </div>
          {options.map((opt) => (
            <div
              key={opt}
              className="vx-popup-row"
              style={{ padding: 4, cursor: 'pointer' }}
              onClick={() => choose(opt)}
            >
              {opt === selected ? <Icon name="check" /> : null}
              {opt}
            </div>
          ))}
          <div
            className="vx-popup-row"
            style={{ padding: 4, cursor: 'pointer' }}
            onClick={() => void addOption()}
          >
            + Add option…
          </div>
        </CellPopup>
      )}
    </>
  );
}

// ---- location

export function LocationCell({ value, col, onChange }: CellProps) {
  const board = useRegistryBoard();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const o = obj(value);
  const address = str(o?.address);
  const settings = settingsOf(col);
  const provider = mapProvider(settings.provider);
  const edit = async () => {
    const answer = await askText(board, 'Location', address, {
      label: 'Address',
      confirmText: 'Save',
    });
    if (answer === null) return;
    const next = answer.trim();
    if (next === '') onChange(null);
    else if (next.toLowerCase() === address.trim().toLowerCase() && o)
      onChange({ ...o, address: next });
    else onChange({ address: next });
  };
  const view = (p = provider) => void openExternal(p.url(encodeURIComponent(address)));
  if (address === '') {
    return (
      <span
        className="vx-location vx-click vx-faint"
        title="Add an address"
        onClick={() => void edit()}
      >
        + Location
      </span>
    );
  }
  return (
    <span className="vx-location">
      <span title="Click to edit address" className="vx-click" onClick={() => void edit()}>
        <Icon name="place" /> {address}
      </span>
      <button type="button" title={`View on ${provider.label}`} onClick={() => view()}>
        <Icon name="map" />
      </button>
      <button ref={anchor} type="button" title="Choose map provider" onClick={() => setOpen(true)}>
        <Icon name="caretDown" />
      </button>
      {open && (
        <CellPopup anchor={anchor} width={200} onClose={() => setOpen(false)}>
          <div style={{ fontWeight: 700, padding: 4 }}>Map provider</div>
          {MAP_PROVIDERS.map((p) => (
            <div
              key={p.key}
              className="vx-popup-row"
              style={{ padding: 4, cursor: 'pointer' }}
              onClick={() => {
                setOpen(false);
                board.setColumnSettings?.(col.id, { ...settings, provider: p.key });
              }}
            >
              {p.key === provider.key ? <Icon name="check" /> : null}
              {p.label}
            </div>
          ))}
          <div
            className="vx-popup-row"
            style={{ padding: 4, cursor: 'pointer' }}
            onClick={() => {
              setOpen(false);
              view();
            }}
          >
            Open in {provider.label}
          </div>
        </CellPopup>
      )}
    </span>
  );
}

// ---- files

function fileList(v: unknown): FileRef[] {
  const files = obj(v)?.files;
  return Array.isArray(files) ? (files.filter((f) => obj(f) !== null) as FileRef[]) : [];
}

export function FilesCell({ value, onChange }: CellProps) {
  const board = useRegistryBoard();
  const [busy, setBusy] = useState(false);
  const files = fileList(value);
  const boardId = board.bundle?.board.id;
  const add = async () => {
    if (!boardId) return;
    setBusy(true);
    try {
      const missing = await missingCommand('attach_files');
      if (missing) {
        board.say?.(missing);
        return;
      }
      const paths = await pickFiles();
      if (paths.length === 0) return;
      const added = (await invoke('attach_files', { boardId, srcs: paths })) as FileRef[];
      onChange({ files: [...files, ...(Array.isArray(added) ? added : [])] });
    } catch (e) {
      console.error('attach failed', e);
      board.say?.(errorSentence(e));
    } finally {
      setBusy(false);
    }
  };
  const remove = async (f: FileRef) => {
    try {
      await invoke('remove_attachment', { rel: f.rel });
    } catch (e) {
      console.error(e);
    }
    onChange({ files: files.filter((x) => x.rel !== f.rel) });
  };
  return (
    <div className="vx-files">
      {files.map((f) => (
        <span key={f.rel} className="vx-file-chip">
          <span
            className="vx-file-name"
            title={f.name}
            onClick={() =>
              invoke('open_attachment', { rel: f.rel, boardId }).catch((e) => console.error(e))
            }
          >
            {f.name}
          </span>
          <button type="button" aria-label={`Remove ${f.name}`} onClick={() => void remove(f)}>
            <Icon name="close" size={12} />
          </button>
        </span>
      ))}
      <button type="button" className="vx-cell-btn" disabled={busy} onClick={() => void add()}>
        {busy ? '…' : '+ Add'}
      </button>
    </div>
  );
}

// ---- world clock

export function WorldClockCell({ col }: CellProps) {
  const board = useRegistryBoard();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const settings = settingsOf(col);
  const zone =
    typeof settings.tz === 'string' && settings.tz !== '' ? settings.tz : 'Europe/London';
  const now = useSecondTicker(true);
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className="vx-worldclock"
        title={`${zone} - click to change time zone`}
        onClick={() => setOpen(true)}
      >
        <Icon name="globe" /> {zoneTime(zone, now)}{' '}
        <span className="vx-faint">{zoneCity(zone)}</span>
      </button>
      {open && (
        <CellPopup anchor={anchor} width={240} onClose={() => setOpen(false)}>
          <div style={{ fontWeight: 700, padding: 4 }}>Time zone</div>
          {WORLD_ZONES.map((z) => (
            <div
              key={z}
              className="vx-popup-row"
              style={{ display: 'flex', gap: 6, padding: 3, cursor: 'pointer' }}
              onClick={() => {
                setOpen(false);
                board.setColumnSettings?.(col.id, { ...settings, tz: z });
              }}
            >
              <span style={{ flex: 1 }}>{zoneCity(z)}</span>
              <span>{zoneTime(z, now)}</span>
              {z === zone && <Icon name="check" />}
            </div>
          ))}
        </CellPopup>
      )}
    </>
  );
}
