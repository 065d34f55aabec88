// The function library of the front-end formula language.

import {
  DAY_MS,
  type FValue,
  compensatedSum,
  dayNumber,
  ddmmyyyy,
  fail,
  flatten,
  isBlank,
  isValidDate,
  leadingNumber,
  localDate,
  numberFormat,
  numbers,
  startOfDay,
  toDate,
  toNumber,
  toText,
  toTruth,
} from './values';

export type FormulaFunction = (args: FValue[]) => FValue;

const NA = '#N/A';
const ERROR_MARKS = new Set(['#ERROR', '#N/A', '#DIV/0!']);

// Bounds on work that grows with an argument, so that a formula never stalls the window.
export const MAX_REPEAT = 500;
export const MAX_PAD_WIDTH = 500;
export const MAX_PATTERN_LENGTH = 200;
export const MAX_PATTERN_INPUT = 1000;
export const MAX_TEXT_LENGTH = 100_000;
export const TEXT_TOO_LONG = 'Text result is too long';
const MAX_TEXT_DECIMALS = 20;

const num = (v: FValue) => toNumber(v);
const int = (v: FValue) => Math.trunc(toNumber(v));
const text = (v: FValue) => toText(v);
const asList = (v: FValue): FValue[] => (Array.isArray(v) ? flatten([v]) : [v]);
const pad2 = (n: number) => String(n).padStart(2, '0');

function strictDate(v: FValue): Date {
  const d = toDate(v);
  if (!d) fail(`Not a valid date: ${toText(v)}`);
  return d;
}

function dateOr(d: Date, fallback: FValue): FValue {
  return isValidDate(d) ? d : fallback;
}

// ---- rounding through the decimal exponent, so that 1.005 rounds to 1.01

function shift(x: number, digits: number): number {
  const [mantissa, exp] = String(x).split('e');
  return Number(`${mantissa}e${Number(exp ?? 0) + digits}`);
}

function roundWith(x: number, digitsArg: FValue, mode: (v: number) => number): number {
  if (!Number.isFinite(x)) return x;
  let digits = Math.trunc(toNumber(digitsArg));
  if (!Number.isFinite(digits)) digits = 0;
  digits = Math.max(-15, Math.min(15, digits));
  const up = shift(x, digits);
  if (!Number.isFinite(up)) return x;
  const back = shift(mode(up), -digits);
  return Number.isFinite(back) ? back : x;
}

const halfAway = (v: number) => Math.sign(v) * Math.round(Math.abs(v));
const awayFromZero = (v: number) => Math.sign(v) * Math.ceil(Math.abs(v));

// ---- criteria of the *IF functions

type Criterion = (v: FValue) => boolean;

function criterion(c: FValue): Criterion {
  const t = toText(c).trim();
  const op = ['<=', '>=', '<>', '!=', '<', '>', '='].find((o) => t.startsWith(o)) ?? '=';
  const operand = t.startsWith(op) ? t.slice(op.length).replace(/^ +/, '') : t;
  const opNum = operand !== '' ? leadingNumber(operand) : null;
  const numeric = opNum !== null;
  switch (op) {
    case '<':
      return (v) => toNumber(v) < toNumber(operand);
    case '>':
      return (v) => toNumber(v) > toNumber(operand);
    case '<=':
      return (v) => toNumber(v) <= toNumber(operand);
    case '>=':
      return (v) => toNumber(v) >= toNumber(operand);
    case '<>':
    case '!=':
      return numeric ? (v) => toNumber(v) !== opNum : (v) => toText(v) !== operand;
    default: {
      const lower = operand.toLowerCase();
      return numeric ? (v) => toNumber(v) === opNum : (v) => toText(v).toLowerCase() === lower;
    }
  }
}

/** Row numbers where every (list, criterion) pair from `from` on holds. */
function matchingRows(args: FValue[], from: number, extra: FValue[][] = []): number[] {
  const pairs: [FValue[], Criterion][] = [];
  for (let i = from; i + 1 < args.length; i += 2)
    pairs.push([asList(args[i]), criterion(args[i + 1])]);
  let rows = Infinity;
  for (const [list] of pairs) rows = Math.min(rows, list.length);
  for (const list of extra) rows = Math.min(rows, list.length);
  if (!Number.isFinite(rows)) rows = 0;
  const out: number[] = [];
  for (let r = 0; r < rows; r++) if (pairs.every(([list, ok]) => ok(list[r]))) out.push(r);
  return out;
}

function numberAt(v: FValue): number | null {
  if (isBlank(v)) return null;
  const n = toNumber(v);
  return Number.isNaN(n) ? null : n;
}

function minOf(ns: number[]): number {
  let m = Infinity;
  for (const n of ns) if (n < m) m = n;
  return m;
}
function maxOf(ns: number[]): number {
  let m = -Infinity;
  for (const n of ns) if (n > m) m = n;
  return m;
}
const mean = (ns: number[]) => compensatedSum(ns) / ns.length;
const plainMean = (ns: number[]) => ns.reduce((a, b) => a + b, 0) / ns.length;

// ---- regular expressions, refused when they could run away

function safePattern(pattern: string, input: string, flags: string): RegExp {
  if (pattern.length > MAX_PATTERN_LENGTH) {
    fail(`Pattern is too long (at most ${MAX_PATTERN_LENGTH} characters)`);
  }
  if (input.length > MAX_PATTERN_INPUT) {
    fail(`Text is too long for a pattern (at most ${MAX_PATTERN_INPUT} characters)`);
  }
  if (hasNestedRepeat(pattern)) fail('Pattern is too complex: a repeated group repeats again');
  try {
    return new RegExp(pattern, flags);
  } catch {
    return fail(`Invalid pattern: ${pattern}`);
  }
}

/** True when a quantified group holds a quantifier or a back-reference: the shapes that backtrack without end. */
function hasNestedRepeat(p: string): boolean {
  const stack: boolean[] = [];
  let inner = false;
  for (let i = 0; i < p.length; i++) {
    const c = p[i];
    if (c === '\\') {
      if (/[1-9k]/.test(p[i + 1] ?? '')) return true;
      i++;
      continue;
    }
    if (c === '[') {
      i++;
      while (i < p.length && p[i] !== ']') i += p[i] === '\\' ? 2 : 1;
      continue;
    }
    if (c === '(') {
      stack.push(inner);
      inner = false;
      continue;
    }
    if (c === ')') {
      const groupRepeats: boolean = inner;
      inner = stack.pop() ?? false;
      const q = p[i + 1];
      const quantified = q === '*' || q === '+' || q === '?' || q === '{';
      if (quantified && groupRepeats && q !== '?') return true;
      inner = inner || groupRepeats || quantified;
      continue;
    }
    if (c === '*' || c === '+' || c === '{') inner = true;
  }
  return false;
}

/** The $-references of a replacement text, expanded as String.prototype.replace does. */
function expandReplacement(rep: string, m: unknown[]): string {
  const hasNamed = typeof m[m.length - 1] === 'object' && m[m.length - 1] !== null;
  const named = (hasNamed ? m[m.length - 1] : undefined) as Record<string, string> | undefined;
  const tail = hasNamed ? 3 : 2;
  const match = m[0] as string;
  const groups = m.slice(1, m.length - tail) as (string | undefined)[];
  const offset = m[m.length - tail] as number;
  const input = m[m.length - tail + 1] as string;
  let out = '';
  for (let i = 0; i < rep.length; i++) {
    const c = rep[i];
    const next = rep[i + 1];
    if (c !== '$' || next === undefined) {
      out += c;
      continue;
    }
    if (next === '$') out += '$';
    else if (next === '&') out += match;
    else if (next === '`') out += input.slice(0, offset);
    else if (next === "'") out += input.slice(offset + match.length);
    else if (next >= '0' && next <= '9') {
      const two = Number(rep.slice(i + 1, i + 3));
      const one = Number(next);
      if (/^\d\d$/.test(rep.slice(i + 1, i + 3)) && two >= 1 && two <= groups.length) {
        out += groups[two - 1] ?? '';
        i += 2;
        continue;
      }
      if (one >= 1 && one <= groups.length) out += groups[one - 1] ?? '';
      else out += '$' + next;
    } else if (next === '<' && named) {
      const close = rep.indexOf('>', i + 2);
      if (close < 0) {
        out += '$<';
      } else {
        out += named[rep.slice(i + 2, close)] ?? '';
        i = close;
        continue;
      }
    } else {
      out += '$' + next;
    }
    i++;
  }
  return out;
}

// ---- working days, computed by whole weeks

const isWorkday = (d: Date) => d.getDay() !== 0 && d.getDay() !== 6;

function addCalendarDays(d: Date, n: number): Date {
  const out = new Date(d.getTime());
  out.setDate(out.getDate() + n);
  return out;
}

function workday(start: Date, days: number): Date {
  if (days === 0) return start;
  const step = days > 0 ? 1 : -1;
  let remaining = Math.abs(days);
  // Any 7 consecutive calendar days hold exactly 5 working days.
  const weeks = Math.floor((remaining - 1) / 5);
  let cur = addCalendarDays(start, step * weeks * 7);
  remaining -= weeks * 5;
  while (remaining > 0 && isValidDate(cur)) {
    cur = addCalendarDays(cur, step);
    if (isWorkday(cur)) remaining--;
  }
  return cur;
}

function networkdays(start: Date, end: Date): number {
  const total = dayNumber(end) - dayNumber(start) + 1;
  if (!(total > 0)) return 0;
  const weeks = Math.floor(total / 7);
  let count = weeks * 5;
  const first = start.getDay();
  for (let i = 0; i < total % 7; i++) {
    const wd = (first + weeks * 7 + i) % 7;
    if (wd !== 0 && wd !== 6) count++;
  }
  return count;
}

function addMonthsClamped(d: Date, months: number): Date {
  const y = d.getFullYear();
  const target = d.getMonth() + months;
  const lastDay = localDate(y, target + 1, 0).getDate();
  const out = new Date(d.getTime());
  out.setFullYear(y, target, Math.min(d.getDate(), lastDay));
  return out;
}

function weeknum(d: Date): number {
  const jan1 = localDate(d.getFullYear(), 0, 1);
  const days = dayNumber(d) - dayNumber(jan1);
  return Math.ceil((days + jan1.getDay() + 1) / 7);
}

const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;

function gcd2(a: number, b: number): number {
  while (b) [a, b] = [b, a % b];
  return a;
}

/** Refuses to build a text longer than the cap; growth by nesting would otherwise stall the window. */
export function guardLength(n: number) {
  if (n > MAX_TEXT_LENGTH) fail(TEXT_TOO_LONG);
}

function needs2(name: string, args: FValue[]) {
  if (args.length < 2) fail(`${name} needs 2 arguments`);
}

function nonZero(v: number, message: string): number {
  if (v === 0) fail(message);
  return v;
}

function beginsWithNumber(s: string): boolean {
  return leadingNumber(s) !== null;
}

const F: Record<string, FormulaFunction> = {
  // ---- Logic
  IF: (a) => {
    if (a.length < 2) fail('IF needs 2-3 arguments');
    if (toTruth(a[0])) return a[1];
    return a.length >= 3 ? a[2] : false;
  },
  IFS: (a) => {
    for (let i = 0; i + 1 < a.length; i += 2) if (toTruth(a[i])) return a[i + 1];
    return NA;
  },
  IFERROR: (a) => {
    const v = a[0];
    const bad =
      (typeof v === 'string' && ERROR_MARKS.has(v)) ||
      (typeof v === 'number' && !Number.isFinite(v));
    return bad ? (a.length > 1 ? a[1] : '') : v;
  },
  IFBLANK: (a) => (isBlank(a[0]) ? a[1] : a[0]),
  SWITCH: (a) => {
    const key = text(a[0]);
    // With an even count the last argument is the default, not a case.
    const limit = a.length % 2 === 0 ? a.length - 1 : a.length;
    for (let i = 1; i + 1 < limit; i += 2) if (text(a[i]) === key) return a[i + 1];
    return a.length % 2 === 0 ? a[a.length - 1] : NA;
  },
  AND: (a) => flatten(a).every((v) => toTruth(v)),
  OR: (a) => flatten(a).some((v) => toTruth(v)),
  XOR: (a) => flatten(a).filter((v) => toTruth(v)).length % 2 === 1,
  NOT: (a) => !toTruth(a[0]),
  ISBLANK: (a) => isBlank(a[0]),
  ISNUMBER: (a) =>
    typeof a[0] === 'number' || (!isBlank(a[0]) && beginsWithNumber(String(a[0] as unknown))),
  ISTEXT: (a) => typeof a[0] === 'string' && !beginsWithNumber(a[0]),
  ISEVEN: (a) => num(a[0]) % 2 === 0,
  ISODD: (a) => Math.abs(num(a[0]) % 2) === 1,
  TRUE: () => true,
  FALSE: () => false,

  // ---- Maths
  SUM: (a) => compensatedSum(numbers(a)),
  SUMIF: (a) => {
    const ok = criterion(a[1]);
    const hits = asList(a[0]).filter((v) => ok(v));
    return compensatedSum(numbers(hits));
  },
  PRODUCT: (a) => numbers(a).reduce((p, n) => p * n, 1),
  AVERAGE: (a) => {
    const ns = numbers(a);
    if (ns.length === 0) fail('AVERAGE needs values');
    return mean(ns);
  },
  MEDIAN: (a) => {
    const ns = numbers(a).sort((x, y) => x - y);
    if (ns.length === 0) fail('MEDIAN needs values');
    const mid = ns.length >> 1;
    return ns.length % 2 ? ns[mid] : (ns[mid - 1] + ns[mid]) / 2;
  },
  MODE: (a) => {
    const counts = new Map<number, number>();
    let best = NaN;
    let bestCount = 0;
    for (const n of numbers(a)) {
      const c = (counts.get(n) ?? 0) + 1;
      counts.set(n, c);
      if (c > bestCount) {
        best = n;
        bestCount = c;
      }
    }
    return best;
  },
  MIN: (a) => {
    const ns = numbers(a);
    return ns.length ? minOf(ns) : 0;
  },
  MAX: (a) => {
    const ns = numbers(a);
    return ns.length ? maxOf(ns) : 0;
  },
  COUNT: (a) => numbers(a).length,
  COUNTA: (a) => flatten(a).filter((v) => !isBlank(v)).length,
  COUNTIF: (a) => {
    const ok = criterion(a[1]);
    return asList(a[0]).filter((v) => ok(v)).length;
  },
  COUNTBLANK: (a) => flatten(a).filter((v) => isBlank(v)).length,
  ABS: (a) => Math.abs(num(a[0])),
  SIGN: (a) => Math.sign(num(a[0])),
  ROUND: (a) => roundWith(num(a[0]), a[1], halfAway),
  ROUNDUP: (a) => roundWith(num(a[0]), a[1], awayFromZero),
  ROUNDDOWN: (a) => roundWith(num(a[0]), a[1], Math.trunc),
  MROUND: (a) => {
    const m = num(a[1]);
    if (m === 0) return 0;
    return roundWith(halfAway(num(a[0]) / m) * m, 12, halfAway);
  },
  CEILING: (a) => {
    const m = a.length > 1 ? num(a[1]) : 1;
    return m === 0 ? 0 : Math.ceil(num(a[0]) / m) * m;
  },
  FLOOR: (a) => {
    const m = a.length > 1 ? num(a[1]) : 1;
    return m === 0 ? 0 : Math.floor(num(a[0]) / m) * m;
  },
  INT: (a) => Math.floor(num(a[0])),
  TRUNC: (a) => Math.trunc(num(a[0])),
  MOD: (a) => {
    const d = num(a[1]);
    if (d === 0) fail('MOD divide by zero');
    return ((num(a[0]) % d) + d) % d;
  },
  POWER: (a) => Math.pow(num(a[0]), num(a[1])),
  SQRT: (a) => {
    const n = num(a[0]);
    if (n < 0) fail('SQRT of negative');
    return Math.sqrt(n);
  },
  EXP: (a) => Math.exp(num(a[0])),
  LN: (a) => Math.log(num(a[0])),
  LOG: (a) => (a.length > 1 ? Math.log(num(a[0])) / Math.log(num(a[1])) : Math.log10(num(a[0]))),
  LOG10: (a) => Math.log10(num(a[0])),
  PI: () => Math.PI,
  STDEV: (a) => {
    const ns = numbers(a);
    if (ns.length < 2) fail('STDEV needs 2+ values');
    const m = mean(ns);
    return Math.sqrt(compensatedSum(ns.map((n) => (n - m) ** 2)) / (ns.length - 1));
  },
  VAR: (a) => {
    const ns = numbers(a);
    if (ns.length < 2) fail('VAR needs 2+ values');
    const m = mean(ns);
    return compensatedSum(ns.map((n) => (n - m) ** 2)) / (ns.length - 1);
  },
  PERCENTOF: (a) => {
    const whole = num(a[1]);
    return whole === 0 ? 0 : (num(a[0]) / whole) * 100;
  },
  CLAMP: (a) => Math.min(Math.max(num(a[0]), num(a[1])), num(a[2])),

  // ---- Text
  CONCAT: (a) => flatten(a).map(text).join(''),
  TEXTJOIN: (a) => {
    const sep = text(a[0]);
    const flag = a[1];
    const isFlag =
      typeof flag === 'boolean' ||
      (typeof flag === 'string' && ['true', 'false'].includes(flag.trim().toLowerCase()));
    const skip = isFlag ? toTruth(flag) : true;
    let parts = flatten(a.slice(isFlag ? 2 : 1)).map(text);
    if (skip) parts = parts.filter((p) => p !== '');
    return parts.join(sep);
  },
  LEFT: (a) => text(a[0]).slice(0, Math.max(0, a.length > 1 ? int(a[1]) : 1)),
  RIGHT: (a) => {
    const n = a.length > 1 ? int(a[1]) : 1;
    const s = text(a[0]);
    return n <= 0 ? '' : s.slice(Math.max(0, s.length - n));
  },
  MID: (a) => {
    const start = Math.max(1, int(a[1]));
    return text(a[0]).slice(start - 1, start - 1 + Math.max(0, int(a[2])));
  },
  LEN: (a) => text(a[0]).length,
  LOWER: (a) => text(a[0]).toLowerCase(),
  UPPER: (a) => text(a[0]).toUpperCase(),
  PROPER: (a) =>
    text(a[0]).replace(/[A-Za-z0-9_]\S*/g, (w) => w[0].toUpperCase() + w.slice(1).toLowerCase()),
  TRIM: (a) => text(a[0]).replace(/\s+/g, ' ').trim(),
  SUBSTITUTE: (a) => {
    const find = text(a[1]);
    if (find === '') return text(a[0]);
    const parts = text(a[0]).split(find);
    const replacement = text(a[2]);
    guardLength(parts.reduce((n, p) => n + p.length, 0) + (parts.length - 1) * replacement.length);
    return parts.join(replacement);
  },
  REPLACE: (a) => {
    const s = text(a[0]);
    const start = Math.max(1, int(a[1])) - 1;
    return s.slice(0, start) + text(a[3]) + s.slice(start + Math.max(0, int(a[2])));
  },
  FIND: (a) => {
    const i = text(a[1]).indexOf(text(a[0]));
    return i < 0 ? NA : i + 1;
  },
  SEARCH: (a) => {
    const i = text(a[1]).toLowerCase().indexOf(text(a[0]).toLowerCase());
    return i < 0 ? NA : i + 1;
  },
  CONTAINS: (a) => text(a[0]).toLowerCase().includes(text(a[1]).toLowerCase()),
  STARTSWITH: (a) => text(a[0]).toLowerCase().startsWith(text(a[1]).toLowerCase()),
  ENDSWITH: (a) => text(a[0]).toLowerCase().endsWith(text(a[1]).toLowerCase()),
  REPT: (a) => {
    const n = Math.max(0, Math.min(MAX_REPEAT, int(a[1]) || 0));
    const s = text(a[0]);
    guardLength(s.length * n);
    return s.repeat(n);
  },
  TEXT: (a) => {
    const fmt = text(a[1]).toLowerCase();
    if (fmt.includes('d') && fmt.includes('m')) {
      const d = toDate(a[0]);
      return d ? ddmmyyyy(d) : '';
    }
    const dot = fmt.indexOf('.');
    const decimals = Math.min(MAX_TEXT_DECIMALS, dot < 0 ? 0 : fmt.length - dot - 1);
    const n = num(a[0]);
    if (fmt.includes('£')) return '£' + numberFormat(decimals, decimals).format(n);
    if (fmt.includes('%')) return (n * 100).toFixed(decimals) + '%';
    return numberFormat(decimals, decimals).format(n);
  },
  VALUE: (a) => num(a[0]),
  CHAR: (a) => String.fromCharCode(int(a[0])),
  CODE: (a) => {
    const s = text(a[0]);
    return s === '' ? 0 : s.charCodeAt(0);
  },
  SPLIT: (a) => {
    const sep = a.length > 1 ? text(a[1]) : ',';
    const parts = text(a[0])
      .split(sep)
      .map((p) => p.trim());
    if (a.length > 2) {
      const n = int(a[2]);
      return n >= 1 && n <= parts.length ? parts[n - 1] : '';
    }
    return parts;
  },
  JOIN: (a) =>
    flatten(a.slice(1))
      .filter((v) => !isBlank(v))
      .map(text)
      .join(text(a[0])),
  CONCATENATE: (a) => flatten(a).map(text).join(''),
  REVERSE: (a) => [...text(a[0])].reverse().join(''),
  REGEXMATCH: (a) => {
    const s = text(a[0]);
    return safePattern(text(a[1]), s, 'u').test(s);
  },
  REGEXEXTRACT: (a) => {
    const s = text(a[0]);
    const m = safePattern(text(a[1]), s, 'u').exec(s);
    if (!m) return '';
    return m.length > 1 ? (m[1] ?? '') : m[0];
  },
  REGEXREPLACE: (a) => {
    const s = text(a[0]);
    const replacement = text(a[2]);
    const re = safePattern(text(a[1]), s, 'gu');
    let total = s.length;
    return s.replace(re, (...m: unknown[]) => {
      const piece = expandReplacement(replacement, m);
      total += piece.length;
      guardLength(total);
      return piece;
    });
  },
  TEXTBEFORE: (a) => {
    const s = text(a[0]);
    const i = s.indexOf(text(a[1]));
    return i < 0 ? '' : s.slice(0, i);
  },
  TEXTAFTER: (a) => {
    const s = text(a[0]);
    const m = text(a[1]);
    const i = s.indexOf(m);
    return i < 0 ? '' : s.slice(i + m.length);
  },
  INITIALS: (a) =>
    text(a[0])
      .split(/\s+/)
      .filter((w) => w !== '')
      .map((w) => [...w][0].toUpperCase())
      .join(''),
  SLUG: (a) =>
    text(a[0])
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, ''),
  WORDCOUNT: (a) => {
    const s = text(a[0]).trim();
    return s === '' ? 0 : s.split(/\s+/).length;
  },
  PADLEFT: (a) => pad(a, true),
  PADRIGHT: (a) => pad(a, false),
  CLEAN: (a) =>
    text(a[0])
      // eslint-disable-next-line no-control-regex
      .replace(/[\u0000-\u001F\u007F]/g, '')
      .replace(/\s+/g, ' ')
      .trim(),
  EXACT: (a) => text(a[0]) === text(a[1]),
  NUMBERVALUE: (a) => leadingNumber(text(a[0]).replace(/[^0-9.eE+-]/g, '')) ?? 0,
  T: (a) => (typeof a[0] === 'string' ? a[0] : ''),
  N: (a) => num(a[0]),

  // ---- Dates
  TODAY: () => startOfDay(new Date()),
  NOW: () => new Date(),
  YEAR: (a) => toDate(a[0])?.getFullYear() ?? 0,
  MONTH: (a) => {
    const d = toDate(a[0]);
    return d ? d.getMonth() + 1 : 0;
  },
  DAY: (a) => toDate(a[0])?.getDate() ?? 0,
  HOUR: (a) => toDate(a[0])?.getHours() ?? 0,
  MINUTE: (a) => toDate(a[0])?.getMinutes() ?? 0,
  WEEKDAY: (a) => {
    const d = toDate(a[0]);
    return d ? d.getDay() + 1 : 0;
  },
  WEEKNUM: (a) => {
    const d = toDate(a[0]);
    return d ? weeknum(d) : 0;
  },
  DATE: (a) => dateOr(localDate(int(a[0]), int(a[1]) - 1, int(a[2])), NA),
  DAYS: (a) => daysBetween(a[0], a[1]),
  DATEDIF: (a) => {
    const s = toDate(a[0]);
    const e = toDate(a[1]);
    if (!s || !e) return 0;
    const d = Math.round((e.getTime() - s.getTime()) / DAY_MS);
    switch (text(a[2]).toUpperCase()) {
      case 'D':
        return d;
      case 'W':
        return Math.floor(d / 7);
      case 'M':
        return (e.getFullYear() - s.getFullYear()) * 12 + (e.getMonth() - s.getMonth());
      case 'Y':
        return e.getFullYear() - s.getFullYear();
      default:
        return d;
    }
  },
  EDATE: (a) => {
    const d = toDate(a[0]);
    if (!d) return NA;
    const out = new Date(d.getTime());
    out.setFullYear(d.getFullYear(), d.getMonth() + int(a[1]), d.getDate());
    return dateOr(out, NA);
  },
  EOMONTH: (a) => {
    const d = toDate(a[0]);
    if (!d) return NA;
    return dateOr(localDate(d.getFullYear(), d.getMonth() + int(a[1]) + 1, 0), NA);
  },
  NETWORKDAYS: (a) => {
    const s = toDate(a[0]);
    const e = toDate(a[1]);
    return s && e ? networkdays(s, e) : 0;
  },
  WORKDAY: (a) => {
    const s = toDate(a[0]);
    if (!s) return NA;
    const days = int(a[1]);
    if (!Number.isFinite(days)) return NA;
    return dateOr(workday(s, days), NA);
  },
  ADDDAYS: (a) => dateOr(new Date(strictDate(a[0]).getTime() + int(a[1]) * DAY_MS), NA),
  ADDMONTHS: (a) => dateOr(addMonthsClamped(strictDate(a[0]), int(a[1])), NA),
  ADDYEARS: (a) => dateOr(addMonthsClamped(strictDate(a[0]), 12 * int(a[1])), NA),
  QUARTER: (a) => Math.floor(strictDate(a[0]).getMonth() / 3) + 1,
  STARTOFMONTH: (a) => {
    const d = strictDate(a[0]);
    return localDate(d.getFullYear(), d.getMonth(), 1);
  },
  STARTOFWEEK: (a) => {
    const d = startOfDay(strictDate(a[0]));
    return new Date(d.getTime() - ((d.getDay() + 6) % 7) * DAY_MS);
  },
  ENDOFWEEK: (a) => {
    const d = startOfDay(strictDate(a[0]));
    return new Date(d.getTime() + (6 - ((d.getDay() + 6) % 7)) * DAY_MS);
  },
  DAYSINMONTH: (a) => {
    const d = strictDate(a[0]);
    return localDate(d.getFullYear(), d.getMonth() + 1, 0).getDate();
  },
  ISLEAPYEAR: (a) => {
    if (a.length === 0) return isLeap(new Date().getFullYear());
    if (typeof a[0] === 'number') return isLeap(Math.trunc(a[0]));
    return isLeap(strictDate(a[0]).getFullYear());
  },
  ISWEEKEND: (a) => !isWorkday(strictDate(a[0])),
  ISWORKDAY: (a) => isWorkday(strictDate(a[0])),
  AGE: (a) => {
    const born = strictDate(a[0]);
    const asOf = a.length > 1 ? strictDate(a[1]) : new Date();
    let years = asOf.getFullYear() - born.getFullYear();
    const before =
      asOf.getMonth() < born.getMonth() ||
      (asOf.getMonth() === born.getMonth() && asOf.getDate() < born.getDate());
    if (before) years--;
    return years;
  },
  YEARFRAC: (a) => (strictDate(a[1]).getTime() - strictDate(a[0]).getTime()) / (365.25 * DAY_MS),
  SECOND: (a) => strictDate(a[0]).getSeconds(),
  TIME: (a) => {
    const wrap = (v: FValue, m: number) => ((int(v) % m) + m) % m || 0;
    return `${pad2(wrap(a[0], 24))}:${pad2(wrap(a[1], 60))}:${pad2(wrap(a[2], 60))}`;
  },
  DATEVALUE: (a) => toDate(a[0]) ?? NA,
  DAYSBETWEEN: (a) => daysBetween(a[0], a[1]),
  ISOWEEKDATE: (a) => {
    const d = strictDate(a[0]);
    return `${d.getFullYear()}-W${pad2(weeknum(d))}`;
  },

  // ---- Basic maths
  ADD: (a) => {
    needs2('ADD', a);
    return num(a[0]) + num(a[1]);
  },
  SUBTRACT: (a) => {
    needs2('SUBTRACT', a);
    return num(a[0]) - num(a[1]);
  },
  MULTIPLY: (a) => {
    needs2('MULTIPLY', a);
    return num(a[0]) * num(a[1]);
  },
  DIVIDE: (a) => {
    needs2('DIVIDE', a);
    return num(a[0]) / nonZero(num(a[1]), 'Divide by zero');
  },
  NEGATE: (a) => -num(a[0]),
  RECIPROCAL: (a) => 1 / nonZero(num(a[0]), 'Divide by zero'),
  QUOTIENT: (a) => Math.trunc(num(a[0]) / nonZero(num(a[1]), 'Divide by zero')),
  SUMSQ: (a) => compensatedSum(numbers(a).map((n) => n * n)),
  SUMPRODUCT: (a) => {
    if (a.length === 0) fail('SUMPRODUCT needs at least one list');
    const lists = a.map((v) => asList(v).map(num));
    const rows = minOf(lists.map((l) => l.length));
    const products: number[] = [];
    for (let r = 0; r < rows; r++) products.push(lists.reduce((p, l) => p * l[r], 1));
    return compensatedSum(products);
  },
  GCD: (a) => {
    const ns = numbers(a).map((n) => Math.trunc(Math.abs(n)));
    if (ns.length === 0) fail('GCD needs numbers');
    return ns.reduce((g, n) => gcd2(g, n));
  },
  LCM: (a) => {
    const ns = numbers(a).map((n) => Math.trunc(Math.abs(n)));
    if (ns.length === 0) fail('LCM needs numbers');
    if (ns.includes(0)) return 0;
    return ns.reduce((l, n) => (l / gcd2(l, n)) * n);
  },
  FACT: (a) => {
    const n = int(a[0]);
    if (n < 0) fail('FACT needs a number >= 0');
    if (n > 170) fail('FACT is too large');
    let f = 1;
    for (let i = 2; i <= n; i++) f *= i;
    return f;
  },
  COMBIN: (a) => {
    const n = int(a[0]);
    let k = int(a[1]);
    if (!(k >= 0 && k <= n)) fail('COMBIN needs 0 <= k <= n');
    k = Math.min(k, n - k);
    let r = 1;
    // Past about 1,030 steps the product is beyond the largest double, so stop there.
    for (let i = 1; i <= k && Number.isFinite(r); i++) r = (r * (n - k + i)) / i;
    return Math.round(r);
  },
  PERMUT: (a) => {
    const n = int(a[0]);
    const k = int(a[1]);
    if (!(k >= 0 && k <= n)) fail('PERMUT needs 0 <= k <= n');
    let r = 1;
    for (let i = 0; i < k && Number.isFinite(r); i++) r *= n - i;
    return r;
  },
  CBRT: (a) => Math.cbrt(num(a[0])),
  EVEN: (a) => {
    const n = num(a[0]);
    const v = Math.ceil(Math.abs(n) / 2) * 2;
    return n < 0 ? -v : v;
  },
  ODD: (a) => {
    const n = num(a[0]);
    let v = Math.ceil(Math.abs(n));
    if (v % 2 === 0) v += 1;
    return n < 0 ? -v : v;
  },

  // ---- Trigonometry
  SIN: (a) => Math.sin(num(a[0])),
  COS: (a) => Math.cos(num(a[0])),
  TAN: (a) => Math.tan(num(a[0])),
  ASIN: (a) => {
    const n = num(a[0]);
    if (n < -1 || n > 1) fail('ASIN needs -1 to 1');
    return Math.asin(n);
  },
  ACOS: (a) => {
    const n = num(a[0]);
    if (n < -1 || n > 1) fail('ACOS needs -1 to 1');
    return Math.acos(n);
  },
  ATAN: (a) => Math.atan(num(a[0])),
  ATAN2: (a) => Math.atan2(num(a[1]), num(a[0])),
  SINH: (a) => Math.sinh(num(a[0])),
  COSH: (a) => Math.cosh(num(a[0])),
  TANH: (a) => Math.tanh(num(a[0])),
  DEGREES: (a) => (num(a[0]) * 180) / Math.PI,
  RADIANS: (a) => (num(a[0]) * Math.PI) / 180,
  HYPOT: (a) => numbers(a).reduce((h, n) => Math.hypot(h, n), 0),

  // ---- Statistics
  AVERAGEIF: (a) => {
    const values = asList(a[0]);
    const ok = criterion(a[1]);
    const source = Array.isArray(a[2]) ? asList(a[2]) : values;
    const picked: number[] = [];
    values.forEach((v, i) => {
      if (!ok(v)) return;
      const n = numberAt(source[i]);
      if (n !== null) picked.push(n);
    });
    if (picked.length === 0) fail('AVERAGEIF matched nothing');
    return plainMean(picked);
  },
  COUNTIFS: (a) => {
    if (a.length < 2) fail('COUNTIFS needs range/criteria pairs');
    return matchingRows(a, 0).length;
  },
  SUMIFS: (a) => {
    if (a.length < 3) fail('SUMIFS needs range/criteria pairs');
    const sumList = asList(a[0]);
    const picked = matchingRows(a, 1, [sumList])
      .map((r) => numberAt(sumList[r]))
      .filter((n): n is number => n !== null);
    return compensatedSum(picked);
  },
  MAXIFS: (a) => {
    const list = asList(a[0]);
    const picked = matchingRows(a, 1, [list])
      .map((r) => numberAt(list[r]))
      .filter((n): n is number => n !== null);
    return picked.length ? maxOf(picked) : 0;
  },
  MINIFS: (a) => {
    const list = asList(a[0]);
    const picked = matchingRows(a, 1, [list])
      .map((r) => numberAt(list[r]))
      .filter((n): n is number => n !== null);
    return picked.length ? minOf(picked) : 0;
  },
  LARGE: (a) => {
    const ns = numbers([a[0]]).sort((x, y) => y - x);
    const k = int(a[1]);
    if (!(k >= 1 && k <= ns.length)) fail('LARGE index out of range');
    return ns[k - 1];
  },
  SMALL: (a) => {
    const ns = numbers([a[0]]).sort((x, y) => x - y);
    const k = int(a[1]);
    if (!(k >= 1 && k <= ns.length)) fail('SMALL index out of range');
    return ns[k - 1];
  },
  PERCENTILE: (a) => percentile(numbers([a[0]]), num(a[1])),
  QUARTILE: (a) => percentile(numbers([a[0]]), Math.max(0, Math.min(4, num(a[1]))) / 4),
  RANK: (a) => {
    const asc = a.length > 2 && toTruth(a[2]);
    const ns = numbers([a[1]]).sort((x, y) => (asc ? x - y : y - x));
    const i = ns.indexOf(num(a[0]));
    if (i < 0) fail('RANK value not in list');
    return i + 1;
  },
  STDEVP: (a) => {
    const ns = numbers(a);
    if (ns.length === 0) fail('STDEVP needs numbers');
    const m = plainMean(ns);
    return Math.sqrt(ns.reduce((s, n) => s + (n - m) ** 2, 0) / ns.length);
  },
  VARP: (a) => {
    const ns = numbers(a);
    if (ns.length === 0) fail('VARP needs numbers');
    const m = plainMean(ns);
    return ns.reduce((s, n) => s + (n - m) ** 2, 0) / ns.length;
  },
  GEOMEAN: (a) => {
    const ns = numbers(a);
    if (ns.length === 0) fail('GEOMEAN needs numbers');
    if (ns.some((n) => !(n > 0))) fail('GEOMEAN needs positive numbers');
    return Math.exp(ns.reduce((s, n) => s + Math.log(n), 0) / ns.length);
  },
  HARMEAN: (a) => {
    const ns = numbers(a);
    if (ns.length === 0) fail('HARMEAN needs numbers');
    if (ns.includes(0)) fail('HARMEAN cannot use zero');
    return ns.length / ns.reduce((s, n) => s + 1 / n, 0);
  },
  AVEDEV: (a) => {
    const ns = numbers(a);
    if (ns.length === 0) fail('AVEDEV needs numbers');
    const m = plainMean(ns);
    return ns.reduce((s, n) => s + Math.abs(n - m), 0) / ns.length;
  },
  COUNTUNIQUE: (a) =>
    new Set(
      flatten(a)
        .filter((v) => !isBlank(v))
        .map((v) => text(v).toLowerCase()),
    ).size,
  SPAN: (a) => {
    const ns = numbers(a);
    if (ns.length === 0) fail('SPAN needs numbers');
    return maxOf(ns) - minOf(ns);
  },

  // ---- Finance
  PMT: (a) => {
    const rate = num(a[0]);
    const periods = num(a[1]);
    const amount = num(a[2]);
    if (periods === 0) fail('PMT needs a term greater than zero');
    if (rate === 0) return -amount / periods;
    return (-amount * rate) / (1 - Math.pow(1 + rate, -periods));
  },
  FV: (a) => {
    const [rate, periods, amount, pv] = [num(a[0]), num(a[1]), num(a[2]), num(a[3])];
    if (rate === 0) return -(pv + amount * periods);
    const g = Math.pow(1 + rate, periods);
    return -(pv * g + (amount * (g - 1)) / rate);
  },
  PV: (a) => {
    const [rate, periods, amount, fv] = [num(a[0]), num(a[1]), num(a[2]), num(a[3])];
    if (rate === 0) return -(fv + amount * periods);
    const g = Math.pow(1 + rate, periods);
    return -(fv + (amount * (g - 1)) / rate) / g;
  },
  NPV: (a) => {
    const rate = num(a[0]);
    return compensatedSum(numbers(a.slice(1)).map((f, i) => f / Math.pow(1 + rate, i + 1)));
  },
  MARKUP: (a) => {
    const cost = nonZero(num(a[0]), 'MARKUP needs a non-zero cost');
    return ((num(a[1]) - cost) / cost) * 100;
  },
  MARGIN: (a) => {
    const price = nonZero(num(a[0]), 'MARGIN needs a non-zero price');
    return ((price - num(a[1])) / price) * 100;
  },
  VAT: (a) => (num(a[0]) * (a.length > 1 ? num(a[1]) : 20)) / 100,
  GROSS: (a) => num(a[0]) * (1 + (a.length > 1 ? num(a[1]) : 20) / 100),
  NET: (a) => num(a[0]) / (1 + (a.length > 1 ? num(a[1]) : 20) / 100),
  DISCOUNT: (a) => num(a[0]) * (1 - num(a[1]) / 100),
  COMPOUND: (a) => num(a[0]) * Math.pow(1 + num(a[1]) / 100, num(a[2])),

  // ---- Project
  PROGRESS: (a) => {
    const total = num(a[1]);
    return total === 0 ? 0 : (num(a[0]) / total) * 100;
  },
  RAG: (a) => {
    const [v, amber, red] = [num(a[0]), num(a[1]), num(a[2])];
    if (red >= amber) return v >= red ? 'Red' : v >= amber ? 'Amber' : 'Green';
    return v <= red ? 'Red' : v <= amber ? 'Amber' : 'Green';
  },
  SLIPPAGE: (a) => Math.round((strictDate(a[1]).getTime() - strictDate(a[0]).getTime()) / DAY_MS),
  VARIANCEPCT: (a) => {
    const planned = nonZero(num(a[0]), 'VARIANCEPCT needs a non-zero baseline');
    return ((num(a[1]) - planned) / planned) * 100;
  },
  EARNEDVALUE: (a) => (num(a[0]) * num(a[1])) / 100,
  CPI: (a) => num(a[0]) / nonZero(num(a[1]), 'CPI needs a non-zero actual cost'),
  SPI: (a) => num(a[0]) / nonZero(num(a[1]), 'SPI needs a non-zero planned value'),
  CV: (a) => num(a[0]) - num(a[1]),
  SV: (a) => num(a[0]) - num(a[1]),
  EAC: (a) => num(a[0]) / nonZero(num(a[1]), 'EAC needs a non-zero CPI'),
  ETC: (a) => (num(a[0]) - num(a[1])) / nonZero(num(a[2]), 'ETC needs a non-zero CPI'),
  VAC: (a) => num(a[0]) - num(a[1]),
  BURNRATE: (a) => num(a[0]) / nonZero(num(a[1]), 'BURNRATE needs a non-zero number of days'),
  RUNWAY: (a) => num(a[0]) / nonZero(num(a[1]), 'RUNWAY needs a non-zero burn rate'),

  // ---- Lookup
  CHOOSE: (a) => {
    const n = int(a[0]);
    if (!(n >= 1 && n < a.length)) fail('CHOOSE index out of range');
    return a[n];
  },
  COALESCE: (a) => flatten(a).find((v) => !isBlank(v)) ?? '',
  FIRST: (a) => flatten(a).find((v) => !isBlank(v)) ?? '',
  LAST: (a) => {
    const vs = flatten(a).filter((v) => !isBlank(v));
    return vs.length ? vs[vs.length - 1] : '';
  },
  NTH: (a) => {
    const vs = flatten([a[0]]);
    const n = int(a[1]);
    return n >= 1 && n <= vs.length ? vs[n - 1] : '';
  },
  UNIQUEJOIN: (a) => {
    const seen = new Set<string>();
    const out: string[] = [];
    for (const v of flatten([a[0]])) {
      const t = text(v);
      if (t === '' || seen.has(t.toLowerCase())) continue;
      seen.add(t.toLowerCase());
      out.push(t);
    }
    return out.join(a.length > 1 ? text(a[1]) : ', ');
  },
};

function pad(a: FValue[], left: boolean): string {
  const s = text(a[0]);
  const width = Math.min(MAX_PAD_WIDTH, int(a[1]) || 0);
  const fill = a.length > 2 ? text(a[2]) : ' ';
  if (s.length >= width || fill === '') return s;
  const missing = width - s.length;
  const padding = fill.repeat(Math.ceil(missing / fill.length)).slice(0, missing);
  return left ? padding + s : s + padding;
}

function daysBetween(end: FValue, start: FValue): number {
  const e = toDate(end);
  const s = toDate(start);
  if (!e || !s) return 0;
  return Math.round((e.getTime() - s.getTime()) / DAY_MS);
}

function percentile(ns: number[], p: number): number {
  if (ns.length === 0) fail('No numbers to summarise');
  ns.sort((x, y) => x - y);
  if (p <= 0) return ns[0];
  if (p >= 1) return ns[ns.length - 1];
  const pos = (ns.length - 1) * p;
  const lo = Math.floor(pos);
  const hi = Math.min(lo + 1, ns.length - 1);
  return ns[lo] + (ns[hi] - ns[lo]) * (pos - lo);
}

export const FUNCTIONS: Readonly<Record<string, FormulaFunction>> = Object.freeze(
  Object.assign(Object.create(null) as Record<string, FormulaFunction>, F),
);
