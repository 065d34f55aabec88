// The settings pages of the column menu: labels, options, number format, the link of a date to
// a status, and the formula editor.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Column } from '../board/types';
import { settingsOf } from './cellLogic';
import { FUNCTION_CATALOGUE } from './formula/catalogue';
import { DONE_COLOUR, FAINT, STUCK_COLOUR } from './parts';
import {
  LABEL_COLOURS,
  addLabel,
  addOption,
  formulaState,
  insertAt,
  linkDoneLabel,
  linkStatusColumn,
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
import { Caption, Entry, Segments } from './menuFrame';
import { Icon } from '../ui/Icon';

export type Save = (next: Record<string, unknown>) => unknown;

export function LabelsPage({ settings, save }: { settings: Record<string, unknown>; save: Save }) {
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
              <Icon name="star" filled />
            </button>
          ) : (
            <button
              type="button"
              title="Set as default for new items"
              onClick={() => save(toggleDefaultLabel(settings, l.id))}
            >
              <Icon name="star" />
            </button>
          )}
          <button type="button" title="Remove" onClick={() => save(removeLabel(settings, i))}>
            <Icon name="close" size={12} />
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

export function OptionsPage({ settings, save }: { settings: Record<string, unknown>; save: Save }) {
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
            <Icon name="close" size={12} />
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

export function FormatPage({ settings, save }: { settings: Record<string, unknown>; save: Save }) {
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

export function StatusLinkPage(props: {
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

export function FormulaPage(props: { col: Column; save: Save; columns: readonly Column[] }) {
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
