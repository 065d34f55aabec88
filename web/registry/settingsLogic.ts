// How each column settings editor changes the settings object. Every change returns the whole
// object with its own members changed and the others kept, as the backend stores it.

import type { Column } from '../board/types';
import { AGG_CYCLE, type Settings, obj } from './cellLogic';
import { checkFormula } from './formula/engine';

// The colour lists are the board's own, so that the store and the editors offer the same.
import { GROUP_COLOURS, LABEL_COLOURS } from '../board/cells';
export { GROUP_COLOURS, LABEL_COLOURS };

export interface StoredLabel {
  id: unknown;
  text: string;
  color: string;
}

/** The stored label list, each label with its id, text and colour filled in. */
export function storedLabels(settings: Settings): StoredLabel[] {
  const raw = Array.isArray(settings.labels) ? settings.labels : [];
  return raw.map((l, i) => {
    const o = obj(l) ?? {};
    return {
      id: o.id ?? i,
      text: typeof o.text === 'string' ? o.text : '—',
      color: typeof o.color === 'string' && o.color !== '' ? o.color : '#8A94A6',
    };
  });
}

export function nextLabelId(labels: readonly StoredLabel[]): number {
  let max = -1;
  for (const l of labels) {
    const n = typeof l.id === 'number' ? l.id : Number(l.id);
    if (Number.isFinite(n) && n > max) max = n;
  }
  return max + 1;
}

export function addLabel(settings: Settings): Settings {
  const labels = storedLabels(settings);
  const label = {
    id: nextLabelId(labels),
    text: 'New label',
    color: LABEL_COLOURS[labels.length % LABEL_COLOURS.length],
  };
  return { ...settings, labels: [...labels, label] };
}

export function renameLabel(settings: Settings, index: number, text: string): Settings {
  const labels = storedLabels(settings);
  const next = text.trim() === '' ? 'Label' : text.trim();
  if (!labels[index] || labels[index].text === next) return settings;
  labels[index] = { ...labels[index], text: next };
  return { ...settings, labels };
}

export function recolourLabel(settings: Settings, index: number, color: string): Settings {
  const labels = storedLabels(settings);
  if (!labels[index]) return settings;
  labels[index] = { ...labels[index], color };
  return { ...settings, labels };
}

export function removeLabel(settings: Settings, index: number): Settings {
  const labels = storedLabels(settings);
  const gone = labels[index];
  if (!gone) return settings;
  const out: Settings = { ...settings, labels: labels.filter((_, i) => i !== index) };
  if (settings.defaultLabelId === gone.id) delete out.defaultLabelId;
  return out;
}

export function toggleDefaultLabel(settings: Settings, id: unknown): Settings {
  const out: Settings = { ...settings };
  if (settings.defaultLabelId === id) delete out.defaultLabelId;
  else out.defaultLabelId = id;
  return out;
}

// ---- dropdown options

export const optionsOf = (settings: Settings): string[] =>
  Array.isArray(settings.options)
    ? settings.options.filter((o): o is string => typeof o === 'string')
    : [];

export function renameOption(settings: Settings, index: number, text: string): Settings {
  const list = optionsOf(settings);
  const next = text.trim();
  if (next === '' || list[index] === undefined || list[index] === next) return settings;
  list[index] = next;
  return { ...settings, options: list };
}

export function removeOption(settings: Settings, index: number): Settings {
  return { ...settings, options: optionsOf(settings).filter((_, i) => i !== index) };
}

export function addOption(settings: Settings): Settings {
  const list = optionsOf(settings);
  return { ...settings, options: [...list, `Option ${list.length + 1}`] };
}

// ---- number format and summary

export function nextAgg(settings: Settings): Settings {
  const current = typeof settings.agg === 'string' ? settings.agg : 'auto';
  const i = AGG_CYCLE.indexOf(current as (typeof AGG_CYCLE)[number]);
  return { ...settings, agg: AGG_CYCLE[(i + 1) % AGG_CYCLE.length] };
}

export function setMember(settings: Settings, key: string, value: unknown): Settings {
  const out: Settings = { ...settings };
  if (value === undefined) delete out[key];
  else out[key] = value;
  return out;
}

// ---- date linked to a status column

export function linkStatusColumn(settings: Settings, colId: string | null): Settings {
  const out: Settings = { ...settings };
  if (colId === null) {
    delete out.statusColumn;
    delete out.doneLabel;
  } else {
    if (out.statusColumn !== colId) delete out.doneLabel;
    out.statusColumn = colId;
  }
  return out;
}

export function linkDoneLabel(settings: Settings, labelId: unknown): Settings {
  return setMember(settings, 'doneLabel', labelId === null ? undefined : String(labelId));
}

// ---- formula text

export type FormulaState =
  | { kind: 'blank' }
  | { kind: 'valid' }
  | { kind: 'unknown'; names: string[] }
  | { kind: 'invalid'; error: string };

export function formulaState(
  src: string,
  columns: readonly Column[],
  selfId: string,
): FormulaState {
  if (src.trim() === '') return { kind: 'blank' };
  const check = checkFormula(src);
  if (!check.ok) return { kind: 'invalid', error: check.error };
  const known = new Set(['name', 'item']);
  for (const c of columns) if (c.id !== selfId) known.add(c.title.toLowerCase().trim());
  const unknown = check.refs.filter((r) => !known.has(r.toLowerCase().trim()));
  return unknown.length ? { kind: 'unknown', names: unknown } : { kind: 'valid' };
}

/** Inserts text at the selection; answers the new text and where the cursor goes. */
export function insertAt(src: string, start: number, end: number, text: string) {
  return { text: src.slice(0, start) + text + src.slice(end), cursor: start + text.length };
}
