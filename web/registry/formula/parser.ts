// Lexer and parser of the front-end formula language.

import { fail, leadingNumber } from './values';

export type TokenKind = 'ref' | 'str' | 'num' | 'ident' | 'lparen' | 'rparen' | 'comma' | 'op';

export interface Token {
  kind: TokenKind;
  text: string;
  value?: number;
}

export type Node =
  | { t: 'num'; value: number }
  | { t: 'str'; value: string }
  | { t: 'ref'; name: string }
  | { t: 'neg'; arg: Node }
  | { t: 'pct'; arg: Node }
  | { t: 'call'; name: string; args: Node[] }
  | { t: 'bin'; op: string; left: Node; right: Node };

// Nesting and tree depth are bounded so that neither the parser nor the evaluator can run out of
// stack on a hostile or runaway formula.
export const MAX_NESTING = 100;
export const MAX_TREE_DEPTH = 1000;
export const TOO_DEEP = 'Formula is nested too deeply';

const OPERATORS = ['<=', '>=', '<>', '!=', '==', '+', '-', '*', '/', '^', '&', '<', '>', '='];
const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9';
const isIdentStart = (c: string) => /[A-Za-z_$]/.test(c);
const isIdentPart = (c: string | undefined) => c !== undefined && /[A-Za-z0-9_.$]/.test(c);

/** Strips surrounding space and one leading "=". */
export function formulaBody(text: string): string {
  const t = text.trim();
  return t.startsWith('=') ? t.slice(1) : t;
}

/** Tokens of a formula body; `refs` collects the names of {…} references as they are met. */
export function lex(src: string, refs: string[] = []): Token[] {
  const out: Token[] = [];
  let i = 0;
  while (i < src.length) {
    const c = src[i];
    if (c === ' ' || c === '\t' || c === '\n' || c === '\r') {
      i++;
      continue;
    }
    if (c === '{') {
      const end = src.indexOf('}', i + 1);
      if (end < 0) fail('Unclosed { in column reference');
      const name = src.slice(i + 1, end).trim();
      refs.push(name);
      out.push({ kind: 'ref', text: name });
      i = end + 1;
      continue;
    }
    if (c === '"' || c === "'") {
      const end = src.indexOf(c, i + 1);
      if (end < 0) fail('Unclosed string');
      out.push({ kind: 'str', text: src.slice(i + 1, end) });
      i = end + 1;
      continue;
    }
    if (isDigit(c) || (c === '.' && isDigit(src[i + 1]))) {
      let j = i;
      while (j < src.length && (isDigit(src[j]) || src[j] === '.')) j++;
      if (src[j] === 'e' || src[j] === 'E') {
        let k = j + 1;
        if (src[k] === '+' || src[k] === '-') k++;
        if (isDigit(src[k])) {
          while (isDigit(src[k])) k++;
          j = k;
        }
      }
      const text = src.slice(i, j);
      out.push({ kind: 'num', text, value: leadingNumber(text) ?? 0 });
      i = j;
      continue;
    }
    if (isIdentStart(c)) {
      let j = i + 1;
      while (isIdentPart(src[j])) j++;
      out.push({ kind: 'ident', text: src.slice(i, j) });
      i = j;
      continue;
    }
    if (c === '(' || c === ')') {
      out.push({ kind: c === '(' ? 'lparen' : 'rparen', text: c });
      i++;
      continue;
    }
    if (c === ',' || c === ';') {
      out.push({ kind: 'comma', text: c });
      i++;
      continue;
    }
    if (c === '%') {
      out.push({ kind: 'op', text: '%' });
      i++;
      continue;
    }
    const op = OPERATORS.find((o) => src.startsWith(o, i));
    if (!op) fail(`Unexpected character "${c}"`);
    out.push({ kind: 'op', text: op });
    i += op.length;
  }
  return out;
}

const depthOf = new WeakMap<Node, number>();
function mk(node: Node, ...children: Node[]): Node {
  let d = 0;
  for (const ch of children) d = Math.max(d, depthOf.get(ch) ?? 1);
  if (d + 1 > MAX_TREE_DEPTH) fail(TOO_DEEP);
  depthOf.set(node, d + 1);
  return node;
}

const COMPARISONS = ['<', '>', '<=', '>=', '=', '==', '<>', '!='];

export function parse(tokens: Token[]): Node {
  let pos = 0;
  let nesting = 0;
  const peek = () => tokens[pos];
  const isOp = (ops: string[]) => {
    const t = tokens[pos];
    return t !== undefined && t.kind === 'op' && ops.includes(t.text);
  };
  const expectClose = () => {
    const t = tokens[pos];
    if (!t) fail('Unexpected end of formula');
    if (t.kind !== 'rparen') fail('Expected )');
    pos++;
  };
  const enter = () => {
    if (++nesting > MAX_NESTING) fail(TOO_DEEP);
  };

  const binary = (ops: string[], next: () => Node) => (): Node => {
    let left = next();
    while (isOp(ops)) {
      const op = tokens[pos++].text;
      const right = next();
      left = mk({ t: 'bin', op, left, right }, left, right);
    }
    return left;
  };

  const primary = (): Node => {
    const t = peek();
    if (!t) fail('Unexpected end of formula');
    if (t.kind === 'num') {
      pos++;
      return mk({ t: 'num', value: t.value ?? 0 });
    }
    if (t.kind === 'str') {
      pos++;
      return mk({ t: 'str', value: t.text });
    }
    if (t.kind === 'ref') {
      pos++;
      return mk({ t: 'ref', name: t.text });
    }
    if (t.kind === 'op' && (t.text === '-' || t.text === '+')) {
      pos++;
      enter();
      const arg = primary();
      nesting--;
      return t.text === '-' ? mk({ t: 'neg', arg }, arg) : arg;
    }
    if (t.kind === 'lparen') {
      pos++;
      enter();
      const inner = expression();
      expectClose();
      nesting--;
      return inner;
    }
    if (t.kind === 'ident') {
      pos++;
      if (peek()?.kind === 'lparen') {
        pos++;
        enter();
        const args: Node[] = [];
        if (peek()?.kind !== 'rparen') {
          args.push(expression());
          while (peek()?.kind === 'comma') {
            pos++;
            args.push(expression());
          }
        }
        expectClose();
        nesting--;
        return mk({ t: 'call', name: t.text.toUpperCase(), args }, ...args);
      }
      const upper = t.text.toUpperCase();
      if (upper === 'TRUE') return mk({ t: 'num', value: 1 });
      if (upper === 'FALSE') return mk({ t: 'num', value: 0 });
      return mk({ t: 'ref', name: t.text });
    }
    fail(`Unexpected "${t.text}"`);
  };

  const postfix = (): Node => {
    let node = primary();
    while (isOp(['%'])) {
      pos++;
      node = mk({ t: 'pct', arg: node }, node);
    }
    return node;
  };
  const power = binary(['^'], postfix);
  const product = binary(['*', '/'], power);
  const sum = binary(['+', '-'], product);
  const concat = binary(['&'], sum);
  const expression: () => Node = binary(COMPARISONS, concat);

  const root = expression();
  if (pos < tokens.length) fail(`Unexpected "${tokens[pos].text}"`);
  return root;
}
