// Pure rules of the column types: label lists, colours, number formats, plain text, sort order and
// footer totals. The cell components draw with these; views print and sort with them.

import { initials } from '../board/initials';
import type { BoardBundle, CellValue, Column, Item, Person } from '../board/types';
import { CellIndex } from '../board/cellIndex';
import { type FValue, isWholeNumberText, numberFormat } from './formula/values';
import { filledValues, numKey, numberFooter } from './numberText';
import { formatDate } from './prefs';

export { AGG_CYCLE, filledValues, formatNumber, numKey } from './numberText';

export type Settings = Record<string, unknown>;
export type Obj = Record<string, unknown>;

export function obj(v: unknown): Obj | null {
  return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : null;
}

export function settingsOf(col: Pick<Column, 'settings'> | null | undefined): Settings {
  return obj(col?.settings) ?? {};
}

const str = (v: unknown): string => (typeof v === 'string' ? v : v == null ? '' : String(v));
const numOr0 = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// ---- labels

export interface Label {
  id: unknown;
  text: string;
  color: string;
}

export const GREY = '#8A94A6';

export function normaliseLabels(settings: Settings): Label[] {
  const raw = Array.isArray(settings.labels) ? settings.labels : [];
  if (raw.length === 0) return [{ id: 0, text: '—', color: GREY }];
  return raw.map((l, i) => {
    const o = obj(l) ?? {};
    return {
      id: o.id !== undefined && o.id !== null ? o.id : i,
      text: typeof o.text === 'string' && o.text !== '' ? o.text : '—',
      color: typeof o.color === 'string' && o.color !== '' ? o.color : GREY,
    };
  });
}

/** The label a cell names, matched by exact value (1 and "1" are different labels). */
export function labelOf(labels: Label[], value: unknown): Label | undefined {
  const id = obj(value)?.id;
  return id === undefined ? undefined : labels.find((l) => l.id === id);
}

export function labelCounts(
  values: readonly unknown[],
  col: Pick<Column, 'settings'>,
): (Label & { count: number; pct: number })[] {
  const labels = normaliseLabels(settingsOf(col));
  const divisor = Math.max(1, values.length);
  return labels
    .map((l) => {
      const count = values.filter((v) => labelOf([l], v) !== undefined).length;
      return { ...l, count, pct: (count / divisor) * 100 };
    })
    .filter((l) => l.count > 0);
}

// ---- colours

const DARK = '#14202A';
const LIGHT = '#FFFFFF';

function channel(c: number): number {
  const s = c / 255;
  return s <= 0.03928 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
}

function luminance(hex: string): number {
  let digits = hex.slice(1);
  if (!/^[0-9a-fA-F]+$/.test(digits) || ![3, 6, 8].includes(digits.length)) return 0.5;
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16));
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

const ratio = (a: number, b: number) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

export function contrastText(color: unknown): string {
  if (color === null || color === undefined || color === '') return DARK;
  if (typeof color !== 'string' || !color.startsWith('#')) return 'inherit';
  const l = luminance(color);
  const light = ratio(l, luminance(LIGHT));
  const dark = ratio(l, luminance(DARK));
  // Fills of middle lightness reach 4.5:1 with neither; black always does there.
  if (Math.max(light, dark) < 4.5) return '#000000';
  return light > dark ? LIGHT : DARK;
}

export const TAG_COLOURS = [
  '#5B54C9',
  '#368151',
  '#A96131',
  '#B23A48',
  '#0EA5E9',
  '#D9628A',
  '#287F7C',
  '#8B5FBF',
];

// ---- dates and timelines

export const DAY_MS = 86_400_000;

const dayWithYear = new Intl.DateTimeFormat('en-GB', {
  day: 'numeric',
  month: 'short',
  year: 'numeric',
});
const dayOnly = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short' });
const shortDay = (d: Date, withYear: boolean) => (withYear ? dayWithYear : dayOnly).format(d);

export function timelinePill(from: number, to: number | null, now = Date.now()) {
  const a = new Date(from);
  const b = to === null ? null : new Date(to);
  const yearsDiffer = b !== null && a.getFullYear() !== b.getFullYear();
  const notThisYear = a.getFullYear() !== new Date(now).getFullYear();
  const start = shortDay(a, yearsDiffer);
  const end = b === null ? '…' : shortDay(b, yearsDiffer || notThisYear);
  const fill =
    to !== null && to > from ? Math.max(0, Math.min(100, ((now - from) / (to - from)) * 100)) : 0;
  const days = to === null ? 0 : dayCount(from, to);
  return { text: `${start} – ${end}`, fill, days };
}

/** Whole days between two dates taken at noon, plus one. */
export function dayCount(from: number, to: number): number {
  const noon = (ms: number) => {
    const d = new Date(ms);
    d.setHours(12, 0, 0, 0);
    return d.getTime();
  };
  return Math.round((noon(to) - noon(from)) / DAY_MS) + 1;
}

// ---- time tracking

export function elapsedSeconds(v: unknown, now = Date.now()): number {
  const o = obj(v);
  if (!o) return 0;
  const base = numOr0(o.seconds);
  if (o.running === true && typeof o.since === 'number')
    return base + Math.max(0, (now - o.since) / 1000);
  return base;
}

export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return `${h}:${String(m).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
}

const round = (n: number, places: number) => Math.round(n * 10 ** places) / 10 ** places;

// ---- people

export function avatarInitials(person: Pick<Person, 'name' | 'avatar'> | null | undefined): string {
  const avatar = typeof person?.avatar === 'string' ? person.avatar.trim() : '';
  const isReference = /^(https?:|data:|blob:|file:)/i.test(avatar) || /[/\\]/.test(avatar);
  if (avatar !== '' && [...avatar].length <= 3 && !isReference) return avatar;
  return initials(person?.name ?? '') || '?';
}

function peopleNames(v: unknown, people: readonly Person[]): string[] {
  const ids = obj(v)?.ids;
  if (!Array.isArray(ids)) return [];
  return ids.map((id) => people.find((p) => p.id === id)?.name).filter((n): n is string => !!n);
}

// ---- links and maps

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const OPENABLE = /^(https?:\/\/|mailto:|tel:)/i;

/** Where a link cell points: the url itself when it carries a scheme, else https in front. */
export function linkTarget(url: string): string {
  const u = url.trim();
  return SCHEME.test(u) ? u : `https://${u}`;
}

/** Only web, mail and phone addresses are ever opened. */
export function isOpenable(url: string): boolean {
  return OPENABLE.test(url.trim());
}

export const MAP_PROVIDERS: { key: string; label: string; url: (q: string) => string }[] = [
  {
    key: 'google',
    label: 'Google Maps',
    url: (q) => `https://www.google.com/maps/search/?api=1&query=${q}`,
  },
  { key: 'apple', label: 'Apple Maps', url: (q) => `https://maps.apple.com/?q=${q}` },
  { key: 'bing', label: 'Bing Maps', url: (q) => `https://www.bing.com/maps?q=${q}` },
  {
    key: 'osm',
    label: 'OpenStreetMap',
    url: (q) => `https://www.openstreetmap.org/search?query=${q}`,
  },
  { key: 'waze', label: 'Waze', url: (q) => `https://www.waze.com/ul?q=${q}` },
  { key: 'here', label: 'HERE WeGo', url: (q) => `https://wego.here.com/search/${q}` },
  { key: 'duck', label: 'DuckDuckGo Maps', url: (q) => `https://duckduckgo.com/?q=${q}&iaxm=maps` },
];

export function mapProvider(key: unknown) {
  return MAP_PROVIDERS.find((p) => p.key === key) ?? MAP_PROVIDERS[0];
}

// ---- world clock

export const WORLD_ZONES = [
  'Pacific/Honolulu',
  'America/Anchorage',
  'America/Los_Angeles',
  'America/Denver',
  'America/Chicago',
  'America/New_York',
  'America/Toronto',
  'America/Sao_Paulo',
  'Atlantic/Reykjavik',
  'Europe/London',
  'Europe/Dublin',
  'Europe/Lisbon',
  'Europe/Paris',
  'Europe/Madrid',
  'Europe/Berlin',
  'Europe/Amsterdam',
  'Europe/Brussels',
  'Europe/Zurich',
  'Europe/Rome',
  'Europe/Stockholm',
  'Europe/Oslo',
  'Europe/Copenhagen',
  'Europe/Warsaw',
  'Europe/Prague',
  'Europe/Vienna',
  'Europe/Athens',
  'Europe/Helsinki',
  'Europe/Kyiv',
  'Europe/Istanbul',
  'Europe/Moscow',
  'Africa/Casablanca',
  'Africa/Lagos',
  'Africa/Cairo',
  'Africa/Johannesburg',
  'Africa/Nairobi',
  'Asia/Jerusalem',
  'Asia/Dubai',
  'Asia/Karachi',
  'Asia/Kolkata',
  'Asia/Dhaka',
  'Asia/Bangkok',
  'Asia/Jakarta',
  'Asia/Singapore',
  'Asia/Hong_Kong',
  'Asia/Shanghai',
  'Asia/Taipei',
  'Asia/Manila',
  'Asia/Seoul',
  'Asia/Tokyo',
  'Australia/Perth',
  'Australia/Adelaide',
  'Australia/Brisbane',
  'Australia/Sydney',
  'Australia/Melbourne',
  'Pacific/Auckland',
  'Pacific/Fiji',
  'UTC',
];

export function zoneTime(zone: string, now = Date.now()): string {
  try {
    return new Date(now).toLocaleTimeString(undefined, {
      timeZone: zone,
      hour: '2-digit',
      minute: '2-digit',
    });
  } catch {
    return '—';
  }
}

export const zoneCity = (zone: string) => (zone.split('/').pop() ?? zone).replace(/_/g, ' ');

// ---- per-type text, sort and footer

export type TextFn = (
  v: CellValue,
  col: Column,
  people: readonly Person[],
  bundle?: BoardBundle | null,
) => string;
export type SortFn = (a: CellValue, b: CellValue) => number;
export type AggregateFn = (values: readonly CellValue[], col: Column) => string;

export interface TypeLogic {
  text?: TextFn;
  sort?: SortFn;
  aggregate?: AggregateFn;
}

const by =
  (key: (v: unknown) => number): SortFn =>
  (a, b) =>
    key(a) - key(b);
const member =
  (name: string, missing = 0) =>
  (v: unknown) => {
    const x = obj(v)?.[name];
    return typeof x === 'number' && Number.isFinite(x) ? x : missing;
  };
const labelId = (v: unknown) => {
  const id = obj(v)?.id;
  if (typeof id === 'number') return id;
  const n = typeof id === 'string' && isWholeNumberText(id) ? Number(id) : NaN;
  return Number.isFinite(n) ? n : -1;
};
const labelText: TextFn = (v, col) => labelOf(normaliseLabels(settingsOf(col)), v)?.text ?? '';
const memberText = (name: string) => (v: unknown) => str(obj(v)?.[name]);

export const TYPE_LOGIC: Record<string, TypeLogic> = {
  text: {
    text: (v) => str(v),
    sort: (a, b) => str(a).localeCompare(str(b)),
  },
  status: {
    text: labelText,
    sort: by(labelId),
    aggregate: (values, col) => {
      if (values.length === 0) return '—';
      const labels = normaliseLabels(settingsOf(col));
      const done = labels.find((l) => /done|complete/i.test(l.text));
      const n = done ? values.filter((v) => labelOf([done], v)).length : 0;
      return `${Math.round((100 * n) / values.length)}% done`;
    },
  },
  priority: {
    text: labelText,
    sort: (a, b) => labelId(b) - labelId(a),
  },
  number: {
    text: (v) => (v === null || v === undefined ? '' : str(v)),
    sort: by(numKey),
    aggregate: (values, col) => numberFooter(values, settingsOf(col)),
  },
  date: {
    text: (v) => formatDate(obj(v)?.date),
    sort: by(member('date')),
  },
  timeline: {
    text: (v) => {
      const o = obj(v);
      if (typeof o?.from !== 'number') return '';
      return `${formatDate(o.from)} - ${formatDate(o.to)}`;
    },
    sort: by(member('from')),
    aggregate: (values) => {
      const froms = values
        .map((v) => obj(v)?.from)
        .filter((x): x is number => typeof x === 'number');
      if (froms.length === 0) return '—';
      const ends = values.map((v) => obj(v)?.to).filter((x): x is number => typeof x === 'number');
      const start = froms.reduce((a, b) => Math.min(a, b));
      const end = (ends.length ? ends : froms).reduce((a, b) => Math.max(a, b));
      return `${formatDate(start)} → ${formatDate(end)}`;
    },
  },
  people: {
    text: (v, _col, people) => peopleNames(v, people).join(', '),
    aggregate: (values) => {
      const ids = new Set<unknown>();
      for (const v of values) {
        const list = obj(v)?.ids;
        if (Array.isArray(list)) list.forEach((id) => ids.add(id));
      }
      return `${ids.size} people`;
    },
  },
  tags: {
    text: (v) => {
      const tags = obj(v)?.tags;
      return Array.isArray(tags) ? tags.map(str).join(', ') : '';
    },
  },
  dropdown: { text: memberText('selected') },
  checkbox: {
    text: (v) => (obj(v)?.checked === true ? 'Yes' : 'No'),
    aggregate: (values) =>
      `${values.filter((v) => obj(v)?.checked === true).length}/${values.length}`,
  },
  progress: {
    text: (v) => `${member('percent')(v)}%`,
    sort: by(member('percent')),
    aggregate: (all) => {
      const values = filledValues(all);
      if (values.length === 0) return '—';
      const sum = values.reduce<number>((s, v) => s + member('percent')(v), 0);
      return `${Math.round(sum / values.length)}% avg`;
    },
  },
  rating: {
    text: (v) => String(member('value')(v)),
    sort: by(member('value')),
    aggregate: (values) => {
      const rated = values.map(member('value')).filter((n) => n !== 0);
      if (rated.length === 0) return '—';
      return `${(rated.reduce((a, b) => a + b, 0) / rated.length).toFixed(1)} ★`;
    },
  },
  formula: {
    text: (v) => {
      if (v === null || v === undefined) return '';
      const o = obj(v);
      if (o && 'error' in o) return '#ERROR';
      return typeof v === 'object' ? JSON.stringify(v) : String(v);
    },
    sort: by(numKey),
    aggregate: (all, col) => {
      const values = filledValues(all).filter((v) => !(obj(v) && 'error' in obj(v)!));
      if (values.length === 0) return '—';
      const sum = values.reduce<number>((s, v) => s + numKey(v), 0);
      // A currency total is written as its cells are, in pounds and pence.
      return settingsOf(col).format === 'currency'
        ? `£${numberFormat(2, 2, true).format(sum)}`
        : `SUM ${numberFormat(0, 2, true).format(sum)}`;
    },
  },
  link: { text: memberText('url') },
  email: { text: memberText('email') },
  phone: { text: memberText('phone') },
  location: { text: memberText('address') },
  files: {
    text: (v) => {
      const files = obj(v)?.files;
      return Array.isArray(files) ? files.map((f) => str(obj(f)?.name)).join(', ') : '';
    },
    aggregate: (values) => {
      const n = values.reduce<number>((s, v) => {
        const files = obj(v)?.files;
        return s + (Array.isArray(files) ? files.length : 0);
      }, 0);
      return `${n} files`;
    },
  },
  dependency: { text: () => '' },
  worldclock: { text: () => '' },
  time_tracking: {
    text: (v) => `${round(elapsedSeconds(v) / 3600, 2)}h`,
    aggregate: (values) => {
      const hours = values.reduce<number>((s, v) => s + elapsedSeconds(v) / 3600, 0);
      return `${round(hours, 1)}h total`;
    },
  },
  mirror: {
    text: (v, _col, _people, bundle) => mirrorDisplay(v, bundle ?? null),
  },
};

// ---- bundle look-ups

const cellMaps = new WeakMap<BoardBundle, CellIndex>();
// Keyed by the item list, which a cell write keeps, so the map outlives the bundle it came with.
const itemMaps = new WeakMap<readonly Item[], Map<unknown, Item>>();

/** An item of the bundle by id: every formula and mirror cell of a table looks one up. */
function itemOf(bundle: BoardBundle, id: unknown): Item | undefined {
  let index = itemMaps.get(bundle.items);
  if (!index) {
    index = new Map();
    for (const i of bundle.items) if (!index.has(i.id)) index.set(i.id, i);
    itemMaps.set(bundle.items, index);
  }
  return index.get(id);
}

export function storedCell(bundle: BoardBundle, itemId: string, colId: string): CellValue {
  let index = cellMaps.get(bundle);
  if (!index) {
    index = CellIndex.of(bundle.cells);
    cellMaps.set(bundle, index);
  }
  return index.get(itemId, colId) ?? null;
}

function asText(v: unknown): string {
  if (v === null || v === undefined) return '';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

export function cellText(
  bundle: BoardBundle | null | undefined,
  itemId: string,
  colId: string,
): string {
  const col = bundle?.columns.find((c) => c.id === colId);
  if (!bundle || !col) return '';
  const value = storedCell(bundle, itemId, colId);
  const text = TYPE_LOGIC[col.type]?.text;
  if (!text) return asText(value);
  try {
    return text(value, col, bundle.people, bundle);
  } catch {
    return asText(value);
  }
}

/** The text a mirror cell shows, given the open board's bundle. */
export function mirrorDisplay(v: unknown, bundle: BoardBundle | null): string {
  const o = obj(v);
  if (!o || !o.itemId || !o.colId) return '';
  const display = str(o.display);
  if (!bundle || o.boardId !== bundle.board.id) return display;
  if (!itemOf(bundle, o.itemId)) return '(source deleted)';
  const source = bundle.columns.find((c) => c.id === o.colId);
  // A mirror pointing at a mirror could loop back on itself; its stored text is enough.
  if (!source || source.type === 'mirror') return display;
  return cellText(bundle, str(o.itemId), str(o.colId)) || display;
}

// ---- formula variables

const NUMBER_NOISE = /[£$,%\s]/g;

/** One stored cell as a formula sees it. */
export function bindValue(
  v: CellValue,
  col: Column,
  people: readonly Person[],
  bundle: BoardBundle | null,
): FValue {
  let out: unknown = v;
  if (v !== null && typeof v === 'object') {
    if (col.type === 'date') {
      // Dates reach formulas as dates, so date arithmetic and date functions work on them.
      const ms = obj(v)?.date;
      return typeof ms === 'number' && Number.isFinite(ms) ? new Date(ms) : null;
    }
    const text = TYPE_LOGIC[col.type]?.text;
    if (text) {
      try {
        out = text(v, col, people, bundle);
      } catch {
        out = null;
      }
    } else {
      const o = obj(v);
      out = o?.value ?? o?.label ?? o?.end ?? null;
    }
    if (out === '') out = null;
  }
  if (typeof out === 'string' && out.trim() !== '') {
    const bare = out.replace(NUMBER_NOISE, '');
    if (isWholeNumberText(bare)) return Number(bare);
  }
  if (out === null || out === undefined) return null;
  if (typeof out === 'number' || typeof out === 'string' || typeof out === 'boolean') return out;
  return asText(out);
}

export function formulaVariables(
  bundle: BoardBundle,
  itemId: string,
  formulaColId: string,
  stored: (itemId: string, colId: string) => CellValue = (i, c) => storedCell(bundle, i, c),
): Record<string, FValue> {
  const item = itemOf(bundle, itemId);
  const vars: Record<string, FValue> = Object.create(null);
  vars.name = item?.name ?? '';
  vars.item = item?.name ?? '';
  for (const col of bundle.columns) vars[col.title.toLowerCase().trim()] = null;
  for (const col of bundle.columns) {
    if (col.id === formulaColId) continue;
    vars[col.title.toLowerCase().trim()] = bindValue(
      stored(itemId, col.id),
      col,
      bundle.people,
      bundle,
    );
  }
  return vars;
}
