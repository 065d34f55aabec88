// The value of a set step or condition, edited in the shape the column's own cells write.
import type { Column } from '../../board/types';
import { isoDay, parseIsoDay } from '../../registry/prefs';
import { todayMidnight } from './draft';
import {
  LABEL_TYPES,
  TEXT_MEMBER,
  isObj,
  labelsOf,
  optionsOf,
  textValueFor,
  type Named,
} from './vocabulary';

const numberOf = (text: string) => {
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? n : 0;
};

export function ValueEditor(props: {
  col: Column | undefined;
  value: unknown;
  people: readonly Named[];
  /** A condition compares stored dates, and no stored date holds the word "today". */
  fixedDate?: boolean;
  onChange: (v: unknown) => void;
}) {
  const { col, value, onChange } = props;
  if (!col) return <span className="au-note-inline">Pick a column first.</span>;
  const o = isObj(value) ? value : {};

  if (LABEL_TYPES.includes(col.type) || col.type === 'dropdown') {
    const isLabels = col.type !== 'dropdown';
    const entries = isLabels
      ? labelsOf(col).map((l) => ({ key: l.id, text: l.text }))
      : optionsOf(col).map((t) => ({ key: t, text: t }));
    const current = isLabels ? o.id : o.selected;
    const at = entries.findIndex((e) => e.key === current);
    return (
      <select
        aria-label="Value"
        value={at < 0 ? '' : String(at)}
        onChange={(e) => {
          const picked = entries[Number(e.target.value)];
          if (picked) onChange(isLabels ? { id: picked.key } : { selected: picked.key });
        }}
      >
        <option value="" disabled>
          Choose a {col.title} option…
        </option>
        {entries.map((e, i) => (
          <option key={i} value={String(i)}>
            {e.text}
          </option>
        ))}
      </select>
    );
  }

  switch (col.type) {
    case 'people': {
      const ids = Array.isArray(o.ids) ? o.ids : [];
      return (
        <select
          aria-label="Value"
          value={typeof ids[0] === 'string' ? ids[0] : ''}
          onChange={(e) => onChange({ ids: [e.target.value] })}
        >
          <option value="" disabled>
            Choose a person…
          </option>
          {props.people.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      );
    }
    case 'checkbox':
      return (
        <select
          aria-label="Value"
          value={o.checked === false ? 'off' : 'on'}
          onChange={(e) => onChange({ checked: e.target.value === 'on' })}
        >
          <option value="on">Tick the box</option>
          <option value="off">Untick the box</option>
        </select>
      );
    case 'progress':
      return (
        <span className="au-inline">
          <input
            type="number"
            aria-label="Value"
            min={0}
            max={100}
            value={typeof o.percent === 'number' ? o.percent : 0}
            onChange={(e) =>
              onChange({ percent: Math.min(100, Math.max(0, numberOf(e.target.value))) })
            }
          />
          <span>per cent complete</span>
        </span>
      );
    case 'number':
      return (
        <input
          type="number"
          aria-label="Value"
          value={typeof value === 'number' ? value : 0}
          onChange={(e) => onChange(numberOf(e.target.value))}
        />
      );
    case 'rating':
      return (
        <input
          type="number"
          aria-label="Value"
          value={typeof o.value === 'number' ? o.value : 0}
          onChange={(e) => onChange({ value: numberOf(e.target.value) })}
        />
      );
    case 'date': {
      const today = o.date === 'today';
      const ms = typeof o.date === 'number' ? o.date : null;
      if (props.fixedDate) {
        return (
          <input
            type="date"
            aria-label="Date"
            value={isoDay(ms)}
            onChange={(e) => {
              const picked = parseIsoDay(e.target.value);
              if (picked !== null) onChange({ date: picked });
            }}
          />
        );
      }
      return (
        <span className="au-inline">
          <label className="au-check">
            <input
              type="checkbox"
              checked={today}
              onChange={(e) =>
                onChange({ date: e.target.checked ? 'today' : (ms ?? todayMidnight()) })
              }
            />
            today’s date, whenever the rule fires
          </label>
          {today ? null : (
            <input
              type="date"
              aria-label="Date"
              value={isoDay(ms)}
              onChange={(e) => {
                const picked = parseIsoDay(e.target.value);
                if (picked !== null) onChange({ date: picked });
              }}
            />
          )}
        </span>
      );
    }
  }
  const member = TEXT_MEMBER[col.type];
  const text = member ? o[member] : value;
  return (
    <input
      type="text"
      aria-label="Value"
      placeholder="Text to write into the cell"
      value={typeof text === 'string' ? text : ''}
      onChange={(e) => onChange(textValueFor(col, e.target.value))}
    />
  );
}
