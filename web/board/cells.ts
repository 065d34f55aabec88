// Pure cell helpers of the board front end: cell text, sort keys, emptiness, the filter and
// sort engine of saved views, and date formatting. No state, no commands.
import type { Column, Id, Item, Ms, Person } from './types';

export const LABEL_COLOURS = [
  '#2F8F4E',
  '#4FA845',
  '#7FA83C',
  '#A8B23C',
  '#D9A72C',
  '#E08A2E',
  '#C2703A',
  '#A96131',
  '#D9534F',
  '#B23A48',
  '#8C2F3C',
  '#D9628A',
  '#C1548C',
  '#9B4FA8',
  '#7E5EF8',
  '#6D4FB0',
  '#5B54C9',
  '#2F6FB5',
  '#2E8FD4',
  '#0EA5E9',
  '#1FA8A0',
  '#287F7C',
  '#5F7A8C',
  '#8A94A6',
] as const;

export const GROUP_COLOURS = [
  '#5B54C9',
  '#2F6FB5',
  '#0EA5E9',
  '#1FA8A0',
  '#2F8F4E',
  '#7FA83C',
  '#D9A72C',
  '#E08A2E',
  '#C2703A',
  '#B23A48',
  '#D9628A',
  '#9B4FA8',
  '#7E5EF8',
  '#6D4FB0',
  '#287F7C',
  '#5F7A8C',
] as const;

export type FilterOp =
  'is' | 'is_not' | 'contains' | 'not_contains' | 'gt' | 'lt' | 'empty' | 'not_empty' | 'between';

export const FILTER_OPS: { op: FilterOp; label: string; needsValue: boolean }[] = [
  { op: 'is', label: 'is', needsValue: true },
  { op: 'is_not', label: 'is not', needsValue: true },
  { op: 'contains', label: 'contains', needsValue: true },
  { op: 'not_contains', label: "doesn't contain", needsValue: true },
  { op: 'gt', label: 'greater than', needsValue: true },
  { op: 'lt', label: 'less than', needsValue: true },
  { op: 'empty', label: 'is empty', needsValue: false },
  { op: 'not_empty', label: 'is not empty', needsValue: false },
];

export interface ViewFilter {
  columnId: Id;
  op: FilterOp | (string & {});
  value?: unknown;
  value2?: unknown;
}

export interface ViewSort {
  columnId: Id;
  dir: 'asc' | 'desc';
}

export interface Label {
  id: unknown;
  text?: string;
  color?: string;
}

export type CellReader = (itemId: Id, columnId: Id) => unknown;

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const field = (v: unknown, key: string): unknown => (isObj(v) ? v[key] : undefined);
const asText = (v: unknown): string =>
  v === null || v === undefined ? '' : typeof v === 'string' ? v : String(v);
const jsonText = (v: unknown): string => (typeof v === 'string' ? v : (JSON.stringify(v) ?? ''));

function labels(column: Column): Label[] {
  const l = column.settings?.['labels'];
  return Array.isArray(l) ? (l as Label[]) : [];
}

// Labels are matched by exact JSON value: the number 1 is not the string "1".
const sameId = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

function toNumber(v: unknown): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v === 'string') {
    const n = parseFloat(v);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

// A checkbox cell stores {checked}; a bare flag counts by its truth.
function isChecked(v: unknown): boolean {
  if (isObj(v) && 'checked' in v) return Boolean(v['checked']);
  return Boolean(v);
}

// Dropdown cells store `selected`; older shapes carry `values` or `value`.
function dropdownParts(v: unknown): string[] | string {
  const values = field(v, 'values');
  if (Array.isArray(values)) return values.map(asText);
  if (isObj(v)) {
    if (v['value'] !== undefined) return asText(v['value']);
    if (v['selected'] !== undefined) return asText(v['selected']);
    return '';
  }
  return asText(v);
}

function personName(id: unknown, people: Person[] | undefined): string | undefined {
  return people?.find((p) => p.id === id)?.name;
}

export function sortValue(
  value: unknown,
  column: Column | null | undefined,
  people?: Person[],
): number | string {
  if (!column) return typeof value === 'number' ? value : asText(value);
  if (value === null || value === undefined) return '';
  switch (column.type) {
    case 'status':
    case 'priority': {
      const i = labels(column).findIndex((l) => sameId(l.id, field(value, 'id')));
      return i < 0 ? 999 : i;
    }
    case 'number':
      return toNumber(value);
    case 'rating':
      return toNumber(isObj(value) ? value['value'] : value);
    case 'progress':
      return toNumber(field(value, 'percent'));
    case 'date':
      return toNumber(field(value, 'date'));
    case 'timeline':
      return toNumber(field(value, 'from'));
    case 'checkbox':
      return isChecked(value) ? 1 : 0;
    case 'people': {
      const ids = field(value, 'ids');
      const first = Array.isArray(ids) ? ids[0] : undefined;
      return (personName(first, people) ?? '').toLowerCase();
    }
    case 'tags': {
      const tags = field(value, 'tags');
      return (Array.isArray(tags) ? tags.map(asText).join(',') : '').toLowerCase();
    }
    case 'dropdown': {
      const parts = dropdownParts(value);
      return (Array.isArray(parts) ? parts.join(',') : parts).toLowerCase();
    }
    case 'formula':
      return typeof value === 'number' ? value : jsonText(value).toLowerCase();
    default:
      if (typeof value === 'number') return value;
      if (typeof value === 'string') return value.toLowerCase();
      return jsonText(value).toLowerCase();
  }
}

const pad2 = (n: number) => String(n).padStart(2, '0');

// Day/month/year as the British locale writes it, in local time.
function britishDay(t: unknown): string {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '';
  const d = new Date(t);
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}`;
}

export function displayValue(
  value: unknown,
  column: Column | null | undefined,
  people?: Person[],
): string {
  if (!column) return asText(value);
  if (value === null || value === undefined) return '';
  switch (column.type) {
    case 'status':
    case 'priority': {
      const label = labels(column).find((l) => sameId(l.id, field(value, 'id')));
      return label ? asText(label.text) : '';
    }
    case 'people': {
      const ids = field(value, 'ids');
      return Array.isArray(ids) ? ids.map((id) => personName(id, people) ?? '').join(', ') : '';
    }
    case 'tags': {
      const tags = field(value, 'tags');
      return Array.isArray(tags) ? tags.map(asText).join(', ') : '';
    }
    case 'dropdown': {
      const parts = dropdownParts(value);
      return Array.isArray(parts) ? parts.join(', ') : parts;
    }
    case 'date': {
      const d = field(value, 'date');
      return d === null || d === undefined || d === '' ? '' : britishDay(d);
    }
    case 'timeline': {
      const from = field(value, 'from');
      if (from === null || from === undefined || from === '') return '';
      return `${britishDay(from)} → ${britishDay(field(value, 'to'))}`;
    }
    case 'checkbox':
      return isChecked(value) ? 'Yes' : 'No';
    case 'progress':
      return `${toNumber(field(value, 'percent'))}%`;
    case 'mirror':
      return asText(field(value, 'display')).trim();
    default:
      return typeof value === 'object' ? jsonText(value) : asText(value);
  }
}

export function isEmptyValue(value: unknown): boolean {
  if (value === null || value === undefined || value === '') return true;
  if (Array.isArray(value)) return value.length === 0;
  if (isObj(value)) {
    const emptyList = (v: unknown) => !Array.isArray(v) || v.length === 0;
    if ('ids' in value) return emptyList(value['ids']);
    if ('tags' in value) return emptyList(value['tags']);
    if ('id' in value) return value['id'] === null || value['id'] === undefined;
    if ('date' in value) return value['date'] === '' || value['date'] == null;
    if ('from' in value) return value['from'] === '' || value['from'] == null;
    return Object.keys(value).length === 0;
  }
  return false;
}

export function matchesFilter(
  filter: ViewFilter | null | undefined,
  value: unknown,
  column: Column | null | undefined,
  people?: Person[],
): boolean {
  if (!filter || !column) return true;
  const t = displayValue(value, column, people).toLowerCase();
  const v = asText(filter.value).toLowerCase();
  const n = Number(sortValue(value, column, people));
  const num = (x: unknown) => (x === null || x === undefined || x === '' ? 0 : Number(x));
  switch (filter.op) {
    case 'empty':
      return isEmptyValue(value);
    case 'not_empty':
      return !isEmptyValue(value);
    case 'is':
      return t === v;
    case 'is_not':
      return t !== v;
    case 'contains':
      return v === '' || t.includes(v);
    case 'not_contains':
      return !t.includes(v);
    case 'gt':
      return n > num(filter.value);
    case 'lt':
      return n < num(filter.value);
    case 'between':
      return n >= num(filter.value) && n <= num(filter.value2);
    default:
      return true;
  }
}

type Row = Pick<Item, 'id' | 'name' | 'pos'>;

export function applyFilters<T extends Row>(
  items: T[],
  filters: ViewFilter[] | null | undefined,
  columns: Column[],
  cell: CellReader,
  people?: Person[],
): T[] {
  const live = (filters ?? [])
    .map((f) => ({ f, col: columns.find((c) => c.id === f.columnId) }))
    .filter((x): x is { f: ViewFilter; col: Column } => x.col !== undefined);
  if (live.length === 0) return items.slice();
  return items.filter((it) =>
    live.every(({ f, col }) => matchesFilter(f, cell(it.id, col.id), col, people)),
  );
}

// Fixed locale, so the order never depends on the machine's settings.
const collator = new Intl.Collator('en-GB');

export function applySorts<T extends Row>(
  items: T[],
  sorts: ViewSort[] | null | undefined,
  columns: Column[],
  cell: CellReader,
  people?: Person[],
): T[] {
  const byPos = (a: T, b: T) => (a.pos ?? 0) - (b.pos ?? 0);
  // Columns are looked up once here, not on every comparison; null is the name sort.
  const live = (sorts ?? [])
    .map((s) => ({
      s,
      col: s.columnId === '__name__' ? null : columns.find((c) => c.id === s.columnId),
    }))
    .filter((x): x is { s: ViewSort; col: Column | null } => x.col !== undefined);
  if (live.length === 0) return items.slice().sort(byPos);
  return items.slice().sort((a, b) => {
    for (const { s, col } of live) {
      let d: number;
      if (col === null) {
        d = collator.compare(a.name ?? '', b.name ?? '');
      } else {
        const va = sortValue(cell(a.id, col.id), col, people);
        const vb = sortValue(cell(b.id, col.id), col, people);
        d =
          typeof va === 'number' && typeof vb === 'number'
            ? va - vb
            : collator.compare(String(va), String(vb));
      }
      if (d !== 0) return s.dir === 'desc' ? -d : d;
    }
    return byPos(a, b);
  });
}

export function shownColumns(columns: Column[]): Column[] {
  return columns.filter((c) => c.hidden === 0).sort((a, b) => a.pos - b.pos);
}

export interface ViewLike {
  id: Id;
  kind: string;
  pos?: number | null;
}

export function isMainTableView(view: ViewLike | null | undefined, views: ViewLike[]): boolean {
  if (!view || view.kind !== 'table') return false;
  let main: ViewLike | undefined;
  for (const v of views) {
    if (v.kind !== 'table') continue;
    if (
      !main ||
      (v.pos ?? 0) < (main.pos ?? 0) ||
      ((v.pos ?? 0) === (main.pos ?? 0) && v.id < main.id)
    ) {
      main = v;
    }
  }
  return main?.id === view.id;
}

export function nextLabelId(list: Label[] | null | undefined): number {
  if (!list || list.length === 0) return 0;
  return Math.max(...list.map((l) => toNumber(l.id))) + 1;
}

export type DateFormat = 'DD-MM-YYYY' | 'YYYY-MM-DD';

export function getDateFormat(): DateFormat {
  try {
    return globalThis.localStorage?.getItem('velora.dateFormat') === 'YYYY-MM-DD'
      ? 'YYYY-MM-DD'
      : 'DD-MM-YYYY';
  } catch {
    return 'DD-MM-YYYY';
  }
}

export function formatDate(t: Ms | null | undefined, fmt: DateFormat = getDateFormat()): string {
  if (t === null || t === undefined || !Number.isFinite(t)) return '';
  const d = new Date(t);
  const dd = pad2(d.getDate());
  const mm = pad2(d.getMonth() + 1);
  const yyyy = String(d.getFullYear()).padStart(4, '0');
  return fmt === 'YYYY-MM-DD' ? `${yyyy}-${mm}-${dd}` : `${dd}-${mm}-${yyyy}`;
}

export function formatDateTime(
  t: Ms | null | undefined,
  fmt: DateFormat = getDateFormat(),
): string {
  if (t === null || t === undefined || !Number.isFinite(t)) return '';
  const d = new Date(t);
  return `${formatDate(t, fmt)} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}
