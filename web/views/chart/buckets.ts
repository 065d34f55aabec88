// Chart settings and the arithmetic behind every chart: which buckets an item falls in,
// the measured value per bucket, order and top N. No UI.
import { GROUP_COLOURS, displayValue } from '../../board/cells';
import type { Column, Group, Id, Item, Person } from '../../board/types';
import { SHORT_MONTH_NAMES as MONTHS } from '../../board/months';

export type ChartKind = 'column' | 'bar' | 'pie' | 'donut' | 'line' | 'area' | 'stacked';
export type Measure = 'count' | 'sum' | 'avg' | 'min' | 'max';
export type Period = 'day' | 'week' | 'month' | 'quarter' | 'year';
export type SortOrder = 'natural' | 'value-desc' | 'value-asc' | 'label';

export interface ChartSpec {
  id: string;
  kind: ChartKind;
  groupBy: string;
  measure: Measure;
  measureCol?: string;
  bucket?: Period;
  sort: SortOrder;
  limit?: number;
  showValues: boolean;
  showLegend: boolean;
  hideEmpty: boolean;
  includeSubitems: boolean;
  wide?: boolean;
  title?: string;
}

export const CHART_KINDS: [ChartKind, string][] = [
  ['column', 'Column'],
  ['bar', 'Bar'],
  ['pie', 'Pie'],
  ['donut', 'Donut'],
  ['line', 'Line'],
  ['area', 'Area'],
  ['stacked', 'Stacked'],
];
export const MEASURES: [Measure, string][] = [
  ['count', 'Count of items'],
  ['sum', 'Sum of…'],
  ['avg', 'Average of…'],
  ['min', 'Minimum of…'],
  ['max', 'Maximum of…'],
];
export const PERIODS: Period[] = ['day', 'week', 'month', 'quarter', 'year'];
export const SORTS: [SortOrder, string][] = [
  ['natural', 'Natural order'],
  ['value-desc', 'Value, high to low'],
  ['value-asc', 'Value, low to high'],
  ['label', 'Label A–Z'],
];
export const LIMITS = [5, 8, 10, 15, 20];

export const GROUP_KEY = '__group';
export const GROUPABLE = new Set([
  'status',
  'priority',
  'dropdown',
  'people',
  'tags',
  'checkbox',
  'text',
  'email',
  'phone',
  'link',
  'location',
  'mirror',
  'formula',
  'date',
  'timeline',
  'number',
  'rating',
  'progress',
  'time_tracking',
]);
export const MEASURABLE = new Set([
  'number',
  'rating',
  'progress',
  'formula',
  'checkbox',
  'time_tracking',
]);

const OTHER_COLOUR = '#8A94A6';
type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const field = (v: unknown, k: string) => (isObj(v) ? v[k] : undefined);

function asNumber(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** The number an item contributes for a measured column, or null when it has none. */
export function measuredValue(col: Column, v: unknown): number | null {
  switch (col.type) {
    case 'progress':
      return asNumber(isObj(v) ? v.percent : v);
    case 'checkbox':
      if (v === null || v === undefined) return 0;
      return (isObj(v) && 'checked' in v ? Boolean(v.checked) : Boolean(v)) ? 1 : 0;
    case 'time_tracking': {
      if (!isObj(v)) return asNumber(v) === null ? null : asNumber(v)! / 3600;
      for (const k of ['seconds', 'total', 'total_seconds', 'elapsed']) {
        const n = asNumber(v[k]);
        if (n !== null) return n / 3600;
      }
      return null;
    }
    case 'formula':
      return isObj(v) ? asNumber(v.value) : asNumber(v);
    default:
      return asNumber(isObj(v) ? v.value : v);
  }
}

/** A random chart id, "ch_" and eight base-36 characters. */
export function newChartId(): string {
  let s = '';
  for (let i = 0; i < 8; i += 1) s += Math.floor(Math.random() * 36).toString(36);
  return `ch_${s}`;
}

export function defaultChart(columns: readonly Column[]): ChartSpec {
  const first = (t: string) => columns.find((c) => c.type === t);
  const by = first('status') ?? first('priority') ?? first('dropdown') ?? first('people');
  return {
    id: 'default',
    kind: 'column',
    groupBy: by?.id ?? GROUP_KEY,
    measure: 'count',
    sort: 'natural',
    showValues: true,
    showLegend: false,
    hideEmpty: false,
    includeSubitems: false,
  };
}

const oneOf = <T extends string>(v: unknown, list: readonly T[], dflt: T): T =>
  list.includes(v as T) ? (v as T) : dflt;

/** A stored chart entry read with defaults; null when it is not a chart at all. */
export function normaliseChart(raw: unknown): ChartSpec | null {
  if (!isObj(raw) || typeof raw.groupBy !== 'string') return null;
  const spec: ChartSpec = {
    id: typeof raw.id === 'string' && raw.id ? raw.id : newChartId(),
    kind: oneOf(
      raw.kind,
      CHART_KINDS.map(([k]) => k),
      'column',
    ),
    groupBy: raw.groupBy,
    measure: oneOf(
      raw.measure,
      MEASURES.map(([k]) => k),
      'count',
    ),
    sort: oneOf(
      raw.sort,
      SORTS.map(([k]) => k),
      'natural',
    ),
    showValues: raw.showValues !== false,
    showLegend: raw.showLegend === true,
    hideEmpty: raw.hideEmpty === true,
    includeSubitems: raw.includeSubitems === true,
  };
  if (typeof raw.measureCol === 'string') spec.measureCol = raw.measureCol;
  if (PERIODS.includes(raw.bucket as Period)) spec.bucket = raw.bucket as Period;
  if (typeof raw.limit === 'number' && LIMITS.includes(raw.limit)) spec.limit = raw.limit;
  if (raw.wide === true) spec.wide = true;
  if (typeof raw.title === 'string' && raw.title !== '') spec.title = raw.title;
  return spec;
}

// ---- periods (local time)

function timeOf(v: unknown): number | null {
  const n = asNumber(v);
  if (n !== null) return n;
  if (typeof v === 'string') {
    const t = Date.parse(v);
    return Number.isNaN(t) ? null : t;
  }
  return null;
}

/** Start (local) and label of the period holding `t`. */
export function periodOf(t: number, period: Period): { start: number; label: string } {
  const d = new Date(t);
  const y = d.getFullYear();
  const m = d.getMonth();
  switch (period) {
    case 'day': {
      const s = new Date(y, m, d.getDate());
      return { start: s.getTime(), label: `${s.getDate()} ${MONTHS[m]}` };
    }
    case 'week': {
      const back = (d.getDay() + 6) % 7;
      const s = new Date(y, m, d.getDate() - back);
      return { start: s.getTime(), label: `w/c ${s.getDate()} ${MONTHS[s.getMonth()]}` };
    }
    case 'quarter': {
      const q = Math.floor(m / 3);
      return { start: new Date(y, q * 3, 1).getTime(), label: `Q${q + 1} ${y}` };
    }
    case 'year':
      return { start: new Date(y, 0, 1).getTime(), label: String(y) };
    default:
      return {
        start: new Date(y, m, 1).getTime(),
        label: `${MONTHS[m]} ${String(y % 100).padStart(2, '0')}`,
      };
  }
}

// ---- bucketing

export interface BucketKey {
  key: string;
  label: string;
  rank: number;
  colour?: string;
}

const LAST = Number.MAX_SAFE_INTEGER;

export interface ChartContext {
  columns: readonly Column[];
  groups: readonly Group[];
  people: readonly Person[];
  cell: (itemId: Id, columnId: Id) => unknown;
}

function labelsOf(col: Column): { id: unknown; text: string; color?: string }[] {
  const l = col.settings?.['labels'];
  if (!Array.isArray(l)) return [];
  return l.filter(isObj).map((x) => ({
    id: x.id,
    text: typeof x.text === 'string' ? x.text : '',
    color: typeof x.color === 'string' ? x.color : undefined,
  }));
}

const sameId = (a: unknown, b: unknown) =>
  a !== undefined && JSON.stringify(a) === JSON.stringify(b);

function personIds(v: unknown): string[] {
  const raw = Array.isArray(v) ? v : (field(v, 'ids') ?? field(v, 'people'));
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const x of raw) {
    const id = typeof x === 'string' ? x : isObj(x) && typeof x.id === 'string' ? x.id : null;
    if (id !== null && !out.includes(id)) out.push(id);
  }
  return out;
}

function textList(v: unknown, keys: string[]): string[] {
  if (Array.isArray(v)) return v.map(String).filter((s) => s !== '');
  for (const k of keys) {
    const x = field(v, k);
    if (Array.isArray(x)) return x.map(String).filter((s) => s !== '');
    if (typeof x === 'string' && x !== '') return [x];
  }
  return typeof v === 'string' && v !== '' ? [v] : [];
}

/** The labels a grouping pre-lists before any row is seen, in their natural order. */
export function prelisted(col: Column | null): BucketKey[] {
  if (!col || (col.type !== 'status' && col.type !== 'priority')) return [];
  return labelsOf(col).map((l, i) => ({
    key: `l:${JSON.stringify(l.id)}`,
    label: l.text,
    rank: i,
    colour: l.color,
  }));
}

const RANGE_WIDTH: Record<string, number> = { progress: 20, rating: 1 };

/** Every bucket one item falls in under the grouping column (null = board groups). */
export function bucketsFor(
  item: Item,
  col: Column | null,
  ctx: ChartContext,
  period: Period = 'month',
): BucketKey[] {
  if (!col) {
    const gi = ctx.groups.findIndex((g) => g.id === item.group_id);
    if (gi < 0) return [{ key: 'g:', label: 'No group', rank: LAST, colour: undefined }];
    const g = ctx.groups[gi];
    return [{ key: `g:${g.id}`, label: g.title, rank: g.pos, colour: g.color || undefined }];
  }
  const v = ctx.cell(item.id, col.id);
  switch (col.type) {
    case 'status':
    case 'priority': {
      const id = field(v, 'id');
      const text = field(v, 'text');
      const labels = labelsOf(col);
      let i = id === undefined || id === null ? -1 : labels.findIndex((l) => sameId(l.id, id));
      if (i < 0 && typeof text === 'string' && text !== '')
        i = labels.findIndex((l) => l.text === text);
      if (i < 0) return [{ key: 'l:none', label: 'Not set', rank: LAST }];
      const l = labels[i];
      return [{ key: `l:${JSON.stringify(l.id)}`, label: l.text, rank: i, colour: l.color }];
    }
    case 'people': {
      const ids = personIds(v);
      if (ids.length === 0) return [{ key: 'p:', label: 'Unassigned', rank: LAST }];
      return ids.map((id) => {
        const p = ctx.people.find((x) => x.id === id);
        return p
          ? { key: `p:${id}`, label: p.name, rank: 0, colour: p.color || undefined }
          : { key: 'p:?', label: 'Unknown', rank: 0 };
      });
    }
    case 'tags': {
      const tags = textList(v, ['tags']);
      if (tags.length === 0) return [{ key: 't:', label: 'No tags', rank: LAST }];
      return tags.map((t) => ({ key: `t:${t}`, label: t, rank: 0 }));
    }
    case 'dropdown': {
      const sel = textList(v, ['values', 'selected', 'value']);
      if (sel.length === 0) return [{ key: 'd:', label: 'Not set', rank: LAST }];
      return sel.map((t) => ({ key: `d:${t}`, label: t, rank: 0 }));
    }
    case 'checkbox':
      return measuredValue(col, v) === 1
        ? [{ key: 'c:1', label: 'Yes', rank: 0, colour: '#2F8F4E' }]
        : [{ key: 'c:0', label: 'No', rank: 1, colour: '#8A94A6' }];
    case 'date':
    case 'timeline': {
      const raw = col.type === 'date' ? (isObj(v) ? v.date : v) : field(v, 'from');
      const t = timeOf(raw);
      if (t === null) return [{ key: 'n:', label: 'No date', rank: LAST }];
      const p = periodOf(t, period);
      return [{ key: `n:${p.start}`, label: p.label, rank: p.start }];
    }
    case 'number':
    case 'rating':
    case 'progress':
    case 'time_tracking': {
      const n = measuredValue(col, v);
      if (n === null) return [{ key: 'r:', label: 'Blank', rank: LAST }];
      const w = RANGE_WIDTH[col.type] ?? 10;
      const lo = Math.floor(n / w) * w;
      const label = col.type === 'rating' ? String(lo) : `${lo}–${lo + w}`;
      return [{ key: `r:${lo}`, label, rank: lo }];
    }
    default: {
      const text = displayValue(v, col, ctx.people as Person[]).trim();
      if (text === '') return [{ key: 'x:', label: 'Blank', rank: LAST }];
      return [{ key: `x:${text}`, label: text, rank: 0 }];
    }
  }
}

// ---- the chart as a whole

export interface Bar {
  label: string;
  value: number;
  colour: string;
}

export interface ChartData {
  message?: string;
  bars: Bar[];
  total: number;
  title: string;
}

const round2 = (n: number) => Math.round(n * 100) / 100;

function reduce(measure: Measure, values: number[]): number {
  if (measure === 'count') return values.length;
  if (values.length === 0) return 0;
  switch (measure) {
    case 'sum':
      return round2(values.reduce((a, b) => a + b, 0));
    case 'avg':
      return round2(values.reduce((a, b) => a + b, 0) / values.length);
    case 'min':
      return round2(Math.min(...values));
    default:
      return round2(Math.max(...values));
  }
}

const WHAT: Record<Measure, string> = {
  count: 'Items',
  sum: 'Total',
  avg: 'Average',
  min: 'Minimum',
  max: 'Maximum',
};

export function chartTitle(spec: ChartSpec, columns: readonly Column[]): string {
  if (spec.title) return spec.title;
  const measured = columns.find((c) => c.id === spec.measureCol);
  const what =
    spec.measure === 'count' ? 'Items' : `${WHAT[spec.measure]} ${measured?.title ?? ''}`.trim();
  const by =
    spec.groupBy === GROUP_KEY
      ? 'group'
      : (columns.find((c) => c.id === spec.groupBy)?.title ?? 'column');
  return `${what} by ${by}`;
}

/** Buckets, values, order and top N of one chart over the given items. */
export function chartData(spec: ChartSpec, items: readonly Item[], ctx: ChartContext): ChartData {
  const title = chartTitle(spec, ctx.columns);
  const col = spec.groupBy === GROUP_KEY ? null : ctx.columns.find((c) => c.id === spec.groupBy);
  if (col === undefined)
    return {
      title,
      bars: [],
      total: 0,
      message: 'That column was deleted. Choose another under Configure.',
    };
  const measured =
    spec.measure === 'count' ? null : ctx.columns.find((c) => c.id === spec.measureCol);
  if (measured === undefined)
    return {
      title,
      bars: [],
      total: 0,
      message: 'Pick a number column for this measure under Configure.',
    };

  const rows = spec.includeSubitems ? items : items.filter((it) => !it.parent_id);
  const buckets = new Map<string, BucketKey & { values: number[]; pre: boolean }>();
  for (const b of prelisted(col)) buckets.set(b.key, { ...b, values: [], pre: true });
  let seen = 0;
  for (const it of rows) {
    let value = 1;
    if (measured) {
      const n = measuredValue(measured, ctx.cell(it.id, measured.id));
      if (n === null) continue;
      value = n;
    }
    seen += 1;
    for (const b of bucketsFor(it, col, ctx, spec.bucket ?? 'month')) {
      let slot = buckets.get(b.key);
      if (!slot) buckets.set(b.key, (slot = { ...b, values: [], pre: false }));
      slot.values.push(value);
    }
  }
  if (seen === 0)
    return {
      title,
      bars: [],
      total: 0,
      message: 'Nothing to chart yet — no rows match the current filters.',
    };

  let list = [...buckets.values()];
  if (spec.hideEmpty) list = list.filter((b) => !b.pre || b.values.length > 0);
  const valued = list.map((b) => ({ ...b, value: reduce(spec.measure, b.values) }));
  const byLabel = (a: { label: string }, b: { label: string }) => a.label.localeCompare(b.label);
  switch (spec.sort) {
    case 'value-desc':
      valued.sort((a, b) => b.value - a.value);
      break;
    case 'value-asc':
      valued.sort((a, b) => a.value - b.value);
      break;
    case 'label':
      valued.sort(byLabel);
      break;
    default:
      valued.sort((a, b) => a.rank - b.rank || byLabel(a, b));
  }
  let palette = 0;
  let bars: Bar[] = valued.map((b) => ({
    label: b.label,
    value: b.value,
    colour: b.colour ?? GROUP_COLOURS[palette++ % GROUP_COLOURS.length],
  }));
  if (spec.limit && bars.length > spec.limit) {
    const rest = bars.slice(spec.limit);
    const sum = round2(rest.reduce((a, b) => a + b.value, 0));
    bars = bars.slice(0, spec.limit);
    if (sum > 0) bars.push({ label: `Other (${rest.length})`, value: sum, colour: OTHER_COLOUR });
  }
  const total = round2(bars.reduce((a, b) => a + b.value, 0));
  return { title, bars, total };
}

/** A number as an integer when whole, else with one decimal. */
export function shortNumber(n: number): string {
  return Number.isInteger(n) ? String(n) : n.toFixed(1);
}
