// Evaluator of the front-end formula language, its entry points and the formula cell's text.

import { FUNCTIONS } from './functions';
import { formulaBody, lex, parse, type Node } from './parser';
import {
  DAY_MS,
  FormulaError,
  type FValue,
  ddmmyyyy,
  fail,
  isValidDate,
  numberFormat,
  toNumber,
  toText,
} from './values';

export type Variables = Record<string, FValue>;

export interface FormulaResult {
  value: FValue;
  error?: string;
}

export type CheckResult =
  { ok: true; refs: string[] } | { ok: false; error: string; refs: string[] };

function shiftDays(d: Date, days: number): Date {
  const out = new Date(d.getTime());
  out.setDate(out.getDate() + Math.trunc(days));
  return out;
}

function binaryOp(op: string, a: FValue, b: FValue): FValue {
  switch (op) {
    case '+':
      if (a instanceof Date && typeof b === 'number') return shiftDays(a, b);
      return toNumber(a) + toNumber(b);
    case '-':
      if (a instanceof Date && b instanceof Date) {
        return Math.round((a.getTime() - b.getTime()) / DAY_MS);
      }
      if (a instanceof Date && typeof b === 'number') return shiftDays(a, -b);
      return toNumber(a) - toNumber(b);
    case '*':
      return toNumber(a) * toNumber(b);
    case '/': {
      const d = toNumber(b);
      if (d === 0) fail('Divide by zero');
      return toNumber(a) / d;
    }
    case '^':
      return Math.pow(toNumber(a), toNumber(b));
    case '&':
      return toText(a) + toText(b);
    case '<':
      return toNumber(a) < toNumber(b);
    case '>':
      return toNumber(a) > toNumber(b);
    case '<=':
      return toNumber(a) <= toNumber(b);
    case '>=':
      return toNumber(a) >= toNumber(b);
    case '=':
    case '==':
      return looseEquals(a, b);
    case '<>':
    case '!=':
      return !looseEquals(a, b);
  }
  return fail(`Unexpected "${op}"`);
}

function looseEquals(a: FValue, b: FValue): boolean {
  if (typeof a === 'string' || typeof b === 'string') {
    return toText(a).toLowerCase() === toText(b).toLowerCase();
  }
  return toNumber(a) === toNumber(b);
}

function evaluate(node: Node, vars: Variables): FValue {
  switch (node.t) {
    case 'num':
    case 'str':
      return node.value;
    case 'ref': {
      const key = node.name.toLowerCase().trim();
      if (!Object.prototype.hasOwnProperty.call(vars, key)) {
        fail(`Unknown column "${node.name}". Use the column's name, e.g. {Budget} * {Hours}.`);
      }
      return vars[key];
    }
    case 'neg':
      return -toNumber(evaluate(node.arg, vars));
    case 'pct':
      return toNumber(evaluate(node.arg, vars)) / 100;
    case 'bin': {
      const a = evaluate(node.left, vars);
      const b = evaluate(node.right, vars);
      return binaryOp(node.op, a, b);
    }
    case 'call': {
      const fn = FUNCTIONS[node.name];
      if (!fn || !Object.prototype.hasOwnProperty.call(FUNCTIONS, node.name)) {
        fail(`Unknown function ${node.name}`);
      }
      if (node.name === 'IFERROR') {
        let first: FValue;
        try {
          first = node.args.length > 0 ? evaluate(node.args[0], vars) : undefined;
        } catch (e) {
          if (!(e instanceof FormulaError)) throw e;
          first = '#ERROR';
        }
        const rest = node.args.slice(1).map((a) => evaluate(a, vars));
        return fn([first, ...rest]);
      }
      return fn(node.args.map((a) => evaluate(a, vars)));
    }
  }
}

function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}

// A formula column evaluates one text for every row: it is parsed once, not once a row.
const parsed = new Map<string, Node | { error: string }>();
function parseCached(text: string): Node {
  let tree = parsed.get(text);
  if (!tree) {
    try {
      tree = parse(lex(formulaBody(text)));
    } catch (e) {
      tree = { error: messageOf(e) };
    }
    if (parsed.size >= 500) parsed.clear();
    parsed.set(text, tree);
  }
  if ('error' in tree) throw new Error(tree.error);
  return tree;
}

export function evaluateFormulaText(formula: unknown, vars: Variables = {}): FormulaResult {
  const text = typeof formula === 'string' ? formula : formula == null ? '' : String(formula);
  if (text.trim() === '') return { value: null };
  try {
    const value = evaluate(parseCached(text), vars);
    if (typeof value === 'number' && !Number.isFinite(value)) {
      return { value: null, error: 'Result is not a finite number' };
    }
    return { value };
  } catch (e) {
    return { value: null, error: messageOf(e) };
  }
}

export function checkFormula(formula: string): CheckResult {
  const refs: string[] = [];
  try {
    parse(lex(formulaBody(formula ?? ''), refs));
    return { ok: true, refs };
  } catch (e) {
    return { ok: false, error: messageOf(e), refs };
  }
}

export function formatFormulaValue(v: unknown, format?: unknown): string {
  if (v === null || v === undefined || v === '') return '—';
  if (v instanceof Date) return isValidDate(v) ? ddmmyyyy(v) : '—';
  if (typeof v === 'boolean') return v ? 'Yes' : 'No';
  if (typeof v === 'number') {
    if (!Number.isFinite(v)) return '—';
    let n = Math.round(v * 1e6) / 1e6;
    if (!Number.isFinite(n)) n = v;
    if (Object.is(n, -0)) n = 0;
    if (format === 'currency') {
      return '£' + numberFormat(2, 2).format(n);
    }
    if (format === 'percent') return numberFormat(0, 1).format(n) + '%';
    return numberFormat(0, 2).format(n);
  }
  if (Array.isArray(v)) return toText(v as FValue[]);
  return String(v);
}
