// Values of the front-end formula language and the conversions every operator and function uses.

export type FValue = number | string | boolean | Date | FValue[] | null | undefined;

export const DAY_MS = 86_400_000;

/** A failure inside a formula; its message becomes the cell's error text. */
export class FormulaError extends Error {}

export function fail(message: string): never {
  throw new FormulaError(message);
}

const LEADING_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/;

/** The decimal number at the start of the text, or null when it does not start with one. */
export function leadingNumber(text: string): number | null {
  const m = LEADING_NUMBER.exec(text);
  return m ? Number(m[0]) : null;
}

/** True when the whole trimmed text is one decimal number. */
export function isWholeNumberText(text: string): boolean {
  const t = text.trim();
  if (t === '') return false;
  const m = LEADING_NUMBER.exec(t);
  return m !== null && m[0].length === t.length;
}

export function isValidDate(v: unknown): v is Date {
  return v instanceof Date && !Number.isNaN(v.getTime());
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function ddmmyyyy(d: Date): string {
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}`;
}

/** Local midnight of a calendar day; months and days out of range roll over. */
export function localDate(year: number, month0: number, day: number): Date {
  const d = new Date(2000, 0, 1);
  d.setFullYear(year, month0, day);
  d.setHours(0, 0, 0, 0);
  return d;
}

export function startOfDay(d: Date): Date {
  return localDate(d.getFullYear(), d.getMonth(), d.getDate());
}

/** Whole-day number of a local calendar day, free of daylight-saving shifts. */
export function dayNumber(d: Date): number {
  const utc = new Date(0);
  utc.setUTCFullYear(d.getFullYear(), d.getMonth(), d.getDate());
  return Math.round(utc.getTime() / DAY_MS);
}

export function toNumber(v: FValue): number {
  if (v === null || v === undefined || v === '') return 0;
  if (typeof v === 'number') return v;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (v instanceof Date) return v.getTime() / DAY_MS;
  const cleaned = toText(v).replace(/[£$,%\s]/g, '');
  return leadingNumber(cleaned) ?? 0;
}

export function toText(v: FValue): string {
  if (v === null || v === undefined) return '';
  if (v instanceof Date) return Number.isNaN(v.getTime()) ? 'Invalid Date' : ddmmyyyy(v);
  if (Array.isArray(v)) return v.map((x) => toText(x)).join(',');
  return String(v);
}

export function toTruth(v: FValue): boolean {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'string') {
    const t = v.trim().toLowerCase();
    if (t === 'true' || t === 'yes') return true;
    if (t === 'false' || t === 'no' || t === '') return false;
  }
  const n = toNumber(v);
  return n !== 0 && !Number.isNaN(n);
}

const ISO_DAY = /^(\d{4})-(\d{1,2})-(\d{1,2})/;
// Day first whatever the separator: the user's DD-MM-YYYY and the British D/M/YYYY.
const DAY_FIRST = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})(?![\d])/;

function exactDay(y: number, m: number, d: number): Date | null {
  if (m < 1 || m > 12 || d < 1 || d > 31) return null;
  const out = localDate(y, m - 1, d);
  return out.getMonth() === m - 1 ? out : null;
}

export function toDate(v: FValue): Date | null {
  if (v === null || v === undefined || v === '') return null;
  if (v instanceof Date) return Number.isNaN(v.getTime()) ? null : v;
  if (typeof v === 'number') {
    const d = new Date(v * DAY_MS);
    return Number.isNaN(d.getTime()) ? null : d;
  }
  const text = toText(v).trim();
  if (text === '') return null;
  let m = ISO_DAY.exec(text);
  if (m) return exactDay(Number(m[1]), Number(m[2]), Number(m[3]));
  m = DAY_FIRST.exec(text);
  if (m) return exactDay(Number(m[3]), Number(m[2]), Number(m[1]));
  const parsed = new Date(text);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

/** Lists (only SPLIT makes them) spread into the argument list, recursively. */
export function flatten(args: readonly FValue[]): FValue[] {
  const out: FValue[] = [];
  const walk = (v: FValue) => {
    if (Array.isArray(v)) for (const x of v) walk(x);
    else out.push(v);
  };
  for (const a of args) walk(a);
  return out;
}

export function isBlank(v: FValue): boolean {
  return v === null || v === undefined || v === '';
}

/** The numbers of a list: non-blank flattened values as numbers, NaN dropped. */
export function numbers(args: readonly FValue[]): number[] {
  const out: number[] = [];
  for (const v of flatten(args)) {
    if (isBlank(v)) continue;
    const n = toNumber(v);
    if (!Number.isNaN(n)) out.push(n);
  }
  return out;
}

/** Neumaier's compensated sum; falls back to the plain total when the compensation overflows. */
export function compensatedSum(values: readonly number[]): number {
  let sum = 0;
  let c = 0;
  for (const x of values) {
    const t = sum + x;
    if (Math.abs(sum) >= Math.abs(x)) c += sum - t + x;
    else c += x - t + sum;
    sum = t;
  }
  const total = sum + c;
  return Number.isFinite(total) ? total : sum;
}

// Numbers are shown in British form so that figures read the same on every machine.
const NUMBER_LOCALE = 'en-GB';

// Building a locale formatter costs far more than using one, and a table formats thousands of
// cells: one formatter per distinct set of options, made once.
const numberFormats = new Map<string, Intl.NumberFormat>();
export function numberFormat(min: number, max: number, grouping = true): Intl.NumberFormat {
  const key = `${min}|${max}|${grouping}`;
  let f = numberFormats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(NUMBER_LOCALE, {
      minimumFractionDigits: min,
      maximumFractionDigits: max,
      useGrouping: grouping,
    });
    numberFormats.set(key, f);
  }
  return f;
}
