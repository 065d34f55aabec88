// Pure rules of the table: the row window, column widths, colour rules and the small
// calculations under each section. No state, no commands.
import { displayValue } from '../../board/cells';
import type { CellValue, Column, Id, Item, Person } from '../../board/types';

// ---- virtualisation

/** Rows drawn by a section that has not been measured yet. */
export const UNMEASURED_ROWS = 60;
export const OVERSCAN = 12;
export const DEFAULT_ROW_HEIGHT = 36;

export interface RowWindow {
  first: number;
  end: number;
  /** Spacer heights above and below the drawn rows. */
  top: number;
  bottom: number;
}

export const COLUMN_OVERSCAN = 2;

export interface ColumnWindow {
  first: number;
  end: number;
}

/**
 * Which columns of the rows to draw: those crossing the view from
 * `scrollLeft` over `viewport` pixels (the name column comes first, `nameWidth` wide), and
 * COLUMN_OVERSCAN more on each side.
 */
export function columnWindow(
  widths: readonly number[],
  nameWidth: number,
  scrollLeft: number,
  viewport: number,
): ColumnWindow {
  let x = nameWidth;
  let first = widths.length;
  let end = widths.length;
  for (let i = 0; i < widths.length; i++) {
    if (first === widths.length && x + widths[i] > scrollLeft) first = i;
    if (x >= scrollLeft + viewport) {
      end = i;
      break;
    }
    x += widths[i];
  }
  first = Math.min(first, end);
  return {
    first: Math.max(0, first - COLUMN_OVERSCAN),
    end: Math.min(widths.length, end + COLUMN_OVERSCAN),
  };
}

/**
 * Which rows of a section to draw. `distance` is how far the section's body begins above the
 * top of the scrolling area; null means the section has not been measured yet. Short sections
 * are windowed too: a board of many small groups would otherwise draw every row at once.
 * `overscan` rows more are drawn on each side of the view.
 */
export function visibleWindow(
  total: number,
  rowHeight: number | null | undefined,
  distance: number | null,
  viewport: number,
  overscan = OVERSCAN,
): RowWindow {
  const h = Math.max(1, rowHeight || DEFAULT_ROW_HEIGHT);
  if (distance === null) {
    const end = Math.min(total, UNMEASURED_ROWS);
    return { first: 0, end, top: 0, bottom: (total - end) * h };
  }
  // A section wholly outside the view (overscan included) draws nothing: with many large
  // groups, each drawing a clamped window would put hundreds of unseen rows in the page.
  if (distance + viewport < -overscan * h || distance > (total + overscan) * h) {
    return { first: 0, end: 0, top: 0, bottom: total * h };
  }
  const size = Math.ceil(viewport / h) + 2 * overscan;
  const first = Math.max(0, Math.min(Math.floor(distance / h) - overscan, total - size));
  const end = Math.min(total, first + size);
  return { first, end, top: first * h, bottom: (total - end) * h };
}

// ---- column widths

export const NAME_COL_DEFAULT = 300;
export const MIN_COL = 44;
export const SPARE_COL = 46;
export const AUTO_MIN = 160;

const TYPE_MIN: Record<string, number> = {
  timeline: 310,
  date: 152,
  people: 172,
  location: 210,
  link: 196,
  email: 206,
  dependency: 200,
  time_tracking: 176,
  worldclock: 196,
  mirror: 196,
  formula: 176,
  tags: 196,
  dropdown: 186,
  status: 168,
  priority: 162,
  progress: 168,
  created_at: 176,
  files: 168,
  phone: 176,
  number: 140,
};

const FIXED: Record<string, number> = {
  people: 110,
  status: 150,
  priority: 120,
  timeline: 260,
  number: 70,
};

const TIMELINE_FLOOR = 250;

export function labelFloor(title: string): number {
  return Math.min(360, Math.round([...(title ?? '')].length * 7.3) + 78);
}

export function autoWidth(col: Pick<Column, 'title' | 'type'>): number {
  return Math.max(AUTO_MIN, labelFloor(col.title), TYPE_MIN[col.type] ?? 0);
}

export function colWidth(col: Pick<Column, 'title' | 'type' | 'width'>): number {
  return col.width > 0 ? Math.max(MIN_COL, col.width) : autoWidth(col);
}

export function fitWidth(
  col: Column,
  items: readonly Pick<Item, 'id'>[],
  cell: (itemId: Id, colId: Id) => CellValue,
  people?: Person[],
): number {
  const base = autoWidth(col);
  let longest = -1;
  const n = Math.min(items.length, 400);
  for (let i = 0; i < n; i++) {
    const text = displayValue(cell(items[i].id, col.id), col, people);
    if (text !== '') longest = Math.max(longest, [...text].length);
  }
  if (longest < 0) return base;
  return Math.max(base, Math.min(420, Math.round(longest * 7.1) + 28));
}

/** Room for a head's grip, icon, title and menu at the head's 12 px semibold type, generous
 *  per character so short titles of capitals ("Owner", "Budget") fit too. */
export function headFloor(title: string): number {
  return Math.min(360, Math.round([...(title ?? '')].length * 8.4) + 80);
}

/** Room for a footer text such as "SUM £25,000.00" (12 px type, the cell's padding). */
export function footerFloor(text: string): number {
  return text === '' ? 0 : Math.min(420, Math.round([...text].length * 6.8) + 22);
}

/** The width a column is drawn at; `fit` is its fitted width over the board and `footer` the
 *  longest text its footer shows. A type's fixed width grows to show its title and footer
 *  whole; a width the user chose is kept. */
export function drawnWidth(col: Column, fit: number, footer = ''): number {
  const w =
    col.width > 0
      ? colWidth(col)
      : col.type in FIXED
        ? Math.max(FIXED[col.type], headFloor(col.title), footerFloor(footer))
        : Math.max(fit, footerFloor(footer));
  return col.type === 'timeline' ? Math.max(TIMELINE_FLOOR, w) : w;
}

export function tableWidth(nameWidth: number, widths: readonly number[]): number {
  return nameWidth + widths.reduce((a, b) => a + b, 0) + SPARE_COL;
}

/** Edge scrolling while a column is dragged: pixels per frame for a distance from an edge. */
export function edgeScrollStep(distance: number): number {
  if (distance < 0 || distance >= 110) return 0;
  const t = Math.min(1, (110 - distance) / 110);
  return Math.ceil(t * t * 38);
}

// ---- colours

export const RULE_COLOURS = [
  '#B23A48',
  '#A96131',
  '#ffcb00',
  '#368151',
  '#0086c0',
  '#8B5FBF',
  '#ff7575',
  '#2F6FB5',
  '#7f5347',
  '#808080',
] as const;

function rgbOf(colour: unknown): [number, number, number] {
  let hex = typeof colour === 'string' ? colour.trim().replace(/^#/, '') : '';
  if (!/^([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(hex)) hex = '808080';
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  hex = hex.slice(0, 6);
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
}

export function readableTextColour(colour: unknown): string {
  const [r, g, b] = rgbOf(colour);
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.62 ? '#1c1f3b' : '#ffffff';
}

export function tintColour(colour: unknown, alpha = 0.16): string {
  const [r, g, b] = rgbOf(colour);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

// ---- colour rules

export type RuleOp =
  | 'eq'
  | 'neq'
  | 'contains'
  | 'not_contains'
  | 'empty'
  | 'not_empty'
  | 'gt'
  | 'lt'
  | 'gte'
  | 'lte'
  | 'between'
  | 'overdue'
  | 'due_within';

export const RULE_OPS: { op: RuleOp; label: string; values: 0 | 1 | 2 }[] = [
  { op: 'eq', label: 'is', values: 1 },
  { op: 'neq', label: 'is not', values: 1 },
  { op: 'contains', label: 'contains', values: 1 },
  { op: 'not_contains', label: 'does not contain', values: 1 },
  { op: 'empty', label: 'is empty', values: 0 },
  { op: 'not_empty', label: 'is not empty', values: 0 },
  { op: 'gt', label: 'greater than', values: 1 },
  { op: 'lt', label: 'less than', values: 1 },
  { op: 'gte', label: 'at least', values: 1 },
  { op: 'lte', label: 'at most', values: 1 },
  { op: 'between', label: 'between', values: 2 },
  { op: 'overdue', label: 'is overdue', values: 0 },
  { op: 'due_within', label: 'due within (days)', values: 1 },
];

export interface ColourRule {
  id: string;
  columnId: Id;
  op: RuleOp | (string & {});
  value: string;
  value2?: string;
  colour: string;
  scope: 'row' | 'cell';
  enabled: boolean;
}

export interface RuleHit {
  colour: string;
  scope: 'row' | 'cell';
  columnId: Id;
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

interface LabelLike {
  id?: unknown;
  text?: unknown;
  label?: unknown;
}

function columnLabels(col: Column | undefined): LabelLike[] {
  const l = col?.settings?.['labels'];
  return Array.isArray(l) ? l.filter(isObj) : [];
}

const sameId = (a: unknown, b: unknown) =>
  a === b || (a !== null && b !== null && a !== undefined && String(a) === String(b));

const TEXT_KEYS = ['label', 'text', 'name', 'address', 'email', 'url', 'value', 'end'];

export function ruleText(value: unknown, col: Column | undefined): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (Array.isArray(value)) return value.map((v) => ruleText(v, undefined)).join(', ');
  if (isObj(value)) {
    const labels = columnLabels(col);
    if (labels.length > 0 && 'id' in value) {
      const l = labels.find((x) => sameId(x.id, value['id']));
      const t = l?.text ?? l?.label;
      return t === undefined || t === null ? '' : String(t);
    }
    for (const k of TEXT_KEYS) {
      const v = value[k];
      if (v !== undefined && v !== null) return typeof v === 'object' ? '' : String(v);
    }
  }
  return '';
}

function ruleLabelText(value: unknown, col: Column | undefined): string {
  const t = ruleText(value, col);
  if (
    t === '' &&
    (col?.type === 'status' || col?.type === 'priority') &&
    !(isObj(value) && 'id' in value)
  ) {
    const first = columnLabels(col)[0];
    const ft = first?.text ?? first?.label;
    return ft === undefined || ft === null ? '' : String(ft);
  }
  return t;
}

function ruleNumber(value: unknown, col: Column | undefined): number {
  if (value === null || value === undefined || value === '') return NaN;
  if (typeof value === 'number') return value;
  if (isObj(value)) {
    if (typeof value['value'] === 'number') return value['value'];
    if (typeof value['hours'] === 'number') return value['hours'];
  }
  return decimal(ruleText(value, col).replace(/[£$,%\s]/g, ''));
}

function decimal(text: string): number {
  const t = text.trim();
  if (t === '' || !/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t)) return NaN;
  return Number(t);
}

function ruleDate(value: unknown): number | null {
  let v: unknown = value;
  if (isObj(value)) v = value['end'] ?? value['date'] ?? value['start'] ?? value;
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string' || v.trim() === '') return null;
  const s = v.trim();
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (m) return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime();
  m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(s);
  if (m) return new Date(Number(m[3]), Number(m[2]) - 1, Number(m[1])).getTime();
  const t = Date.parse(s);
  return Number.isNaN(t) ? null : t;
}

function todayMidnight(now: number): number {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function ruleMatches(
  rule: Pick<ColourRule, 'op' | 'value' | 'value2'>,
  value: unknown,
  col: Column | undefined,
  now = Date.now(),
): boolean {
  const T = ruleText(value, col).trim();
  const L = ruleLabelText(value, col).trim().toLowerCase();
  const V = String(rule.value ?? '').trim();
  const v = V.toLowerCase();
  const n = ruleNumber(value, col);
  const bound = decimal(V);
  switch (rule.op) {
    case 'empty':
      return T === '';
    case 'not_empty':
      return T !== '';
    case 'eq':
      return L === v;
    case 'neq':
      return L !== v;
    case 'contains':
      return v !== '' && L.includes(v);
    case 'not_contains':
      return v !== '' && !L.includes(v);
    case 'gt':
      return !Number.isNaN(n) && !Number.isNaN(bound) && n > bound;
    case 'lt':
      return !Number.isNaN(n) && !Number.isNaN(bound) && n < bound;
    case 'gte':
      return !Number.isNaN(n) && !Number.isNaN(bound) && n >= bound;
    case 'lte':
      return !Number.isNaN(n) && !Number.isNaN(bound) && n <= bound;
    case 'between': {
      const b2 = decimal(String(rule.value2 ?? ''));
      if ([n, bound, b2].some(Number.isNaN)) return false;
      return n >= Math.min(bound, b2) && n <= Math.max(bound, b2);
    }
    case 'overdue': {
      const d = ruleDate(value);
      return d !== null && d < todayMidnight(now);
    }
    case 'due_within': {
      const d = ruleDate(value);
      const days = decimal(V);
      if (d === null || Number.isNaN(days)) return false;
      const diff = (d - todayMidnight(now)) / 86_400_000;
      return diff >= 0 && diff <= days;
    }
    default:
      return false;
  }
}

export function evaluateColourRules(
  rules: readonly ColourRule[],
  cell: (columnId: Id) => unknown,
  columnById: (columnId: Id) => Column | undefined,
  now = Date.now(),
): { row: RuleHit | null; cells: Record<Id, RuleHit> } {
  let row: RuleHit | null = null;
  const cells: Record<Id, RuleHit> = {};
  for (const r of rules) {
    if (!r.enabled || !r.columnId) continue;
    if (r.scope === 'row' ? row !== null : Object.hasOwn(cells, r.columnId)) continue;
    let value: unknown;
    try {
      value = cell(r.columnId);
    } catch {
      continue;
    }
    if (!ruleMatches(r, value, columnById(r.columnId), now)) continue;
    const hit: RuleHit = { colour: r.colour, scope: r.scope, columnId: r.columnId };
    if (r.scope === 'row') row = hit;
    else cells[r.columnId] = hit;
  }
  return { row, cells };
}

export function newRuleId(): string {
  let s = '';
  while (s.length < 7) s += Math.floor(Math.random() * 36).toString(36);
  return 'r' + s;
}

// ---- section figures

export const DEADLINE_SOON_MS = 259_200_000;

export function deadlineTint(
  value: unknown,
  complete: boolean,
  now = Date.now(),
): 'green' | 'red' | 'amber' | null {
  if (!isObj(value)) return null;
  const to = value['to'];
  if (to === null || to === undefined || to === '') return null;
  if (complete) return 'green';
  const t = typeof to === 'number' ? to : Date.parse(String(to));
  if (!Number.isFinite(t)) return null;
  if (t < now) return 'red';
  if (t - now < DEADLINE_SOON_MS) return 'amber';
  return null;
}

export interface StripSegment {
  id: unknown;
  text: string;
  color: string;
  count: number;
}

/** Rows per label of a status column, in label order, for the labels that occur. */
export function statusStrip(col: Column, values: readonly unknown[]): StripSegment[] {
  const labels = columnLabels(col) as (LabelLike & { color?: unknown })[];
  const counts = new Map<string, number>();
  for (const v of values) {
    const id = typeof v === 'number' ? v : isObj(v) ? v['id'] : undefined;
    if (id === undefined || id === null) continue;
    const k = String(id);
    counts.set(k, (counts.get(k) ?? 0) + 1);
  }
  const out: StripSegment[] = [];
  for (const l of labels) {
    const n = counts.get(String(l.id));
    if (!n) continue;
    out.push({
      id: l.id,
      text: String(l.text ?? l.label ?? ''),
      color: typeof l.color === 'string' ? l.color : '#808080',
      count: n,
    });
  }
  return out;
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** How a section counts its rows, the same in its head and its foot: top-level items, and
 *  their sub-items when there are any. */
export function rowCountText(items: number, subitems: number): string {
  return subitems > 0
    ? `${plural(items, 'item')}, ${plural(subitems, 'subitem')}`
    : plural(items, 'item');
}

/** Collapses runs of white space and trims; the form in which item names are saved. */
export const cleanName = (text: string) => text.replace(/\s+/g, ' ').trim();

/** The rows a section is sized for: those it has, or, drawn from a board's first rows, at
 *  least its count of items, so that the table's height and scroll hold when the rest comes. */
export function sectionRows(drawn: number, counted: number | undefined): number {
  return Math.max(drawn, counted ?? 0);
}
